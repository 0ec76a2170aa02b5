// The history timeline over the authored screens: the column's layout (order, spacing, the
// alternating sides), opening and closing a card with its scroll, the exit's frame count
// that the screen change waits, touch scrolling, and the guards (no holder, missing pictures,
// no scroll frames, a card reopened before its pictures went).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/ui/Input.h"
#include "platform/ui/Sprites.h"
#include "support/ScreenWorld.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/GUI/TimelineMenuController.h"

namespace qor::test {
namespace {

using platform::GameObject;
namespace fs = std::filesystem;

// The app on its timeline screen, with the rendered sprites and, when `holder` is given, the
// focused story's holder replaced by a fixture of that many events.
struct TimelineWorld : ScreenWorld {
  TimelineMenuController* tl = nullptr;
  // Stays empty unless UseFixture ran; the destructor removes the folder only in that case.
  fs::path fixtures;

  // A negative count keeps the authored holder, while 0 is a real fixture: a holder with no
  // events. The fixture is in place before the app leaves the main menu, and the constructor ends
  // on chapter select with its prompts confirmed.
  explicit TimelineWorld(int fixtureEvents = -1, std::vector<std::string> pictures = {}) {
    platform::CurrentSprites().SetRoot(QOR_CONTENT_SPRITES);
    tl = TimelineMenuController::Instance();
    EXPECT_TRUE(tl);
    if (fixtureEvents >= 0) UseFixture(fixtureEvents, pictures);
    GUIManager::TransitionMainMenuToChapterSelect();
    Settle();
    ConfirmPrompts();
  }
  ~TimelineWorld() {
    // The error code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    if (!fixtures.empty()) fs::remove_all(fixtures, ec);
  }
  // Writes a holder of n numbered events that all list the same pictures, then swaps in an asset
  // store that has the fixture folder among its roots. Only story 0 is pointed at the fixture, so
  // a test that uses one must keep story 0 in focus.
  void UseFixture(int n, const std::vector<std::string>& pictures) {
    fixtures = MakeTempFolder("timeline");
    fs::create_directories(fixtures / "Fixture");
    nlohmann::json events = nlohmann::json::array();
    for (int i = 0; i < n; ++i)
      events.push_back({{"date", std::to_string(i + 1) + ". maj 1943"},
                        {"title", "Begivenhed " + std::to_string(i + 1)},
                        {"eventText", "Tekst " + std::to_string(i + 1)},
                        {"imagePaths", pictures}});
    // The stream is a temporary: it closes at the end of this statement, so the file is complete
    // before the new store can read it.
    std::ofstream(fixtures / "Fixture/Holder.json") << nlohmann::json{{"kind", "TimelineEventHolder"}, {"events", events}}.dump();
    world->services().Set<platform::AssetStore>(std::make_unique<platform::AssetStore>(
        std::vector<fs::path>{fixtures, QOR_TEST_CONTENT, QOR_CONTENT_AUDIO}, &world->log()));
    ContentLoaderSystem::StoryList()[0].timelineEvents = "Fixture/Holder";
  }
  // Into the timeline, until every card of `expected` is made.
  void Enter(std::size_t expected) {
    // For four cards this runs entryFrames + 4 * cardFrames + 2 frames, the last two to spare. The
    // cards exist then, but their entry animations may still run, which is why tests that measure
    // or tap run 20 more frames.
    GUIManager::TransitionFromChapterSelectToTimeline();
    ConfirmPrompts();
    world->RunFrames(tl->entryFrames + tl->cardFrames * static_cast<int>(expected) + 2);
    ASSERT_EQ(tl->events.size(), expected);
  }
  // Window pixels to reference units. The corner goes through ToReference, while the size is only
  // divided by the scale: at scale 0.5 a width of 270 pixels becomes 540.
  platform::Rect Ref(GameObject& o) {
    auto& view = platform::CurrentView();
    const platform::Rect r = view.WindowRect(o);
    const float s = view.scale().scale;
    const platform::Vec2 p = view.scale().ToReference({r.x, r.y});
    return {p.x, p.y, r.w / s, r.h / s};
  }
  // Stays in window pixels, unlike Ref, because the touch input takes its positions in those.
  platform::Vec2 Centre(GameObject& o) {
    const platform::Rect r = platform::CurrentView().WindowRect(o);
    return {r.x + r.w / 2, r.y + r.h / 2};
  }
  // Hides the Tap of ScreenWorld that takes an object, so tests on a TimelineWorld pass a window
  // position, for example Centre of the object. The frame at the end lets the app handle the
  // touch.
  void Tap(platform::Vec2 at) {
    auto& input = platform::CurrentInput();
    input.TouchDown(at);
    input.TouchUp(at);
    world->RunFrames(1);
  }
  // Touches the point where the card's button is now, so the card must be inside the visible
  // panel. A card pushed below it has to be scrolled up first.
  void TapCard(std::size_t i) { Tap(Centre(*tl->events[i]->eventButtonAnimator)); }
  float CardTop(std::size_t i) { return Ref(tl->events[i]->gameObject()).y; }
  float BarBottom() {
    const platform::Rect r = Ref(*tl->TimelineBotBar_Image);
    return r.y + r.h;
  }
  // Counts log lines since the world was made, so closing a card does not lower it. That tells a
  // card that really opened from one that was only chosen as openEvent.
  int Opened() { return world.CountLogsStartingWith("OPEN"); }
  // The number of events in the holder of the focused story.
  std::size_t StoryEvents() {
    // Reads the holder through the asset store and not from the controller, so the count is known
    // before the timeline is entered.
    const auto& story = ContentLoaderSystem::StoryList()[static_cast<std::size_t>(GUIManager::GetStoryIDInFocus())];
    const auto holder = world->Service<platform::AssetStore>().Load<TimelineEventHolder>(story.timelineEvents);
    EXPECT_TRUE(holder);
    return holder ? holder->events.size() : 0;
  }
};

// Call it after an entry has loaded the holder. The reference points into the controller's own
// optional, not to a copy.
const TimelineEventHolder& StoryHolder(TimelineWorld& w) {
  EXPECT_TRUE(w.tl->timelineEventHolder.has_value());
  return *w.tl->timelineEventHolder;
}

TEST(TimelineLayout, TheCardsComeOnePerFiveFramesInTheHoldersOrderAlternatingAroundTheLine) {
  TimelineWorld w;
  GUIManager::TransitionFromChapterSelectToTimeline();
  w.ConfirmPrompts();
  // Together with the three frames below this makes entryFrames + 1, so the first card is caught
  // right at the end of the entry wait.
  w.world->RunFrames(w.tl->entryFrames - 2);
  EXPECT_TRUE(w.tl->events.empty()) << "no card before the entry wait is over";
  w.world->RunFrames(3);
  EXPECT_EQ(w.tl->events.size(), 1u);
  w.world->RunFrames(w.tl->cardFrames);
  EXPECT_EQ(w.tl->events.size(), 2u);
  // Two cards are there and this leaves time for twelve more, so a holder of more than 14 events
  // would fail the size check below.
  w.world->RunFrames(w.tl->cardFrames * 12);
  const auto& holder = StoryHolder(w);
  ASSERT_EQ(w.tl->events.size(), holder.events.size());
  EXPECT_FLOAT_EQ(w.tl->ContentHeight(), static_cast<float>(holder.events.size()) * TimelineMenuController::kCardHeight);
  w.world->RunFrames(20);  // the cards' entry animations end
  const float line = 540;
  for (std::size_t i = 0; i < w.tl->events.size(); ++i) {
    auto* card = w.tl->events[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(card->dateText->GetComponent<platform::Text>()->text, holder.events[i].date);
    EXPECT_EQ(card->titleText->GetComponent<platform::Text>()->text, holder.events[i].title);
    if (i > 0) {
      EXPECT_NEAR(w.CardTop(i) - w.CardTop(i - 1), TimelineMenuController::kCardHeight, 0.5f);
      // Each card hangs under the top bar of the one before it.
      EXPECT_EQ(card->gameObject().parent(), w.tl->events[i - 1]->GetTopPoint());
    }
    const platform::Rect info = w.Ref(*card->eventInfoPanel);
    // Even indexes sit right of the line and odd ones left: card 0 right, card 1 left. Text on the
    // left side is aligned right, so on both sides it leans towards the line.
    const bool right = i % 2 == 0;
    if (right) EXPECT_GT(info.x, line);
    else EXPECT_LT(info.x + info.w, line);
    const auto align = card->titleText->GetComponent<platform::Text>()->align;
    EXPECT_EQ(align == platform::TextAlign::Right, !right);
    EXPECT_EQ(card->dateText->GetComponent<platform::Text>()->align == platform::TextAlign::Right, !right);
    // The line and the dot take the story's colour.
    EXPECT_EQ(card->colorsObjs.front()->GetComponent<platform::Image>()->color, GUIManager::GetStoryColor(0));
  }
  // The column starts just under the header's bar.
  EXPECT_GE(w.CardTop(0), w.BarBottom());
  EXPECT_LT(w.CardTop(0), w.BarBottom() + 40);
}

TEST(TimelineLayout, EachEntryLoadsTheHolderOfTheStoryInFocus) {
  TimelineWorld w;
  auto& assets = w.world->Service<platform::AssetStore>();
  // Both stories run in one world, so the second round also shows that nothing of the first
  // story's column is left.
  for (int story : {0, 1}) {
    SCOPED_TRACE(story);
    const auto holder = assets.Load<TimelineEventHolder>(ContentLoaderSystem::StoryList()[static_cast<std::size_t>(story)].timelineEvents);
    ASSERT_TRUE(holder);
    // Set before Enter, because the entry picks the holder by the story in focus.
    w.gui->storyInFocusID = story;
    w.Enter(holder->events.size());
    for (std::size_t i = 0; i < holder->events.size(); ++i)
      EXPECT_EQ(w.tl->events[i]->titleText->GetComponent<platform::Text>()->text, holder->events[i].title);
    GUIManager::TransitionFromTimelineToChapterSelect();
    w.Settle(6);
    EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect);
    EXPECT_TRUE(w.tl->events.empty());
    EXPECT_FALSE(platform::FindInScene(*w.world, "TimelineEvent")) << "the exit removes every card";
  }
}

TEST(TimelineOpen, ATapOpensTheCardWithItsTextAndPictureAndScrollsItUnderTheHeader) {
  TimelineWorld w;
  const std::size_t n = w.StoryEvents();
  w.Enter(n);
  w.world->RunFrames(20);
  const auto& holder = StoryHolder(w);
  // Both positions are taken before the tap, so the scroll and the push of the open card can be
  // told apart later.
  const float belowBefore = w.CardTop(3);
  const float contentBefore = w.tl->ContentY();
  w.TapCard(2);
  auto* card = w.tl->events[2];
  EXPECT_EQ(w.tl->openEvent, card);
  EXPECT_EQ(w.Opened(), 1);
  EXPECT_FALSE(card->eventButton->interactable);
  // The column grows by the open card's extra height, which lets it scroll far enough to show the
  // cards below.
  EXPECT_FLOAT_EQ(w.tl->ContentHeight(), n * TimelineMenuController::kCardHeight + TimelineMenuController::kOpenCardExtra);
  EXPECT_EQ(card->eventText->GetComponent<platform::Text>()->text, holder.events[2].eventText);
  ASSERT_EQ(card->images.size(), holder.events[2].imagePaths.size());
  EXPECT_EQ(card->images[0]->GetComponent<platform::Image>()->sprite, holder.events[2].imagePaths[0]);
  EXPECT_TRUE(w.world.Logged("LERP"));
  // The first opening scrolls at once, over 30 frames, to the bar under the header.
  w.world->RunFrames(w.tl->scrollFrames / 2);
  const float half = w.tl->ContentY();
  EXPECT_LT(half, contentBefore);
  // The distance covered must be less than three times what is left, so under three quarters of
  // the way. With 200 covered and 200 left it passes; with 320 covered and 80 left it fails, as
  // 320 is more than 240.
  EXPECT_GT(half, contentBefore - (w.CardTop(2) - w.BarBottom()) * 3);
  w.world->RunFrames(w.tl->scrollFrames);
  EXPECT_NEAR(w.CardTop(2), w.BarBottom(), 0.5f);
  EXPECT_EQ(w.State("TimelineEvent_ScrollView"), "Off") << "only the open card's panel shows";
  EXPECT_EQ(card->eventCardScrollView->GetComponent<platform::Animator>()->CurrentStateName(), "Open");
  // The open card pushes the cards under it down.
  const float moved = w.tl->ContentY() - contentBefore;
  EXPECT_GT(w.CardTop(3) - (belowBefore + moved), 500);

  // A tap on the background closes it; its pictures go 3 s later.
  const float s = platform::CurrentView().scale().scale;
  // The point is given in reference units and scaled to window pixels.
  w.Tap({540 * s, 1300 * s});
  EXPECT_EQ(w.tl->openEvent, nullptr);
  EXPECT_TRUE(card->eventButton->interactable);
  EXPECT_EQ(card->eventCardScrollView->GetComponent<platform::Animator>()->CurrentStateName(), "Closed");
  // 2.5 s and then 3.5 s after the closing lie on either side of the 3 s delay.
  w.world->RunSeconds(2.5);
  EXPECT_EQ(card->images.size(), 1u);
  w.world->RunSeconds(1);
  EXPECT_TRUE(card->images.empty());
  EXPECT_TRUE(card->imageParent->children().empty());
}

TEST(TimelineOpen, ASecondCardWaitsWhileTheFirstClosesThenScrolls) {
  TimelineWorld w;
  w.Enter(w.StoryEvents());
  w.world->RunFrames(20);
  w.TapCard(0);
  w.world->RunFrames(w.tl->scrollFrames + 20);
  auto* first = w.tl->events[0];
  // The open card pushed the next one below the panel: the finger brings it up, and the
  // scroll does not close the open card.
  EXPECT_GT(w.CardTop(1), 1400);
  auto& input = platform::CurrentInput();
  const float s = platform::CurrentView().scale().scale;
  input.TouchDown({540 * s, 1300 * s});
  input.TouchMove({540 * s, 900 * s});
  input.TouchMove({540 * s, 600 * s});
  input.TouchUp({540 * s, 600 * s});
  w.world->RunFrames(1);
  EXPECT_EQ(w.tl->openEvent, first);
  EXPECT_LT(w.CardTop(1), 900);
  w.TapCard(1);
  EXPECT_EQ(w.tl->openEvent, w.tl->events[1]);
  EXPECT_EQ(first->eventCardScrollView->GetComponent<platform::Animator>()->CurrentStateName(), "Closed");
  EXPECT_TRUE(first->eventButton->interactable);
  // Taken after the tap, so any movement from here on could only come from the second card's
  // scroll starting too early.
  const float y = w.tl->ContentY();
  w.world->RunFrames(w.tl->closeFrames - 2);
  EXPECT_FLOAT_EQ(w.tl->ContentY(), y) << "no scroll while the first card closes";
  EXPECT_EQ(w.Opened(), 1) << "the second card opens once the first has closed";
  // With the frames above this makes closeFrames + scrollFrames + 2 since the tap: the wait for
  // the first card, then the whole scroll.
  w.world->RunFrames(w.tl->scrollFrames + 4);
  EXPECT_EQ(w.Opened(), 2);
  w.world->RunFrames(20);  // the first card's push has gone back
  EXPECT_NEAR(w.CardTop(1), w.BarBottom(), 0.5f);
}

TEST(TimelineOpen, ACardClosedWhileItWaitsForTheOneBeforeNeitherOpensNorScrolls) {
  TimelineWorld w;
  w.Enter(w.StoryEvents());
  w.world->RunFrames(20);
  w.TapCard(0);
  w.world->RunFrames(w.tl->scrollFrames + 20);
  auto* second = w.tl->events[1];
  // openEvent changes at once while the card itself still waits for the first to close, so the
  // closing below hits a card that is chosen but not yet open.
  w.tl->OpenNeighbour(1);
  EXPECT_EQ(w.tl->openEvent, second);
  w.world->RunFrames(10);
  w.tl->CloseCurrentEvent();  // a tap on the background before the second card opened
  const float y = w.tl->ContentY();
  // Runs past both the wait and a full scroll, so an opening that was still pending would show
  // here.
  w.world->RunFrames(w.tl->closeFrames + w.tl->scrollFrames + 10);
  EXPECT_EQ(w.Opened(), 1) << "only the first card opened";
  EXPECT_NE(second->eventCardScrollView->GetComponent<platform::Animator>()->CurrentStateName(), "Open");
  EXPECT_TRUE(second->images.empty());
  EXPECT_TRUE(second->eventButton->interactable);
  EXPECT_FLOAT_EQ(w.tl->ContentY(), y) << "no scroll to a card that is closed";
}

TEST(TimelineOpen, FoerAndEfterOpenTheNeighbouringEvents) {
  TimelineWorld w;
  w.Enter(w.StoryEvents());
  w.world->RunSeconds(4);  // the timeline buttons take touches after 4 s
  // With no card open, the next button starts at the first event. The taps come one frame apart,
  // so stepping goes by openEvent and does not wait for a card to finish opening.
  w.Tap(w.Centre(w.Get("Timeline_NextButton")));
  EXPECT_EQ(w.tl->openEvent, w.tl->events[0]);
  w.Tap(w.Centre(w.Get("Timeline_NextButton")));
  EXPECT_EQ(w.tl->openEvent, w.tl->events[1]);
  w.Tap(w.Centre(w.Get("Timeline_PrevButton")));
  EXPECT_EQ(w.tl->openEvent, w.tl->events[0]);
  w.Tap(w.Centre(w.Get("Timeline_PrevButton")));
  EXPECT_EQ(w.tl->openEvent, w.tl->events[0]) << "nothing before the first";
}

TEST(TimelineOpen, AFingerThatScrollsTheColumnOpensNothing) {
  TimelineWorld w;
  w.Enter(w.StoryEvents());
  w.world->RunFrames(20);
  auto& input = platform::CurrentInput();
  const float s = platform::CurrentView().scale().scale;
  const platform::Vec2 at = w.Centre(*w.tl->events[3]->eventButtonAnimator);
  const float top = w.tl->ContentY();
  // Down at the top: the column stays.
  input.TouchDown(at);
  input.TouchMove({at.x, at.y + 300 * s});
  EXPECT_FLOAT_EQ(w.tl->ContentY(), top);
  input.TouchUp({at.x, at.y + 300 * s});
  // Up by 200: the column follows the finger and the card under it is not pressed.
  const platform::Vec2 on = w.Centre(*w.tl->events[3]->eventButtonAnimator);
  input.TouchDown(on);
  input.TouchMove({on.x, on.y - 100 * s});
  input.TouchMove({on.x, on.y - 200 * s});
  EXPECT_NEAR(w.tl->ContentY(), top - 200, 0.5f);
  // The card moved with the finger, so its centre is read again and the touch ends on the card.
  // Only the scrolling before it keeps this from being a press.
  const platform::Vec2 lifted = w.Centre(*w.tl->events[3]->eventButtonAnimator);
  input.TouchUp(lifted);
  w.world->RunFrames(2);
  EXPECT_EQ(w.tl->openEvent, nullptr);
  EXPECT_EQ(w.Opened(), 0);
  // Far up: it stops where the column's end reaches the bottom of the panel.
  input.TouchDown(lifted);
  input.TouchMove({lifted.x, lifted.y - 5000 * s});
  input.TouchUp({lifted.x, lifted.y - 5000 * s});
  const float column = static_cast<float>(w.StoryEvents()) * TimelineMenuController::kCardHeight;
  // The panel ends at 1480, so 1480 - top of the column is visible and the rest can scroll away.
  // With top 280 and a column of 2000, 1200 is visible, the scroll is 800 and the column stops at
  // -520, its end at 1480.
  EXPECT_NEAR(w.tl->ContentY(), top - (column - (1480 - top)), 0.5f);
}

// Whether an interface sound plays on the GUI track.
bool GuiSoundPlays() {
  auto* audio = AudioSystem::Instance();
  // Without an audio system this reports silence, so the test asserts the instance first;
  // otherwise its checks for no sound would prove nothing.
  if (!audio) return false;
  for (auto* source : audio->guiTrackSources)
    if (source && source->isPlaying()) return true;
  return false;
}

TEST(TimelineOpen, ACardClicksWhenPressedAndAScrollOrTheBackgroundMakesNoSound) {
  TimelineWorld w;
  w.Enter(w.StoryEvents());
  w.world->RunSeconds(1.5);  // the menu sounds of the screen change are over
  ASSERT_TRUE(AudioSystem::Instance());
  ASSERT_FALSE(GuiSoundPlays());
  auto& input = platform::CurrentInput();
  const float s = platform::CurrentView().scale().scale;
  input.TouchDown({540 * s, 1300 * s});
  input.TouchMove({540 * s, 1000 * s});
  input.TouchUp({540 * s, 1000 * s});
  w.world->RunFrames(1);
  EXPECT_FALSE(GuiSoundPlays()) << "a scroll presses nothing";
  w.TapCard(1);
  EXPECT_TRUE(GuiSoundPlays()) << "the card's click";
  EXPECT_EQ(w.tl->openEvent, w.tl->events[1]);
  // The click has to end first, or it would be taken for a sound of the background tap.
  w.world->RunSeconds(1.5);
  ASSERT_FALSE(GuiSoundPlays());
  w.Tap({540 * s, 1300 * s});
  EXPECT_EQ(w.tl->openEvent, nullptr) << "the background closes the card";
  EXPECT_FALSE(GuiSoundPlays());
}

// The expected wait is 10 * (events + 1) frames, plus 45 when a card is open: four cards give 50,
// or 95 with one open, and an empty column still takes 10.
struct WaitCase {
  int events;
  bool open;
  float frames;
};

class TimelineWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(TimelineWait, TheExitTakesTenFramesPerCardAndFortyFiveMoreForAnOpenOne) {
  const auto c = GetParam();
  TimelineWorld w(c.events);
  w.Enter(static_cast<std::size_t>(c.events));
  w.world->RunFrames(20);
  if (c.open) w.TapCard(0);
  GUIManager::TransitionFromTimelineToChapterSelect();
  EXPECT_FLOAT_EQ(w.tl->GetWaitDuration(), c.frames);
  EXPECT_EQ(w.tl->openEvent, nullptr) << "the exit closes the open card";
  // One frame short of the wait the timeline must still be there, and two frames later it must be
  // gone: for 95 frames the checks fall at 94 and 96.
  w.world->RunFrames(static_cast<int>(c.frames) - 1);
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::Timeline);
  w.world->RunFrames(2);
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect);
  EXPECT_TRUE(w.tl->events.empty());
  EXPECT_FALSE(platform::FindInScene(*w.world, "TimelineEvent"));
  EXPECT_EQ(w.State("TimelineBotBar_Image"), "Hidden");
}

