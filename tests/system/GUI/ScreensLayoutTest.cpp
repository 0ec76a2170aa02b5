// Each screen, reached through its transitions, laid out as designed: where its elements are
// drawn (reference units), what they read, and what is not shown. A software-rendered shot of
// each screen is written beside, so a failure can be looked at.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/SoftwareRenderer.h"
#include "support/ScreenWorld.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/GUI/BlurVolume.h"
#include "system/GUI/StoryCard.h"

namespace qor::test {
namespace {

using platform::DrawKind;
using platform::GameObject;
using platform::Rect;

// What the screen should show of one element: its rectangle (w = 0: not checked) and its
// text ("" : not checked), or that it is not shown at all.
struct Expect {
  std::string element;  // a name, or CARD.title / CARD.background / CARD.model / ANSWER.<i>
  Rect rect;
  std::string text;
  bool shown = true;
};

struct LayoutWorld : ScreenWorld {
  GameObject* Resolve(const std::string& name) {
    StoryCard* card = gui->storyCardButtons.empty() ? nullptr : gui->storyCardButtons.front();
    if (name == "CARD.title") return card->storyTitle;
    if (name == "CARD.background") return card->backgroundImage;
    if (name == "CARD.model") return card->lowPolyModel;
    if (name.rfind("ANSWER.", 0) == 0) {
      auto& cards = Get("ChoiceCardParent").children();
      const std::size_t i = std::stoul(name.substr(7));
      return i < cards.size() ? platform::FindByName(*cards[i], "AnswerCard_Face") : nullptr;
    }
    return platform::FindInScene(*world, name);
  }

  // The opacity an element was drawn with in the last build (0 when not drawn), and its
  // rectangle in reference units.
  float Drawn(const GameObject* o, Rect& rect) {
    auto& view = world->Static<platform::View>();
    float alpha = 0;
    for (auto& c : view.drawList())
      if (c.object == o) alpha = std::max(alpha, c.color.a);
    const Rect win = view.WindowRect(*o);
    const auto a = view.scale().ToReference({win.x, win.y});
    rect = {a.x, a.y, win.w / view.scale().scale, win.h / view.scale().scale};
    return alpha;
  }

