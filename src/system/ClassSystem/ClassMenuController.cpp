/*
 * Drives the class tile as a state machine over a view model. Input calls edit the model's fields
 * while they are editable, Send chooses between a join request, a question and a restore of the
 * remembered membership, and Render rewrites the model for the new state. ClassSession holds the
 * membership itself, so it has to be changed before Joined is rendered. Texts that differ from a
 * state's standard text are set after Render, which overwrites the status.
 */
#include "system/ClassSystem/ClassMenuController.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/text/RichText.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/QorUpload.h"
#include "system/GUI/PromptSystem.h"

namespace qor {

using platform::RichText;
using State = ClassMenuController::State;

namespace {

// ---- typed text: UTF-8 characters ------------------------------------------------------------

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The number of bytes of the character that starts with `lead`.
std::size_t LengthOf(char lead) {
  // The lead byte alone tells the length: 0xC3, the first byte of Å, gives 2, and an ASCII letter
  // gives 1.
  const auto b = static_cast<unsigned char>(lead);
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

// The characters of `text`, each as its UTF-8 bytes; the last may still be incomplete (its
// other bytes are yet to come). A continuation byte that belongs to no character is dropped.
std::vector<std::string> Characters(std::string_view text) {
  std::vector<std::string> out;
  bool open = false;  // the last character waits for more bytes
  for (char c : text) {
    if (IsContinuation(c)) {
      // Skipping here also keeps out.back() from being called on an empty list, since open is true
      // only after a character was added.
      if (!open) continue;
      out.back() += c;
    } else {
      out.emplace_back(1, c);
    }
    // For Å (C3 85) the first byte leaves 1 of 2 bytes, so the character stays open; the second
    // makes 2 of 2 and closes it.
    open = out.back().size() < LengthOf(out.back()[0]);
  }
  return out;
}

// Lower case of A-Z and of the Latin-1 capitals (À-Þ, not ×), which hold Æ, Ø and Å.
std::string Lower(std::string ch) {
  if (ch.size() == 1 && ch[0] >= 'A' && ch[0] <= 'Z') return std::string(1, static_cast<char>(ch[0] - 'A' + 'a'));
  // Lead byte C3 covers U+00C0 to U+00FF, where a small letter lies 0x20 above its capital: Å (C3
  // 85) becomes å (C3 A5).
  if (ch.size() == 2 && static_cast<unsigned char>(ch[0]) == 0xC3) {
    const auto second = static_cast<unsigned char>(ch[1]);
    if (second >= 0x80 && second <= 0x9E && second != 0x97) ch[1] = static_cast<char>(second + 0x20);
  }
  return ch;
}

std::string LowerText(std::string_view text) {
  std::string out;
  for (auto& ch : Characters(text)) out += Lower(std::move(ch));
  return out;
}

bool IsLineBreak(const std::string& ch) { return ch == "\n" || ch == "\r"; }

// `typed` added to `field`, by the field's rules, up to `limit` characters. The two are read
// as one text, so a character handed over in parts is still one character.
std::string Typed(const std::string& field, std::string_view typed, int limit, bool codeField) {
  std::string out;
  int count = 0;
  for (auto& ch : Characters(field + std::string(typed))) {
    // The limit counts characters, not bytes: ÆØÅ takes three places although it is six bytes
    // long.
    if (count >= limit) break;
    // Line breaks are skipped before the count, so they use up no place in the code field.
    if (codeField && IsLineBreak(ch)) continue;
    // An incomplete character passes through Lower unchanged; it is lowered when a later call adds
    // its last byte and reads the field again.
    out += codeField ? Lower(std::move(ch)) : ch;
    ++count;
  }
  return out;
}

// ---- the state table --------------------------------------------------------------------------

struct Row {
  float tileHeight;
  float buttonY;
  const char* label;  // nullptr: unchanged
  // nullptr makes Render build the membership text instead.
  const char* status;
};

Row RowOf(State s) {
  switch (s) {
    case State::NotJoined:
      return {ClassMenuController::TileClosed, ClassMenuController::ButtonClosed, ClassMenuController::LabelNotJoined,
              ClassMenuController::TextNotJoined};
    case State::Entering:
      return {ClassMenuController::TileOpen, ClassMenuController::ButtonOpen, ClassMenuController::LabelEntering,
              ClassMenuController::TextEntering};
    case State::Sending:
      // The label is left alone, so the button keeps the one it had while entering.
      return {ClassMenuController::TileOpen, ClassMenuController::ButtonOpen, nullptr, ClassMenuController::TextSending};
    case State::Joined:
      return {ClassMenuController::TileJoined, ClassMenuController::ButtonJoined, ClassMenuController::LabelJoined,
              nullptr};
  }
  return {};
}

bool DefaultAsk(const std::string& title, const std::string& text, const std::function<void(bool)>& onAnswer) {
  return PromptSystem::Ask(title, text, onAnswer);
}

}  // namespace

std::string ClassTileView::MissingElementWarning(std::string_view name) {
  return "[QOR] ClassMenuController did not find '" + std::string(name) + "'.";
}

std::string ClassTileView::WrongKindWarning(std::string_view name, std::string_view kind) {
  return "[QOR] '" + std::string(name) + "' has no " + std::string(kind) + ".";
}

std::string ClassMenuController::MembershipText(std::string_view className, std::string_view schoolName,
                                                std::string_view username, std::string_view code) {
  // The names are escaped one by one, so that markup inside them shows as plain text while the
  // tags added here still work.
  std::string text = "<size=38><b>" + RichText::Escape(className) + " · " + RichText::Escape(schoolName) +
                     "</b></size>\n<alpha=#cc>Du løber som " + RichText::Escape(username);
  if (!code.empty()) text += "  ·  kode " + RichText::Escape(code);
  return text;
}

void ClassMenuController::SetAsk(Ask ask) { ask_ = std::move(ask); }

// ---- input ------------------------------------------------------------------------------------

void ClassMenuController::TypeCode(std::string_view typed) {
  // Fields are editable only in Entering, so typing is ignored in the other states, also while a
  // join is under way.
  if (view_.inputsEditable) view_.codeText = Typed(view_.codeText, typed, CodeMaxCharacters, true);
}

void ClassMenuController::TypeName(std::string_view typed) {
  if (view_.inputsEditable) view_.nameText = Typed(view_.nameText, typed, NameMaxCharacters, false);
}

void ClassMenuController::SetCodeText(std::string_view text) {
  // Starting from an empty field replaces the old text instead of adding to it.
  if (view_.inputsEditable) view_.codeText = Typed({}, text, CodeMaxCharacters, true);
}

void ClassMenuController::SetNameText(std::string_view text) {
  if (view_.inputsEditable) view_.nameText = Typed({}, text, NameMaxCharacters, false);
}

void ClassMenuController::SubmitCode() {
  if (view_.inputsEditable) view_.focus = ClassTileView::Focus::Name;
}

void ClassMenuController::SubmitName() {
  if (view_.inputsEditable) Send();
}

// ---- the action button and the join -----------------------------------------------------------

void ClassMenuController::OnButton() {
  // Both flags come from ApplyButton: a hidden tile takes no touches, and a join under way
  // disables the button.
  if (!view_.buttonTakesTouches || !view_.buttonEnabled) return;
  switch (state_) {
    case State::Joined:
      // Clear remembers the membership before it wipes it, so typing the same code later can bring
      // it back without a request.
      ClassSession::Clear();
      Render(State::NotJoined);
      break;
    case State::NotJoined:
      Render(State::Entering);
      FocusCode();
      break;
    case State::Entering:
      Send();
      break;
    case State::Sending:
      break;
  }
}

void ClassMenuController::Send() {
  // Send is public and is also reached from SubmitName, so it needs its own guard against a second
  // request.
  if (state_ == State::Sending) return;
  // Copies are needed: the answer to the prompt may come later, when the fields hold something
  // else or have been cleared.
  const std::string code = view_.codeText;
  const std::string name = view_.nameText;
  // A code that is empty after trimming sends nothing; the state stays as it is and only the
  // status text and the focus change.
  if (HttpQorApi::Trim(code).empty()) {
    view_.statusText = TextNoCode;
    FocusCode();
    return;
  }
  // This is empty unless the remembered record has this very code, so a different code goes
  // straight to a normal join.
  const std::string remembered = ClassSession::RememberedName(code);
  if (remembered.empty()) {
    SendJoin(code, name);
    return;
  }
  const std::string wanted = HttpQorApi::Trim(name);
  // Case does not count as a different name: "ÅSE" and "åse" match and bring no question. An empty
  // name also passes on to the restore below.
  if (!wanted.empty() && LowerText(wanted) != LowerText(remembered)) {
    const std::string text = "Denne telefon var med i klassen som \"" + remembered + "\".\n\nVil du fortsætte som " +
                             remembered + "? (Nej = tilmeld dig som " + wanted + ")";
    // The prompt can outlive this component. The weak token lets the callback notice that before
    // it touches this.
    std::weak_ptr<void> alive = AliveToken();
    auto onAnswer = [this, alive, code, wanted, remembered](bool yes) {
      if (!alive.expired()) Answered(yes, code, wanted, remembered);
    };
    const bool shown = ask_ ? ask_(RememberedTitle, text, onAnswer) : DefaultAsk(RememberedTitle, text, onAnswer);
    // A prompt that could not be shown never answers, so the join goes ahead under the typed name
    // instead of waiting for it.
    if (!shown) SendJoin(code, name);
    return;
  }
  // Same name or none: the stored token is taken up again without a request. If the restore fails,
  // the normal join below takes over.
  if (ClassSession::Restore(code)) {
    ReturnStep(remembered);
    return;
  }
  SendJoin(code, name);
}

void ClassMenuController::Answered(bool yes, const std::string& code, const std::string& wanted,
                                   const std::string& remembered) {
  // An entry dropped meanwhile (the tile was hidden) is not taken up again.
  if (state_ != State::Entering) return;
  // No means a new participant: the old record and its token are dropped before the join under the
  // new name.
  if (!yes) {
    ClassSession::Forget();
    SendJoin(code, wanted);
    return;
  }
  if (ClassSession::Restore(code)) ReturnStep(remembered);
}

void ClassMenuController::ReturnStep(const std::string& remembered) {
  // Render comes first because it fills the status with the membership text, which the welcome
  // line then replaces.
  Render(State::Joined);
  view_.statusText = "Du er tilbage i klassen som " + RichText::Escape(remembered) + ".";
  QorUpload::Flush();
}

void ClassMenuController::SendJoin(const std::string& code, const std::string& name) {
  // Showing Sending first locks the fields and the button and makes any further Send return at
  // once.
  Render(State::Sending);
  // Kept until the answer arrives, because Answer receives only the result and Save needs the code
  // as well.
  sentCode_ = code;
  // An earlier join is stopped before its handle is replaced, so that its answer cannot arrive on
  // top of the new one.
  join_.Cancel();
  join_ = StartRoutine(ClassSession::Api().Join(code, name, [this](const JoinResult& result) { Answer(result); }));
}

void ClassMenuController::Answer(const std::optional<JoinResult>& result) {
  if (result && result->ok) {
    // Saved before rendering, because Render reads the names of the Joined text back from
    // ClassSession.
    ClassSession::Save(result->data, sentCode_);
    Render(State::Joined);
    QorUpload::Flush();
    return;
  }
  // The typed code and name survive a failed join, since Render clears them only for Joined, so
  // the pupil can correct them and send again.
  Render(State::Entering);
  view_.statusText = result && !result->message.empty() ? result->message : std::string(TextJoinFailed);
  FocusCode();
}

// ---- what the tile shows ----------------------------------------------------------------------

void ClassMenuController::Render(State state) {
  // Set first, because ApplyButton at the end reads it.
  state_ = state;
  if (state == State::Joined) QorUpload::OfferPending("min-klasse", OfferDelaySeconds);
  const Row row = RowOf(state);
  view_.inputsShown = state == State::Entering || state == State::Sending;
  view_.inputsEditable = state == State::Entering;
  view_.tileHeight = row.tileHeight;
  view_.buttonY = row.buttonY;
  if (row.label) view_.buttonLabel = row.label;
  if (row.status) {
    view_.statusText = row.status;
  } else {
    view_.statusText = MembershipText(ClassSession::ClassName(), ClassSession::SchoolName(), ClassSession::Username(),
                                      ClassSession::Code());
  }
  if (state == State::Joined) {
    view_.codeText.clear();
    view_.nameText.clear();
  }
  // States without input fields cannot keep a focus; Entering and Sending leave it as it was.
  if (!view_.inputsShown) view_.focus = ClassTileView::Focus::None;
  ApplyButton();
}

void ClassMenuController::ApplyButton() {
  // The two flags differ only while sending: a visible button still takes touches then, but is
  // disabled.
  view_.buttonTakesTouches = live_;
  view_.buttonEnabled = live_ && state_ != State::Sending;
}

State ClassMenuController::MembershipState() const {
  return ClassSession::IsJoined() ? State::Joined : State::NotJoined;
}

void ClassMenuController::OnEnable() { Render(MembershipState()); }

void ClassMenuController::Update() {
  // visible_ starts false and the status text counts as enabled, so the first Update normally sees
  // a change and makes the button live.
  const bool visible = statusTextEnabled_;
  if (visible == visible_) return;
  visible_ = visible;
  live_ = visible;
  if (visible) {
    // An entry or a request in progress is kept when the tile comes back. Otherwise the membership
    // is read again, as it may have changed while the tile was hidden.
    if (state_ != State::Entering && state_ != State::Sending) Render(MembershipState());
  } else if (state_ == State::Entering) {
    // Only Entering is dropped on hiding; a request under way goes on and its answer is still
    // handled. The fields are cleared by hand because Render does so only for Joined.
    Render(MembershipState());
    view_.codeText.clear();
    view_.nameText.clear();
  }
  // Needed even when nothing was rendered, as with a tile hidden while sending, because live_ has
  // just changed.
  ApplyButton();
}

}  // namespace qor