INSTANTIATE_TEST_SUITE_P(Holders, TimelineWait,
                         ::testing::Values(WaitCase{4, false, 50}, WaitCase{4, true, 95}, WaitCase{1, false, 20},
                                           WaitCase{0, false, 10}),
                         [](const auto& paramInfo) {
                           // Test names must be unique and may hold only letters and digits here,
                           // so the flag becomes a word: Events4NoneOpen and Events4OneOpen.
                           return "Events" + std::to_string(paramInfo.param.events) + (paramInfo.param.open ? "OneOpen" : "NoneOpen");
                         });

TEST(TimelineGuards, AStoryWithoutAHolderShowsAnEmptyColumnAndStillLeaves) {
  TimelineWorld w;
  ContentLoaderSystem::StoryList()[0].timelineEvents = "";
  GUIManager::TransitionFromChapterSelectToTimeline();
  w.ConfirmPrompts();
  w.world->RunFrames(60);
  EXPECT_TRUE(w.tl->events.empty());
  EXPECT_FALSE(w.tl->timelineEventHolder.has_value());
  EXPECT_EQ(w.world.CountLogsStartingWith("[Timeline] No timeline events for story 0"), 1);
  EXPECT_EQ(w.State("TimelineBotBar_Image"), "Shown");
  w.tl->OpenNeighbour(1);  // nothing to open
  EXPECT_EQ(w.tl->openEvent, nullptr);
  GUIManager::TransitionFromTimelineToChapterSelect();
  // The same wait as for a holder with no events, so leaving does not depend on a holder being
  // loaded.
  EXPECT_FLOAT_EQ(w.tl->GetWaitDuration(), 10);
  w.world->RunFrames(12);
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect);
  EXPECT_EQ(w.State("TimelineBotBar_Image"), "Hidden");
  // The hidden column takes no touches away from chapter select.
  for (const char* name : {"TimelineContent_Panel", "Timeline_Header", "Timeline_Footer"})
    EXPECT_FALSE(w.Get(name).GetComponent<platform::Image>()->raycastTarget) << name;
}