  void Check(const std::string& screen, const std::vector<Expect>& expects) {
    SCOPED_TRACE(screen);
    auto& view = world->Static<platform::View>();
    view.SetWindow(540, 960);
    view.Build();
    // The world's store: it holds the textures the app draws (the story cards' models).
    auto& sprites = world->Static<platform::SpriteStore>();
    sprites.SetRoot(QOR_CONTENT_SPRITES);
    platform::SoftwareRenderer r(540, 960, view.fonts(), sprites);
    r.Render(view.drawList(), {0, 0, 0, 1});
    r.SavePng((world.dataDir / (screen + ".png")).string());
    for (const Expect& e : expects) {
      GameObject* o = Resolve(e.element);
      ASSERT_TRUE(o) << e.element;
      Rect rect;
      const float alpha = Drawn(o, rect);
      if (!e.shown) {
        EXPECT_LT(alpha, 0.05f) << e.element << " should not show";
        continue;
      }
      EXPECT_GT(alpha, 0.5f) << e.element << " should show";
      if (e.rect.w > 0) {
        // Half a reference unit per window pixel at this size, and the animations' rounding.
        EXPECT_NEAR(rect.x, e.rect.x, 2.5f) << e.element;
        EXPECT_NEAR(rect.y, e.rect.y, 2.5f) << e.element;
        EXPECT_NEAR(rect.w, e.rect.w, 2.5f) << e.element;
        EXPECT_NEAR(rect.h, e.rect.h, 2.5f) << e.element;
      }
      if (!e.text.empty()) {
        auto* t = o->GetComponent<platform::Text>();
        ASSERT_TRUE(t) << e.element;
        EXPECT_EQ(t->VisibleText(), e.text) << e.element;
      }
    }
  }
};

Expect Hidden(const std::string& name) { return {name, {}, "", false}; }

TEST(ScreensLayout, EveryScreenReachedThroughItsTransitionsShowsItsDesign) {
  LayoutWorld w;
  w.Settle();
  const std::string story = ContentLoaderSystem::StoryList()[0].storyName;
  const std::string chapter = ContentLoaderSystem::ChapterList()[0].chapterTitle;

  w.Check("main-menu", {{"MainMenu_Title", {90, 110, 900, 120}, "Qorvana"},
                        {"CARD.background", {90, 380, 900, 1180}, ""},
                        {"CARD.title", {}, story},
                        {"Options_BackButton", {56, 60, 144, 144}, ""},
                        Hidden("ChapterSelect_Title"), Hidden("Playmode_Status"), Hidden("OptionsMenu_Panel"),
                        Hidden("Timeline_Panel"), Hidden("Confirmation_Panel"), Hidden("SplashScreen")});

  GUIManager::TransitionToOptionsMenu();
  w.Settle();
  w.Check("options", {{"OptionsMenu_Title", {90, 90, 900, 110}, "Indstillinger"},
                      {"OptionsMenu_EasyButton", {90, 320, 280, 150}, ""},
                      {"OptionsMenu_HardButton", {710, 320, 280, 150}, ""},
                      {"OptionsClass_Title", {}, "Min klasse"},
                      // the class tile as a pupil outside a class sees it: closed, the button
                      // hanging 196 units from its top edge, no fields
                      {"OptionsClassTile_Image", {90, 840, 900, 236}, ""},
                      {"OptionsClassStatus_Text", {}, "Du er ikke med i en klasse endnu. Din lærer har en kode."},
                      {"OptionsClassJoin_Button", {180, 964, 720, 72}, ""},
                      {"OptionsClassJoin_Label", {}, "Indtast klassekode"},
                      Hidden("OptionsClassCode_Input"), Hidden("OptionsClassName_Input")});
  GUIManager::TransitionFromOptionsMenu();
  w.Settle(2.5);
  w.Check("main-menu-again", {{"MainMenu_Title", {90, 110, 900, 120}, "Qorvana"}, Hidden("OptionsMenu_Panel")});

  GUIManager::TransitionMainMenuToChapterSelect();
  w.Settle();
  w.Check("chapter-select", {{"CARD.background", {90, 40 + 15, 900, 590}, ""},  // the card became the header
                             {"CARD.model", {235.8f, 116.6f, 608.4f, 436.8f}, ""},
                             {"ChapterSelect_Title", {90, 720, 900, 90}, chapter},
                             {"ChapterSelect_Info", {}, "Kapitel 1: 03:07 min."},
                             {"PlayPause_PlayIcon", {430, 1510, 220, 220}, ""},
                             {"ChapterSelect_TimelineButton", {120, 1540, 160, 160}, ""},
                             Hidden("MainMenu_Title"), Hidden("CARD.title"), Hidden("Playmode_Status")});

  GUIManager::TransitionFromChapterSelectToTimeline();
  w.Settle(4.5);
  w.Check("timeline", {{"Timeline_Panel", {0, 0, 1080, 1480}, ""},
                       {"Timeline_Title", {}, "Tidslinje"},
                       {"Timeline_NextButton", {800, 1540, 160, 160}, ""},
                       Hidden("ChapterSelect_Description"), Hidden("PlayPause_PlayIcon")});
  GUIManager::TransitionFromTimelineToChapterSelect();
  w.Settle(5);

  GUIManager::TransitionChapterSelectToPlaymode();
  w.Settle();
  w.Check("playmode", {{"ChapterSelect_Title", {90, 720, 900, 90}, chapter},
                       {"Playmode_Status", {110, 930, 860, 300}, "Gå i dit eget tempo. Historien følger dine skridt."},
                       {"Playmode_RewindButton", {210, 1540, 160, 160}, ""},
                       {"Playmode_TimeBar", {140, 1290, 800, 16}, ""},
                       Hidden("ChapterSelect_Description"), Hidden("ChapterSelect_TimelineButton")});

  GUIManager::StartStoryChoice({{"Løb mod havnen", StoryChoiceIndicator::A}, {"Bliv hjemme", StoryChoiceIndicator::B}},
                               "Hvad gør Maren nu?");
  w.Settle();
  w.Check("story-choice-prompt", {{"Confirmation_Panel", {90, 620, 900, 680}, ""},
                                  {"Confirmation_Button_Label", {}, "Vælg nu"}});
  {
    // The frosted backdrop covers the whole screen at its light alpha, blurring what is under it.
    auto* blur = w.gui->blurVolume;
    ASSERT_TRUE(blur && blur->blurClone);
    Rect rect;
    EXPECT_NEAR(w.Drawn(blur->blurClone, rect), 0.3f, 0.01f);
    EXPECT_NEAR(rect.w, 1080, 2.5f);
    EXPECT_NEAR(rect.h, 1920, 2.5f);
    EXPECT_GT(blur->img->blur, 0);
  }

  GUIManager::TransitionStoryChoicePromptToStoryChoice();
  w.Settle();
  w.Check("story-choice", {{"StoryChoice_Question", {130, 200, 820, 300}, "Hvad gør Maren nu?"},
                           {"ANSWER.0", {90, 560, 900, 220}, ""},
                           {"ANSWER.1", {90, 810, 900, 220}, ""},
                           Hidden("Confirmation_Panel"), Hidden("Playmode_Status")});
  EXPECT_FALSE(w.gui->blurVolume->blurClone);  // the backdrop has faded out and is gone

  GUIManager::TransitionStorychoiceToPlaymode();
  w.Settle(2.5);
  w.Check("playmode-again", {{"Playmode_Status", {110, 930, 860, 300}, ""}, Hidden("StoryChoice_Question")});
  EXPECT_TRUE(w.Get("ChoiceCardParent").children().empty());

  GUIManager::TransitionPlaymodeToChapterSelect();
  w.Settle();
  w.Check("chapter-select-again", {{"ChapterSelect_Description", {110, 910, 860, 420}, ""},
                                   Hidden("Playmode_Status")});
}

}  // namespace
}  // namespace qor::test
