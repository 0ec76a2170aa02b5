// The class tile on the options screen, driven as a pupil does: touches on its button and
// fields, typed text and Return, against the development stub and the loopback server. Each
// state's look (texts, the tile's height, the button's place) is read off the drawn screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/net/HttpService.h"
#include "platform/storage/MemoryCredentialStore.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScreenWorld.h"
#include "system/ClassSystem/ClassMenuController.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/QorInput.h"
#include "system/GUI/ClassTileBinding.h"
#include "system/GUI/UserInputController.h"

namespace qor::test {
namespace {

using platform::EditKey;
using platform::InputField;
using State = ClassMenuController::State;

struct TileWorld : ScreenWorld {
  TileWorld() {
    world->services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
    ClassSession::UseStub();
    Settle();
    ConfirmPrompts();  // the start tutorial of a fresh installation
    GUIManager::TransitionToOptionsMenu();
    Settle();
    auto* binding = Comp<ClassTileBinding>(ClassTileView::TileImageName);
    tile = binding ? binding->controller() : nullptr;
  }
  platform::View& view() { return world->Static<platform::View>(); }
  // A touch down and up at the middle of an element as drawn now.
  void TapOn(const std::string& name) {
    view().Build();
    const platform::Rect r = view().WindowRect(Get(name));
    const platform::Vec2 p{r.x + r.w / 2, r.y + r.h / 2};
    platform::CurrentInput().TouchDown(p);
    world->RunFrames(1);
    platform::CurrentInput().TouchUp(p);
    world->RunFrames(1);
  }
  void Type(const std::string& text) {
    platform::CurrentInput().TypeText(text);
    world->RunFrames(1);
  }
  void Key(EditKey key) {
    platform::CurrentInput().PressKey(key);
    world->RunFrames(1);
  }
  // What the element shows once the tile has drawn its state.
  std::string Shown(const std::string& name) {
    world->RunFrames(1);
    view().Build();
    auto* t = Comp<platform::Text>(name);
    return t ? t->VisibleText() : "";
  }
  // The element's rectangle in reference units as drawn.
  platform::Rect Drawn(const std::string& name) {
    view().Build();
    platform::Rect r;
    EXPECT_TRUE(view().ReferenceRect(Get(name), r)) << name << " is not drawn";
    return r;
  }
  InputField* Field(const char* name) { return Comp<InputField>(name); }
  bool FieldShown(const char* name) { return Get(name).activeInHierarchy(); }
  ClassMenuController* tile = nullptr;
};

// The tile's top edge (authored), and what each state makes of its height and the button.
constexpr float kTileTop = 840;

void ExpectRow(TileWorld& w, float height, float buttonBottom, const char* label) {
  const platform::Rect tile = w.Drawn(ClassTileView::TileImageName);
  EXPECT_NEAR(tile.y, kTileTop, 1);
  EXPECT_NEAR(tile.h, height, 1);
  const platform::Rect button = w.Drawn(ClassTileView::JoinButtonName);
  EXPECT_NEAR(button.y + button.h, kTileTop + buttonBottom, 1);
  EXPECT_LE(button.y + button.h, tile.y + tile.h) << "the button stays on the tile";
  EXPECT_EQ(w.Shown(ClassTileView::JoinLabelName), label);
}

TEST(ClassTileTest, APupilJoinsLeavesAndComesBackByTouchAndKeyboard) {
  TileWorld w;
  ASSERT_TRUE(w.tile);
  EXPECT_EQ(w.tile->state(), State::NotJoined);
  EXPECT_EQ(w.Shown(ClassTileView::StatusTextName), "Du er ikke med i en klasse endnu. Din lærer har en kode.");
  ExpectRow(w, 236, 196, "Indtast klassekode");
  EXPECT_FALSE(w.FieldShown(ClassTileView::CodeInputName));

  // The button opens the entry with the focus in the code field.
  w.TapOn(ClassTileView::JoinButtonName);
  ASSERT_EQ(w.tile->state(), State::Entering);
  ExpectRow(w, 400, 352, "Send");
  EXPECT_TRUE(w.FieldShown(ClassTileView::CodeInputName));
  EXPECT_TRUE(w.FieldShown(ClassTileView::NameInputName));
  EXPECT_EQ(platform::CurrentInput().focused(), w.Field(ClassTileView::CodeInputName));
  EXPECT_TRUE(QorInput::IsTyping());

  // Typed in capitals, shown in lower case; a ninth character is not taken.
  w.Type("MP4R");
  EXPECT_EQ(w.Field(ClassTileView::CodeInputName)->text(), "mp4r");
  EXPECT_EQ(w.Shown("OptionsClassCode_Text"), "mp4r");
  w.Type("XYZ12");
  EXPECT_EQ(w.Field(ClassTileView::CodeInputName)->text(), "mp4rxyz1");
  for (int i = 0; i < 4; ++i) w.Key(EditKey::Backspace);
  EXPECT_EQ(w.tile->view().codeText, "mp4r");
  // Return moves on to the name; Return there sends.
  w.Key(EditKey::Return);
  EXPECT_EQ(platform::CurrentInput().focused(), w.Field(ClassTileView::NameInputName));
  w.Type("Søren");
  w.Key(EditKey::Return);
  EXPECT_EQ(w.tile->state(), State::Sending);
  EXPECT_EQ(w.Shown(ClassTileView::StatusTextName), "Sender ...");
  EXPECT_FALSE(w.Field(ClassTileView::CodeInputName)->Editable());
  EXPECT_FALSE(QorInput::IsTyping());
  w.TapOn(ClassTileView::JoinButtonName);  // disabled while sending
  EXPECT_EQ(w.tile->state(), State::Sending);

  w.Settle(1);
  ASSERT_EQ(w.tile->state(), State::Joined);
  EXPECT_TRUE(ClassSession::IsJoined());
  EXPECT_EQ(w.Shown(ClassTileView::StatusTextName), "7.a · Kløverdalskolen Du løber som Søren · kode mp4r");
  ExpectRow(w, 216, 180, "Forlad klassen");
  EXPECT_FALSE(w.FieldShown(ClassTileView::CodeInputName));
  EXPECT_EQ(w.Field(ClassTileView::CodeInputName)->text(), "");

  // Leaving, then the same code with no name: back at once as Søren.
  w.TapOn(ClassTileView::JoinButtonName);
  EXPECT_EQ(w.tile->state(), State::NotJoined);
  EXPECT_FALSE(ClassSession::IsJoined());
  w.TapOn(ClassTileView::JoinButtonName);
  w.Type("mp4r");
  w.TapOn(ClassTileView::JoinButtonName);  // "Send" by touch
  EXPECT_EQ(w.tile->state(), State::Joined);
  EXPECT_EQ(w.Shown(ClassTileView::StatusTextName), "Du er tilbage i klassen som Søren.");
  EXPECT_EQ(ClassSession::Username(), "Søren");
}

TEST(ClassTileTest, ATouchOnAFieldIsTypingAndNoTapForTheScreens) {
  TileWorld w;
  int taps = 0;
  auto sub = UserInputController::TouchEventCallback().Subscribe([&](const void*, const TouchEventArgs& e) {
    if (e.Type == TouchType::Tap) ++taps;
  });
  w.TapOn(ClassTileView::JoinButtonName);
  EXPECT_EQ(taps, 1);
  // The focus went to the code field by the button; a touch on the name field moves it.
  w.TapOn(ClassTileView::NameInputName);
  EXPECT_EQ(platform::CurrentInput().focused(), w.Field(ClassTileView::NameInputName));
  EXPECT_EQ(w.tile->view().focus, ClassTileView::Focus::Name);
  EXPECT_EQ(taps, 1) << "a touch while typing is no tap";
  w.Type("Ida");
  EXPECT_EQ(w.tile->view().nameText, "Ida");
  // A touch beside the fields ends the typing; it is a tap again.
  w.TapOn("OptionsMenu_Title");
  EXPECT_FALSE(QorInput::IsTyping());
  EXPECT_EQ(w.tile->view().focus, ClassTileView::Focus::None);
  EXPECT_EQ(taps, 2);
}

TEST(ClassTileTest, LeavingTheOptionsWhileEnteringDropsTheEntryAndHidesTheFields) {
  TileWorld w;
  w.TapOn(ClassTileView::JoinButtonName);
  w.Type("tx8n");
  ASSERT_EQ(w.tile->state(), State::Entering);
  GUIManager::TransitionFromOptionsMenu();
  w.Settle(2.5);
  EXPECT_EQ(w.tile->state(), State::NotJoined);
  EXPECT_FALSE(w.FieldShown(ClassTileView::CodeInputName));
  EXPECT_FALSE(QorInput::IsTyping());
  // Nothing of the tile takes a touch on the main menu.
  w.view().Build();
  for (auto& hit : w.view().hitTargets())
    EXPECT_EQ(hit.object->GetComponentInParent<ClassTileBinding>(), nullptr) << hit.object->name();
  GUIManager::TransitionToOptionsMenu();
  w.Settle();
  EXPECT_EQ(w.tile->state(), State::NotJoined);
  EXPECT_EQ(w.Shown(ClassTileView::StatusTextName), "Du er ikke med i en klasse endnu. Din lærer har en kode.");
  w.TapOn(ClassTileView::JoinButtonName);
  EXPECT_EQ(w.Field(ClassTileView::CodeInputName)->text(), "") << "the dropped code does not come back";
}

LoopbackHttpServer::Answer Reply(int status, std::string body) {
  LoopbackHttpServer::Answer a;
  a.status = status;
  a.body = std::move(body);
  a.contentType = "application/json";
  return a;
}

TEST(ClassTileTest, AgainstTheServerAFailureShowsItsMessageAndNamesComeEscaped) {
  LoopbackHttpServer server;  // outlives the world, whose client goes first
  {
    TileWorld w;
    w.world->services().Emplace<platform::HttpService>(platform::HttpService::Settings{}, &w.world->log());
    ClassSession::SetApi(std::make_unique<HttpQorApi>(HttpQorApi::ForServer(server.BaseUrl())));
    server.ScriptOnce("/api/v1/join", Reply(404, R"({"error":"unknown code"})"));
    w.TapOn(ClassTileView::JoinButtonName);
    w.Type("zz99");
    w.Key(EditKey::Return);
    w.Type("Ida");
    w.Key(EditKey::Return);
    ASSERT_TRUE(PumpFramesUntil(*w.world, [&] { return w.tile->state() != State::Sending; }));
    EXPECT_EQ(w.tile->state(), State::Entering);
    EXPECT_EQ(w.Shown(ClassTileView::StatusTextName), "Koden findes ikke. Tjek den med din lærer.");
    EXPECT_TRUE(w.Field(ClassTileView::CodeInputName)->Editable());
    EXPECT_EQ(platform::CurrentInput().focused(), w.Field(ClassTileView::CodeInputName));
    EXPECT_EQ(w.Field(ClassTileView::CodeInputName)->text(), "zz99") << "the fields stay filled";

    // A class whose name holds markup is shown as written, in the tile's own bold line.
    ClassJoinResponse r;
    r.participant_id = 12;
    r.participant_token = "tok-12345678901234567890";
    r.accepted_username = "<size=99>Ida";
    r.classInfo = ClassInfo{"7.a <b>", "Skolen</noparse>"};
    server.Script("/api/v1/join", Reply(200, QorApiJson::Write(r)));
    w.TapOn(ClassTileView::JoinButtonName);
    ASSERT_TRUE(PumpFramesUntil(*w.world, [&] { return w.tile->state() != State::Sending; }));
    ASSERT_EQ(w.tile->state(), State::Joined);
    EXPECT_EQ(w.Shown(ClassTileView::StatusTextName),
              "7.a <b> · Skolen</noparse> Du løber som <size=99>Ida · kode zz99");
    auto* status = w.Comp<platform::Text>(ClassTileView::StatusTextName);
    ASSERT_TRUE(status);
    for (auto& run : status->runs()) EXPECT_LE(run.size, 38) << "no size of the server's";
  }
}

}  // namespace
}  // namespace qor::test