TEST(TimelineGuards, APictureThatDoesNotExistIsLeftOut) {
  TimelineWorld w(2, {"Timeline/Story1/kiel", "Timeline/Story1/no-such-picture"});
  w.Enter(2);
  // No other card is open, so this one opens at once and its pictures can be checked without
  // further frames.
  w.TapCard(1);
  ASSERT_EQ(w.tl->events[1]->images.size(), 1u);
  EXPECT_EQ(w.tl->events[1]->images[0]->GetComponent<platform::Image>()->sprite, "Timeline/Story1/kiel");
}

TEST(TimelineGuards, NoScrollFramesMovesTheCardInPlaceAtOnce) {
  TimelineWorld w;
  // TapCard runs a single frame, so the position check below only holds if the column jumps there
  // without a scroll.
  w.tl->scrollFrames = 0;
  w.Enter(w.StoryEvents());
  w.world->RunFrames(20);
  w.TapCard(3);
  EXPECT_NEAR(w.CardTop(3), w.BarBottom(), 0.5f);
}

TEST(TimelineGuards, ACardReopenedBeforeItsPicturesWentShowsThemOnce) {
  TimelineWorld w;
  w.Enter(w.StoryEvents());
  w.world->RunFrames(20);
  auto* card = w.tl->events[0];
  w.TapCard(0);
  w.tl->CloseCurrentEvent();
  w.world->RunSeconds(1);
  w.TapCard(0);
  w.world->RunFrames(w.tl->closeFrames + 2);
  // Goes past the moment when the first closing was due to remove the pictures. If that removal
  // still ran the card would be empty, and if the old picture had stayed beside the new one there
  // would be two.
  w.world->RunSeconds(TimelineEventController::kDeleteImagesSeconds + 1);
  EXPECT_EQ(card->images.size(), 1u) << "the earlier closing does not take the new pictures";
  EXPECT_EQ(card->imageParent->children().size(), 1u);
}

TEST(TimelineGuards, AWaitCutToNoFramesLeavesTheTimelineAtTheNextFrame) {
  TimelineWorld w(3);
  w.Enter(3);
  GUIManager::TransitionFromTimelineToChapterSelect();
  // The column says how long it takes; a wait it cuts to none (or below) does not hold.
  w.tl->waitDuration = 0;
  w.world->RunFrames(1);
  EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::ChapterSelect);
}

}  // namespace
}  // namespace qor::test
