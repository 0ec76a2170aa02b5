// The class tile: its states and what each shows, the two input fields, joining, leaving and
// coming back with the remembered membership, join failures, the offer of waiting results,
// the visibility watch, and a join against the loopback server that sends what a 401 kept.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpService.h"
#include "platform/text/RichText.h"
#include "support/LoopbackHttpServer.h"
#include "system/ClassSystem/ClassMenuController.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/MembershipWorld.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/QorUpload.h"
#include "system/ClassSystem/SessionPackageJson.h"
#include "system/ClassSystem/SessionQueue.h"
#include "system/ClassSystem/StubQorApi.h"
#include "system/GUI/GUIManager.h"

using namespace qor;
using platform::RichText;
using test::JoinAnswerOf7a;
using test::kMemberToken;
using test::LoopbackHttpServer;
using test::MembershipWorld;
using test::PumpFramesUntil;
using State = ClassMenuController::State;
using Focus = ClassTileView::Focus;

namespace {

// A finished session with its fields filled in; the id is what tells packages apart. The values
// agree with each other: from 08:15:02 to 08:38:24 is 23 min 22 s, the 1402 s given as duration.
SessionPackage Package(const std::string& id) {
  SessionPackage p;
  p.session.id = id;
  p.session.started_at = "2026-05-04T08:15:02Z";
  p.session.ended_at = "2026-05-04T08:38:24Z";
  p.session.story_id = "qor-1807";
  p.session.difficulty = "medium";
  p.session.status = SessionBlock::Final;
  p.session.chapter = 2;
  p.activity.distance_m = 1234.6f;
  p.activity.steps = 1688;
  p.activity.duration_s = 1402;
  p.score.points = 1200;
  p.client.platform = "Android 14";
  return p;
}

// The stub server (answers after 0.8 s), with every join it was asked for.
class JoinRecorder : public IQorApi {
 public:
  // Compared character by character, so a test sees whether spaces and capitals were sent as
  // typed.
  struct Asked {
    std::string code, username;
    bool operator==(const Asked&) const = default;
  };
  // The list is borrowed, not owned. ClassSession takes over the recorder, so the list must remain
  // valid for as long as joins can be made through it.
  explicit JoinRecorder(std::vector<Asked>* joins) : joins_(joins) {}
  platform::Routine Join(std::string code, std::string username, JoinDone onDone) override {
    // Copied before the strings are moved on to the stub. Join is an ordinary function, so the
    // request is noted when it is called, before the returned routine has run a frame.
    joins_->push_back({code, username});
    return stub_.Join(std::move(code), std::move(username), std::move(onDone));
  }
  platform::Routine GetQuizSet(std::string storyId, int haveVersion, QuizSetDone onDone) override {
    return stub_.GetQuizSet(std::move(storyId), haveVersion, std::move(onDone));
  }
  platform::Routine PostSession(std::optional<SessionPackage> package, SessionDone onDone) override {
    return stub_.PostSession(std::move(package), std::move(onDone));
  }

