#pragma once
// The class tile of the options screen ("Min klasse"): it shows the pupil's membership, lets
// the pupil type a class code and a name, sends the join and lets the pupil leave the class.
//
// The tile's logic lives here; what it shows is written into a plain model (ClassTileView)
// that the view layer copies onto the tile's elements, found by the names beside the model.
// The view layer tells the controller what the pupil does: touches on the action button
// (OnButton), typing in the two fields (TypeCode, TypeName, or a whole text through
// SetCodeText, SetNameText), submitting a field, and whether the tile's status text is
// enabled (SetStatusTextEnabled), which the controller watches once per frame: the tile
// counts as visible while it is. The status text is rich text (platform::RichText); every
// name from the server and every typed text in it is escaped.
//
// States: NotJoined -> (button) Entering -> (send) Sending -> Joined, or back to Entering
// with the server's message. A code that was remembered from an earlier membership, with the
// same name or none, rejoins at once without a request; with another name the pupil is asked
// (Ask) whether to go on under the old name. Hiding the tile while entering drops the entry.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Routine.h"
#include "platform/scene/Component.h"
#include "system/ClassSystem/QorApiRecords.h"

namespace qor {

// What the class tile shows, in interface units where it is a size or position.
struct ClassTileView {
  // The elements the tile looks for among its descendants, by name.
  static constexpr const char* StatusTextName = "OptionsClassStatus_Text";
  static constexpr const char* JoinButtonName = "OptionsClassJoin_Button";
  static constexpr const char* JoinLabelName = "OptionsClassJoin_Label";
  static constexpr const char* CodeInputName = "OptionsClassCode_Input";
  static constexpr const char* NameInputName = "OptionsClassName_Input";
  static constexpr const char* TileImageName = "OptionsClassTile_Image";

  // The warnings of a binding that misses an element, or finds one of the wrong kind; the
  // tile then works without that element.
  static std::string MissingElementWarning(std::string_view name);
  static std::string WrongKindWarning(std::string_view name, std::string_view kind);

  enum class Focus { None, Code, Name };

  std::string statusText;   // rich text
  std::string buttonLabel;
  bool buttonEnabled = false;
  bool buttonTakesTouches = false;  // the button is live
  float tileHeight = 0;
  float buttonY = 0;
  bool inputsShown = false;
  bool inputsEditable = false;
  std::string codeText;
  std::string nameText;
  Focus focus = Focus::None;
};

class ClassMenuController : public platform::Component {
 public:
  enum class State { NotJoined = 0, Entering = 1, Sending = 2, Joined = 3 };

  static constexpr float TileClosed = 236, TileOpen = 400, TileJoined = 216;
  static constexpr float ButtonClosed = -196, ButtonOpen = -352, ButtonJoined = -180;
  static constexpr const char* TextNotJoined = "Du er ikke med i en klasse endnu.\nDin lærer har en kode.";
  static constexpr const char* TextEntering = "Tast klassens kode, og vælg det navn du vil løbe under.";
  static constexpr const char* TextSending = "Sender ...";
  static constexpr const char* LabelNotJoined = "Indtast klassekode";
  static constexpr const char* LabelEntering = "Send";
  static constexpr const char* LabelJoined = "Forlad klassen";
  static constexpr const char* TextNoCode = "Der mangler en kode.";
  static constexpr const char* TextJoinFailed = "Noget gik galt. Prøv igen.";
  static constexpr const char* RememberedTitle = "Du var med før";
  static constexpr int CodeMaxCharacters = 8;
  static constexpr int NameMaxCharacters = 20;
  static constexpr double OfferDelaySeconds = 0.5;

  // A yes/no prompt: shows it and returns true, calling onAnswer later; false when it could
  // not be shown (onAnswer is then never called).
  using Ask = std::function<bool(const std::string& title, const std::string& text, std::function<void(bool yes)>)>;
  void SetAsk(Ask ask);

  State state() const { return state_; }
  const ClassTileView& view() const { return view_; }

  // From the view layer.
  void SetStatusTextEnabled(bool enabled) { statusTextEnabled_ = enabled; }
  void OnButton();
  // Typed characters are added to the field while it is editable, by the field's rules: the
  // code field takes one line of at most CodeMaxCharacters, lower-cased; the name field at
  // most NameMaxCharacters. Set...Text puts a whole text in the field by the same rules.
  void TypeCode(std::string_view typed);
  void TypeName(std::string_view typed);
  void SetCodeText(std::string_view text);
  void SetNameText(std::string_view text);
  // The pupil put the focus in a field (or took it away); only an editable entry has one.
  void SetFocus(ClassTileView::Focus focus) { view_.focus = view_.inputsEditable ? focus : ClassTileView::Focus::None; }
  // Submitting the code field moves the focus to the name field; submitting the name sends.
  void SubmitCode();
  void SubmitName();

  void Send();
  // The join's outcome; none counts as a failure without a message.
  void Answer(const std::optional<JoinResult>& result);
  void Render(State state);

  // The membership as the tile shows it, with every name and the code escaped.
  static std::string MembershipText(std::string_view className, std::string_view schoolName,
                                    std::string_view username, std::string_view code);

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  void SendJoin(const std::string& code, const std::string& name);
  void Answered(bool yes, const std::string& code, const std::string& wanted, const std::string& remembered);
  void ReturnStep(const std::string& remembered);
  State MembershipState() const;
  void ApplyButton();
  void FocusCode() { view_.focus = ClassTileView::Focus::Code; }

  ClassTileView view_;
  State state_ = State::NotJoined;
  Ask ask_;
  std::string sentCode_;
  platform::RoutineHandle join_;
  bool statusTextEnabled_ = true;
  bool visible_ = false;
  bool live_ = false;
};

}  // namespace qor
