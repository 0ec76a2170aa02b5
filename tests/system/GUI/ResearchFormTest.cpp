// The research form of the options screen by touch: the typed participant id becomes the
// record's, the mail button reports the missing account, the mail-program button hands the
// prefilled link over (or says that nothing took it), and the field is gone off the screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/services/UrlOpener.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "support/ScreenWorld.h"
#include "system/DataCollection/DataCollection.h"
#include "system/DataCollection/MonoGmail.h"
#include "system/GUI/ResearchForm.h"

namespace qor::test {
namespace {

class Recorder : public platform::UrlOpener {
 public:
  explicit Recorder(std::vector<std::string>* opened) : opened_(opened) {}
  bool Open(const std::string& url) override {
    opened_->push_back(url);
    return true;
  }

 private:
  std::vector<std::string>* opened_;
};

struct FormWorld : ScreenWorld {
  FormWorld() {
    Settle();
    ConfirmPrompts();
    GUIManager::TransitionToOptionsMenu();
    Settle();
  }
  void TapOn(const std::string& name) {
    auto& view = world->Static<platform::View>();
    view.Build();
    const platform::Rect r = view.WindowRect(Get(name));
    const platform::Vec2 p{r.x + r.w / 2, r.y + r.h / 2};
    platform::CurrentInput().TouchDown(p);
    world->RunFrames(1);
    platform::CurrentInput().TouchUp(p);
    world->RunFrames(1);
  }
  std::string Status() {
    world->RunFrames(1);
    auto* t = Comp<platform::Text>(ResearchForm::StatusName);
    return t ? t->text : "";
  }
};

TEST(ResearchFormTest, TheTypedIdIsTheRecordsAndTheButtonsSayWhatBecameOfTheMail) {
  FormWorld w;
  std::vector<std::string> opened;
  w.world->services().Set<platform::UrlOpener>(std::make_unique<Recorder>(&opened));
  EXPECT_EQ(w.Status(), ResearchForm::Hint);
  w.TapOn(ResearchForm::InputName);
  platform::CurrentInput().TypeText("P-07 Å");
  w.world->RunFrames(1);
  ASSERT_TRUE(DataCollection::Instance());
  EXPECT_EQ(DataCollection::Instance()->participantsID, "P-07 Å");

  w.TapOn(ResearchForm::SendButtonName);
  EXPECT_TRUE(w.world.Logged(MonoGmail::NoAccountWarning));
  EXPECT_EQ(w.Status(), "Ikke sendt: ingen afsenderkonto.");

  w.TapOn(ResearchForm::MailtoButtonName);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind("mailto:", 0), 0u) << opened[0];
  EXPECT_NE(opened[0].find("Participant%20P-07%20%C3%85"), std::string::npos) << opened[0];
  EXPECT_EQ(w.Status(), ResearchForm::MailtoOpened);

  // Without a mail program the pupil is told so.
  w.world->services().Remove<platform::UrlOpener>();
  w.TapOn(ResearchForm::MailtoButtonName);
  EXPECT_EQ(w.Status(), ResearchForm::MailtoFailed);
}

TEST(ResearchFormTest, OffTheOptionsScreenTheFieldTakesNoTouch) {
  FormWorld w;
  GUIManager::TransitionFromOptionsMenu();
  w.Settle(2.5);
  EXPECT_FALSE(w.Get(ResearchForm::InputName).activeInHierarchy());
  auto& view = w.world->Static<platform::View>();
  view.Build();
  for (auto& hit : view.hitTargets())
    EXPECT_EQ(hit.object->GetComponentInParent<ResearchForm>(), nullptr) << hit.object->name();
}

}  // namespace
}  // namespace qor::test