 private:
  StubQorApi stub_;
  std::vector<Asked>* joins_;
};

// Puts the tile in a world with a recording stub server and replaces both kinds of prompt: the
// tile's own question is held until the test answers it, and the offer to send waiting results is
// noted but left unanswered.
class ClassMenuControllerTest : public testing::Test {
 protected:
  ClassMenuControllerTest() {
    ClassSession::SetApi(std::make_unique<JoinRecorder>(&joins));
    gui = &m.w->scene().CreateObject("GUIManager").AddComponent<GUIManager>();
    gui->currentGUIState = GUIState::Options;
    // The callback of an offer is dropped, so nothing is sent through a "yes" to it; returning
    // true tells the caller that the prompt was shown.
    QorUpload::SetPrompts({[this](const std::string& title, const std::string&, std::function<void(bool)>) {
                             offers.push_back(title);
                             return true;
                           },
                           [](const std::string&, const std::string&) {}, [] { return false; }});
  }
  // Created at the first call, so a test can save a membership or fill the queue before the tile
  // appears. Later calls return the same tile, which the scene owns.
  ClassMenuController& Tile() {
    if (!tile) {
      tile = &m.w->scene().CreateObject("OptionsClassTile").AddComponent<ClassMenuController>();
      tile->SetAsk([this](const std::string& title, const std::string& text, std::function<void(bool)> answer) {
        // False means that no question could be shown; the tile must then go on without an answer.
        if (!canAsk) return false;
        asked.push_back(title + "|" + text);
        onAnswer = std::move(answer);
        return true;
      });
      Frames(0.1);  // the watch sees the tile shown
    }
    return *tile;
  }
  void Frames(double seconds) { m.w->RunSeconds(seconds); }
  // Opens the fields if the pupil is not joined, and refills them if they are already open, as
  // after a failed join. A failed check here leaves only this helper, not the calling test.
  void Enter(const std::string& code, const std::string& name) {
    auto& t = Tile();
    if (t.state() == State::NotJoined) t.OnButton();
    ASSERT_EQ(t.state(), State::Entering);
    t.SetCodeText(code);
    t.SetNameText(name);
  }
  // Joins through the tile with the stub server and leaves again.
  void JoinAndLeave() {
    Enter("mp4r", "Ida");
    Tile().OnButton();
    // Longer than the 0.8 s the stub takes to answer.
    Frames(1);
    ASSERT_EQ(Tile().state(), State::Joined);
    Tile().OnButton();
    ASSERT_EQ(Tile().state(), State::NotJoined);
    // Cleared so that the tests count only the requests made after this one.
    joins.clear();
  }
  void Answer(bool yes) {
    ASSERT_TRUE(onAnswer);
    // Taken out before it is called, so a new question asked during the answer is not wiped, and a
    // second Answer without a new question fails.
    auto a = std::move(onAnswer);
    onAnswer = nullptr;
    a(yes);
  }

  MembershipWorld m;
  GUIManager* gui = nullptr;
  ClassMenuController* tile = nullptr;
  std::vector<JoinRecorder::Asked> joins;
  // Questions are kept as "title|text", offers by their title alone.
  std::vector<std::string> asked, offers;
  std::function<void(bool)> onAnswer;
  bool canAsk = true;
};

}  // namespace

TEST_F(ClassMenuControllerTest, EachStateShowsItsRowOfTheTable) {
  // What the view must hold after Render puts the tile straight into the state, without the steps
  // that normally lead there.
  struct Row {
    State state;
    bool inputsShown, inputsEditable;
    float tileHeight, buttonY;
    const char* label;
    const char* status;  // nullptr: the membership text
    bool buttonEnabled;
  };
  // The order counts: Sending leaves the button label alone, so it must follow Entering to show
  // "Send".
  const Row rows[] = {
      {State::Entering, true, true, 400, -352, "Send", "Tast klassens kode, og vælg det navn du vil løbe under.", true},
      {State::Sending, true, false, 400, -352, "Send", "Sender ...", false},  // the label stays as it was
      {State::Joined, false, false, 216, -180, "Forlad klassen", nullptr, true},
      {State::NotJoined, false, false, 236, -196, "Indtast klassekode",
       "Du er ikke med i en klasse endnu.\nDin lærer har en kode.", true},
  };
  auto& t = Tile();
  // The Joined row needs a membership to describe. It is saved after the tile was created, so the
  // tile itself started as not joined.
  ClassSession::Save(JoinAnswerOf7a(), "mp4r");
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.state));
    t.Render(r.state);
    const auto& v = t.view();
    EXPECT_EQ(t.state(), r.state);
    EXPECT_EQ(v.inputsShown, r.inputsShown);
    EXPECT_EQ(v.inputsEditable, r.inputsEditable);
    EXPECT_EQ(v.tileHeight, r.tileHeight);
    EXPECT_EQ(v.buttonY, r.buttonY);
    EXPECT_EQ(v.buttonLabel, r.label);
    EXPECT_EQ(v.statusText, r.status ? r.status
                                     : "<size=38><b>7.a · Kløverdalskolen</b></size>\n<alpha=#cc>Du løber som Ida"
                                       "  ·  kode mp4r");
    EXPECT_EQ(v.buttonEnabled, r.buttonEnabled);
    EXPECT_TRUE(v.buttonTakesTouches);
  }
}

TEST_F(ClassMenuControllerTest, TheFieldsFollowTheirRulesAsTheyAreTyped) {
  // The code is put in lower case, loses line breaks and stops at 8 characters; the name keeps its
  // form and stops at 20. "Frederikke Søndergaard" thus gives "frederik" and "Frederikke
  // Søndergaa".
  struct Case {
    const char* typed;
    const char* code;  // what the code field holds
    const char* name;  // and the name field, given the same text
  };
  const Case cases[] = {
      {"AB12", "ab12", "AB12"},
      {"MP4RX7Q2Z", "mp4rx7q2", "MP4RX7Q2Z"},  // the ninth character cannot be typed
      {"ÆØÅ", "æøå", "ÆØÅ"},
      {"ab\n12", "ab12", "ab\n12"},  // the code field is one line
      {"Frederikke Søndergaard", "frederik", "Frederikke Søndergaa"},
      {"ææææææææææææææææææææææææ", "ææææææææ", "ææææææææææææææææææææ"},  // characters, not bytes
  };
  auto& t = Tile();
  // Opens the fields, since hidden ones take no typing.
  t.OnButton();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    t.SetCodeText("");
    t.SetNameText("");
    // Splits the text into single bytes. An "æ" arrives as two of them, and the field must join
    // them again and count them as one character.
    for (const auto& ch : std::string(c.typed)) {
      t.TypeCode(std::string(1, ch));  // byte by byte: a character may come in parts
      t.TypeName(std::string(1, ch));
    }
    EXPECT_EQ(t.view().codeText, c.code);
    EXPECT_EQ(t.view().nameText, c.name);
    t.SetCodeText(c.typed);
    EXPECT_EQ(t.view().codeText, c.code) << "a whole text by the same rules";
  }
}

TEST_F(ClassMenuControllerTest, AJoinGoesFromEnteringThroughSendingToJoined) {
  auto& t = Tile();
  EXPECT_EQ(t.state(), State::NotJoined);
  t.TypeCode("x");
  EXPECT_EQ(t.view().codeText, "") << "hidden fields take no typing";
  t.OnButton();
  EXPECT_EQ(t.state(), State::Entering);
  EXPECT_EQ(t.view().focus, Focus::Code);
  t.TypeCode("MP4R");
  // Confirming the code moves on to the name, and confirming the name sends.
  t.SubmitCode();
  EXPECT_EQ(t.view().focus, Focus::Name);
  t.TypeName(" Ida ");
  t.SubmitName();
  EXPECT_EQ(t.state(), State::Sending);
  // The request is made at once, with the code in lower case and the name still with its spaces;
  // the accepted name that comes back is "Ida".
  EXPECT_EQ(joins, (std::vector<JoinRecorder::Asked>{{"mp4r", " Ida "}}));
  t.TypeCode("x");
  EXPECT_EQ(t.view().codeText, "mp4r") << "no typing while sending";
  // Both ways of sending are tried while the first request is still out.
  t.OnButton();
  t.Send();
  EXPECT_EQ(joins.size(), 1u) << "nothing more goes while sending";

  Frames(1);
  EXPECT_EQ(t.state(), State::Joined);
  EXPECT_TRUE(ClassSession::IsJoined());
  EXPECT_EQ(ClassSession::Code(), "mp4r");
  EXPECT_EQ(ClassSession::ParticipantToken(), StubQorApi::DevelopmentToken);
  EXPECT_EQ(t.view().statusText,
            "<size=38><b>7.a · Kløverdalskolen</b></size>\n<alpha=#cc>Du løber som Ida  ·  kode mp4r");
  // The fields are emptied after a successful join, whereas a failed one keeps them.
  EXPECT_EQ(t.view().codeText, "");
  EXPECT_EQ(t.view().nameText, "");
  EXPECT_TRUE(m.w.Logged("[QOR] Joined 7.a at Kløverdalskolen as Ida"));

  t.OnButton();  // "Forlad klassen"
  EXPECT_EQ(t.state(), State::NotJoined);
  EXPECT_FALSE(ClassSession::IsJoined());
  EXPECT_TRUE(m.w.Logged("[QOR] Class membership cleared."));
}

TEST_F(ClassMenuControllerTest, AnEmptyCodeIsNotSent) {
  // A code of blanks counts as none, even with a name filled in. The pupil is sent back to the
  // code field.
  Enter("   ", "Ida");
  Tile().OnButton();
  EXPECT_EQ(Tile().state(), State::Entering);
  EXPECT_EQ(Tile().view().statusText, "Der mangler en kode.");
  EXPECT_EQ(Tile().view().focus, Focus::Code);
  EXPECT_TRUE(joins.empty());
}

TEST_F(ClassMenuControllerTest, TheSameCodeWithNoOrTheSameNameComesBackWithoutARequest) {
  for (const char* name : {"", "  ", "IDA", "ida "}) {
    SCOPED_TRACE(std::string("name '") + name + "'");
    JoinAndLeave();
    // The leading space and the capitals must not matter: the code is still recognised as the
    // remembered "mp4r".
    Enter(" MP4R", name);
    Tile().OnButton();
    EXPECT_TRUE(joins.empty()) << "no request";
    EXPECT_TRUE(asked.empty()) << "no question";
    EXPECT_EQ(Tile().state(), State::Joined);
    EXPECT_EQ(Tile().view().statusText, "Du er tilbage i klassen som Ida.");
    EXPECT_EQ(ClassSession::Username(), "Ida");
    // The old token is back too, so the phone continues as the same participant.
    EXPECT_EQ(ClassSession::ParticipantToken(), StubQorApi::DevelopmentToken);
    EXPECT_TRUE(m.w.Logged("[QOR] Back in 7.a as Ida (remembered)."));
    // Leaves the class again, because the next pass starts by joining.
    Tile().OnButton();
  }
}

TEST_F(ClassMenuControllerTest, TheSameCodeWithAnotherNameAsksWhichToRunAs) {
  struct Case {
    const char* name;
    bool canAsk;
    std::optional<bool> answer;  // none: not asked
    std::vector<JoinRecorder::Asked> joins;
    State state;
    bool remembered;  // the old membership is still remembered afterwards
  };
  // A "no" forgets the old membership and joins with the trimmed name "Bo". Without a prompt the
  // name goes out as typed, " Bo", and the old membership is still there while the request is on
  // its way.
  const Case cases[] = {
      {"no: forgets and joins with the new name", true, false, {{"mp4r", "Bo"}}, State::Sending, false},
      {"yes: back as before", true, true, {}, State::Joined, true},
      {"no prompt: joins with code and name", false, std::nullopt, {{"mp4r", " Bo"}}, State::Sending, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JoinAndLeave();
    // The list still holds the question from an earlier case.
    asked.clear();
    canAsk = c.canAsk;
    Enter("mp4r", " Bo");
    Tile().OnButton();
    if (c.answer) {
      ASSERT_EQ(asked, std::vector<std::string>{"Du var med før|Denne telefon var med i klassen som \"Ida\".\n\n"
                                                "Vil du fortsætte som Ida? (Nej = tilmeld dig som Bo)"});
      EXPECT_EQ(Tile().state(), State::Entering) << "the answer decides";
      EXPECT_TRUE(joins.empty());
      Answer(*c.answer);
    }
    EXPECT_EQ(joins, c.joins);
    EXPECT_EQ(Tile().state(), c.state);
    EXPECT_EQ(ClassSession::RememberedName("mp4r").empty(), !c.remembered);
    if (c.state == State::Joined) {
      EXPECT_EQ(Tile().view().statusText, "Du er tilbage i klassen som Ida.");
    }
    // Gives the stub time to answer in the cases that made a request.
    Frames(1);
    // An empty answer does not equal true, so the case without a prompt expects "Bo" as well.
    EXPECT_EQ(ClassSession::Username(), c.answer == true ? "Ida" : "Bo");
    Tile().OnButton();  // leave
    // Leaving alone would keep the membership remembered and carry it over into the next case.
    ClassSession::Forget();
  }
}

TEST_F(ClassMenuControllerTest, AYesWhoseMembershipIsGoneMeanwhileSendsNothing) {
  JoinAndLeave();
  Enter("mp4r", "Bo");
  Tile().OnButton();
  ASSERT_EQ(asked.size(), 1u);
  // The membership disappears while the question is still open, so the "yes" has nothing to return
  // to. The tile stays with the entry and makes no request on its own.
  ClassSession::Forget();
  Answer(true);
  EXPECT_EQ(Tile().state(), State::Entering);
  EXPECT_TRUE(joins.empty());
  EXPECT_FALSE(ClassSession::IsJoined());
}

TEST_F(ClassMenuControllerTest, AFailedJoinShowsTheMessageAndLetsThePupilTryAgain) {
  // An empty optional stands for a join that brought no result; it gets the same general message
  // as a failure without a text.
  struct Case {
    std::optional<JoinResult> result;
    const char* status;
  };
  const Case cases[] = {
      {JoinResult::Fail("Konkurrencen er slut."), "Konkurrencen er slut."},
      {JoinResult::Fail(""), "Noget gik galt. Prøv igen."},
      {std::nullopt, "Noget gik galt. Prøv igen."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Enter("mp4r", "Ida");
    // Puts the tile in the waiting state without a request, so that the result can be handed to it
    // directly. Answer here is the tile's method, not the fixture's.
    Tile().Render(State::Sending);
    Tile().Answer(c.result);
    EXPECT_EQ(Tile().state(), State::Entering);
    EXPECT_EQ(Tile().view().statusText, c.status);
    EXPECT_EQ(Tile().view().codeText, "mp4r") << "the fields stay filled";
    EXPECT_EQ(Tile().view().nameText, "Ida");
    EXPECT_TRUE(Tile().view().inputsEditable);
    EXPECT_EQ(Tile().view().focus, Focus::Code);
    EXPECT_FALSE(ClassSession::IsJoined());
  }
}

TEST_F(ClassMenuControllerTest, ShowingTheJoinedTileOffersWaitingResultsAfterHalfASecond) {
  // Saved before the tile exists, so the tile comes up as joined.
  ClassSession::Save(JoinAnswerOf7a(StubQorApi::DevelopmentToken), "mp4r");
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-1")));
  Tile();  // created and shown: joined
  EXPECT_EQ(Tile().state(), State::Joined);
  // Creating the tile already took 0.1 s, so this makes 0.4 s since it was shown, and the next
  // step brings it to 0.6 s, past the half second.
  Frames(0.3);
  EXPECT_TRUE(offers.empty());
  Frames(0.2);
  EXPECT_EQ(offers, std::vector<std::string>{"Resultat venter"});
  EXPECT_TRUE(m.w.Logged("[QOR] 1 result(s) waiting on the phone (min-klasse) -- asking."));
}

TEST_F(ClassMenuControllerTest, HidingTheTileWhileEnteringDropsTheEntry) {
  auto& t = Tile();
  Enter("mp4r", "Ida");
  t.SetStatusTextEnabled(false);
  // The tile learns that it is hidden from its watch, which needs frames to run; the same goes for
  // showing it again.
  Frames(0.1);
  EXPECT_EQ(t.state(), State::NotJoined);
  EXPECT_FALSE(t.view().buttonTakesTouches);
  EXPECT_FALSE(t.view().buttonEnabled);
  t.OnButton();
  EXPECT_EQ(t.state(), State::NotJoined) << "a dead button takes no touches";

  t.SetStatusTextEnabled(true);
  Frames(0.1);
  EXPECT_EQ(t.state(), State::NotJoined);
  EXPECT_TRUE(t.view().buttonTakesTouches);
  t.OnButton();
  EXPECT_EQ(t.state(), State::Entering);
  EXPECT_EQ(t.view().codeText, "") << "the entry is gone";
  EXPECT_EQ(t.view().nameText, "");
  EXPECT_TRUE(joins.empty());

  // A join that is on its way is not dropped: its answer still arrives.
  t.SetCodeText("mp4r");
  // Sends with an empty name. No membership is remembered here, so the request goes to the stub
  // and is still out when the tile is hidden on the next line.
  t.OnButton();
  t.SetStatusTextEnabled(false);
  Frames(1);
  EXPECT_EQ(t.state(), State::Joined);
  EXPECT_TRUE(ClassSession::IsJoined());
  // The answer changes the state of the hidden tile, but its button stays dead until the tile is
  // shown.
  EXPECT_FALSE(t.view().buttonEnabled);
  t.SetStatusTextEnabled(true);
  Frames(0.1);
  EXPECT_EQ(t.state(), State::Joined);
  EXPECT_TRUE(t.view().buttonEnabled);
}

TEST_F(ClassMenuControllerTest, AnAnswerToAnEntryThatWasDroppedIsNotTakenUp) {
  JoinAndLeave();
  Enter("mp4r", "Bo");
  Tile().OnButton();
  ASSERT_EQ(asked.size(), 1u);
  Tile().SetStatusTextEnabled(false);
  Frames(0.1);
  // With the entry still open, a "no" would forget Ida and join as Bo. The entry is gone, so
  // neither may happen.
  Answer(false);
  EXPECT_TRUE(joins.empty());
  EXPECT_EQ(ClassSession::RememberedName("mp4r"), "Ida");
  EXPECT_EQ(Tile().state(), State::NotJoined);
}

TEST_F(ClassMenuControllerTest, NamesFromTheServerAndTheCodeAreNoMarkup) {
  auto answer = JoinAnswerOf7a();
  // Both names carry tags, one of them closing tags that would end the tile's own bold and size
  // early.
  answer.classInfo = ClassInfo{"<color=#f00>7.a</color>", "</b></size><size=200>Skolen"};
  answer.accepted_username = "<b>Ida";
  ClassSession::Save(answer, "<b>");
  Tile().Render(State::Joined);
  const auto reading = RichText::Read(Tile().view().statusText);
  // Only the tile's own tags may be read as markup; those in the names and the code must come out
  // as visible text.
  EXPECT_EQ(reading.tags, (std::vector<std::string>{"size=38", "b", "/b", "/size", "alpha=#cc"}));
  EXPECT_EQ(reading.shown,
            "<color=#f00>7.a</color> · </b></size><size=200>Skolen\nDu løber som <b>Ida  ·  kode <b>");

  // The same holds for the text of a pupil who comes back.
  Tile().OnButton();
  // The same code without a name takes the way back by memory, which builds a different status
  // text. That text has no tags of its own, so none may be found.
  Enter("<b>", "");
  Tile().OnButton();
  ASSERT_EQ(Tile().state(), State::Joined);
  const auto back = RichText::Read(Tile().view().statusText);
  EXPECT_TRUE(back.tags.empty());
  EXPECT_EQ(back.shown, "Du er tilbage i klassen som <b>Ida.");

  EXPECT_EQ(ClassMenuController::MembershipText("7.a", "S", "Ida", ""),
            "<size=38><b>7.a · S</b></size>\n<alpha=#cc>Du løber som Ida")
      << "no code part without a code";
}

// ---- against the loopback server ------------------------------------------------------------

namespace {

// Every scripted answer is marked as JSON, also one with an empty body.
LoopbackHttpServer::Answer Reply(int status, std::string body) {
  LoopbackHttpServer::Answer a;
  a.status = status;
  a.body = std::move(body);
  a.contentType = "application/json";
  return a;
}

// Replaces the stub set by the base class with the real HTTP client, so here the requests are read
// from the server and the list of joins stays empty.
class ClassMenuControllerHttpTest : public ClassMenuControllerTest {
 protected:
  ClassMenuControllerHttpTest() {
    m.w->services().Emplace<platform::HttpService>(platform::HttpService::Settings{}, &m.w->log());
    ClassSession::SetApi(std::make_unique<HttpQorApi>(HttpQorApi::ForServer(server.BaseUrl())));
  }
  // The server belongs to this class and would be destroyed before the world in the base class.
  // Resetting the world here turns that order round; the pointers to tile and GUI are not to be
  // used afterwards.
  ~ClassMenuControllerHttpTest() override { m.w.world.reset(); }  // the client goes before the server

  // Compares the whole path and keeps the order of the server's list, so index 1 is the second
  // request to that path.
  std::vector<LoopbackHttpServer::Request> RequestsTo(const std::string& path) const {
    std::vector<LoopbackHttpServer::Request> out;
    for (const auto& r : server.Requests())
      if (r.path == path) out.push_back(r);
    return out;
  }

  LoopbackHttpServer server;
};

}  // namespace

TEST_F(ClassMenuControllerHttpTest, AnUnknownCodeShowsTheServersMessageAndStaysEntering) {
  server.Script("/api/v1/join", Reply(404, R"({"error":"unknown code"})"));
  Enter("ZZ99", "Ida");
  Tile().OnButton();
  // The answer comes over a real connection, so the test runs frames until the state changes
  // instead of for a fixed time.
  ASSERT_TRUE(PumpFramesUntil(*m.w, [&] { return Tile().state() != State::Sending; }));
  EXPECT_EQ(Tile().state(), State::Entering);
  // The pupil reads a Danish text for the 404, not the English error in the body.
  EXPECT_EQ(Tile().view().statusText, "Koden findes ikke. Tjek den med din lærer.");
  EXPECT_EQ(Tile().view().codeText, "zz99");
  ASSERT_EQ(RequestsTo("/api/v1/join").size(), 1u);
  EXPECT_EQ(RequestsTo("/api/v1/join")[0].body, R"({"code":"zz99","username":"Ida"})");
  EXPECT_FALSE(ClassSession::IsJoined());
}

TEST_F(ClassMenuControllerHttpTest, WhatA401KeptIsSentAfterThePupilsNextJoinWithANewToken) {
  // Joined with a token the class has since forgotten: the flush stops at the 401, keeping all.
  ClassSession::Save(JoinAnswerOf7a("expiredtoken0000000000000000000"), "mp4r");
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-1")));
  // Holds for one request; the next post gets the answer scripted further down.
  server.ScriptOnce("/api/v1/sessions", Reply(401, ""));
  bool flushed = false;
  QorUpload::Flush([&](bool, const std::string&) { flushed = true; });
  ASSERT_TRUE(PumpFramesUntil(*m.w, [&] { return flushed; }));
  ASSERT_EQ(SessionQueue::Count(), 1);

  // The class signed the phone out and its token is not remembered: the tile asks for the
  // code again, and the pupil joins under the same code, now with another name.
  EXPECT_FALSE(ClassSession::IsJoined());
  EXPECT_FALSE(ClassSession::Load("mp4r"));
  // This call creates the tile, after the sign-out, so it starts as not joined.
  ASSERT_EQ(Tile().state(), State::NotJoined);
  canAsk = false;
  server.Script("/api/v1/join", Reply(200, QorApiJson::Write(JoinAnswerOf7a())));
  server.Script("/api/v1/sessions", Reply(200, R"({"session_id":"run-1","accepted":true,"points":1200,"message":"ok"})"));
  Enter("MP4R", "Ida B");
  Tile().OnButton();
  // Waits for the queue and not for the Joined state, because the result is sent after the join.
  // No offer is answered in this fixture, so the join itself must set the sending going.
  ASSERT_TRUE(PumpFramesUntil(*m.w, [&] { return SessionQueue::Count() == 0; }));
  EXPECT_EQ(Tile().state(), State::Joined);
  const auto posts = RequestsTo("/api/v1/sessions");
  // The post refused with 401 and the one after the new join: the kept result was sent once more,
  // and once only.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].Header("Authorization"), std::string("Bearer ") + kMemberToken) << "with the new token";
  auto sent = SessionPackageJson::Read(posts[1].body);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->session.id, "run-1");
  // Neither the new token nor the old one may appear in the log.
  EXPECT_FALSE(m.LogHolds(kMemberToken));
  EXPECT_FALSE(m.LogHolds("expiredtoken"));
}
