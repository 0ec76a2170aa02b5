// The model stage of the story cards: the chapter's model placed and drawn into the story's
// texture, replaced on a chapter step, turning while the app has focus, the chapter card that
// follows a story step when the card's arrival animation has played, and a missing model.
#include <gtest/gtest.h>

#include <string>

#include "platform/stage/Stage.h"
#include "support/ScreenWorld.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/GUI/LowPolySystem.h"
#include "system/GUI/StoryCard.h"

namespace qor::test {
namespace {

using platform::Bitmap;

// Pixels of the texture whose alpha is not 0.
int Covered(const Bitmap& b) {
  int n = 0;
  for (std::size_t i = 3; i < b.rgba.size(); i += 4) n += b.rgba[i] != 0;
  return n;
}

const Bitmap* Texture(ScreenWorld& w, const std::string& name) { return w.world->Static<platform::SpriteStore>().Get(name); }

std::string PlacedPath(LowPolySystem& s) { return s.lowpolymodels.size() == 1 ? s.lowpolymodels[0]->name() : "?"; }

void ToChapterSelect(ScreenWorld& w) {
  w.Settle();
  GUIManager::TransitionMainMenuToChapterSelect();
  w.Settle();
  ASSERT_EQ(w.gui->currentGUIState, GUIState::ChapterSelect);
}

TEST(LowPolySystem, ChapterSelectDrawsTheFocusedChaptersModelIntoTheStorysTextureByItsPlacement) {
  ScreenWorld w;
  ToChapterSelect(w);
  auto* s = LowPolySystem::Instance();
  ASSERT_TRUE(s);
  const ChapterData& chapter = ContentLoaderSystem::ChapterList().at(0);
  EXPECT_EQ(PlacedPath(*s), chapter.lowPolyData.modelPath);
  EXPECT_EQ(s->lowpolymodels[0]->parent(), &s->gameObject());
  EXPECT_EQ(s->lowpolymodels[0]->GetComponent<platform::Transform3D>()->localPosition, (platform::Vec3{0, 0, 0}));
  EXPECT_FLOAT_EQ(s->camera->localPosition.y, chapter.lowPolyData.yPosition);
  auto* cam = s->camera->gameObject().GetComponent<platform::StageCamera>();
  EXPECT_FLOAT_EQ(cam->fieldOfView, chapter.lowPolyData.CameraFOV);
  EXPECT_EQ(cam->background, (platform::Color{0, 0, 0, 0}));
  // The front card shows the texture its story names, and the texture holds the model.
  StoryCard* card = w.gui->storyCardButtons.front();
  const std::string& name = ContentLoaderSystem::StoryList()[0].texture;
  ASSERT_FALSE(name.empty());
  auto* raw = card->lowPolyModel->GetComponent<platform::RawImage>();
  EXPECT_EQ(raw->texture, name);
  EXPECT_EQ(raw->color.r, 1);  // shown in the model's own colours
  EXPECT_EQ(raw->color.g, 1);
  EXPECT_EQ(raw->color.b, 1);
  EXPECT_FALSE(platform::FindByName(*card->lowPolyModel, "StoryCard_Emblem")->activeSelf());
  const Bitmap* b = Texture(w, name);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, s->textureWidth);
  EXPECT_EQ(b->height, s->textureHeight);
  const int covered = Covered(*b);
  EXPECT_GT(covered, b->width * b->height / 20);
  EXPECT_LT(covered, b->width * b->height / 2);
  // The picture changes from frame to frame as the model turns.
  const std::vector<std::uint8_t> before = b->rgba;
  const std::uint32_t version = b->version;
  w.world->RunFrames(5);
  EXPECT_GT(b->version, version);
  EXPECT_NE(b->rgba, before);
}

TEST(LowPolySystem, AChapterStepPlacesTheNextChaptersModelInsteadOfTheLastOne) {
  ScreenWorld w;
  ToChapterSelect(w);
  auto* s = LowPolySystem::Instance();
  platform::GameObject* first = s->lowpolymodels.at(0);
  GUIManager::SwipeLeft();
  w.Settle();
  ASSERT_EQ(w.gui->chapterInFocusID, 1);
  EXPECT_EQ(PlacedPath(*s), ContentLoaderSystem::ChapterList().at(1).lowPolyData.modelPath);
  EXPECT_NE(s->lowpolymodels[0], first);
  EXPECT_EQ(s->gameObject().children().size(), 1u);  // the first model is gone from the stage
  // The model the stage let go of is released with the other unused assets.
  auto* assets = w.world->services().Find<platform::AssetStore>();
  EXPECT_EQ(assets->loadedModelCount(), 1u);
}

TEST(LowPolySystem, TheTurntableTurnsBySpeedTimesTheFrameTimeOnlyWhileTheAppHasFocus) {
  ScreenWorld w;
  ToChapterSelect(w);
  auto& stage = LowPolySystem::Instance()->gameObject();
  auto* turntable = stage.GetComponent<TurntableAnimation>();
  auto* xf = stage.GetComponent<platform::Transform3D>();
  ASSERT_TRUE(turntable && xf);
  turntable->speed = 90;
  xf->localRotation = {};
  w.world->RunFrames(30, 30);  // one second
  // Turned 90 degrees about the up axis: +z now points along +x.
  EXPECT_NEAR(xf->localRotation.m[0][2], 1, 1e-3);
  EXPECT_NEAR(xf->localRotation.m[1][1], 1, 1e-6);
  w.world->SetFocus(false);
  const platform::Mat3 held = xf->localRotation;
  w.world->RunFrames(10);
  EXPECT_NEAR(xf->localRotation.m[0][2], held.m[0][2], 1e-6);
  EXPECT_NEAR(xf->localRotation.m[0][0], held.m[0][0], 1e-6);
  w.world->SetFocus(true);
  w.world->RunFrames(10);
  EXPECT_GT(std::abs(xf->localRotation.m[0][0] - held.m[0][0]), 0.1);
}

TEST(LowPolySystem, AfterAStoryStepTheChapterCardFollowsWhenTheArrivingCardHasPlayedItsAnimation) {
  ScreenWorld w;
  w.Settle();
  auto* s = LowPolySystem::Instance();
  // To the second story: once the step is over the stage shows its chapter, in its texture.
  GUIManager::SwipeLeft();
  w.Settle(3);  // the step itself waits out the swipe lock
  ASSERT_EQ(w.gui->storyCardButtons.front()->storyID, 1);
  EXPECT_EQ(w.gui->storyCardButtons.front()->GetLowPolyAnimationEvents()->expected(), LowPolyAnimationEvents::Event::None);
  EXPECT_EQ(s->renderTexture, ContentLoaderSystem::StoryList()[1].texture);
  EXPECT_EQ(PlacedPath(*s), ContentLoaderSystem::ChapterList().at(0).lowPolyData.modelPath);
  EXPECT_NE(PlacedPath(*s).find("Story2"), std::string::npos);
  EXPECT_GT(Covered(*Texture(w, s->renderTexture)), 1000);
  // Back to the first story: its card arrives at once, and only when its arrival animation
  // has played does the chapter card (and the stage) follow.
  w.Settle();
  GUIManager::SwipeRight();
  StoryCard* front = w.gui->storyCardButtons.front();
  ASSERT_EQ(front->storyID, 0);
  auto* events = front->GetLowPolyAnimationEvents();
  auto* animator = front->lowPolyModel->GetComponent<platform::Animator>();
  ASSERT_TRUE(events && animator);
  EXPECT_EQ(events->expected(), LowPolyAnimationEvents::Event::SwipeFrom3to0);
  w.world->RunFrames(2);
  EXPECT_EQ(animator->CurrentStateName(), events->arrivalState);
  EXPECT_EQ(s->renderTexture, ContentLoaderSystem::StoryList()[1].texture);
  w.world->RunSeconds(animator->CurrentStateLength() + 0.1);
  EXPECT_EQ(events->expected(), LowPolyAnimationEvents::Event::None);
  EXPECT_EQ(s->renderTexture, ContentLoaderSystem::StoryList()[0].texture);
  EXPECT_NE(PlacedPath(*s).find("Story1"), std::string::npos);
}

TEST(LowPolySystem, AChapterWithoutItsModelLeavesTheCardClearWithAWarning) {
  ScreenWorld w;
  ToChapterSelect(w);
  auto* s = LowPolySystem::Instance();
  LowPolyData data;
  data.modelPath = "Models/Story1/NoSuchChapter";
  data.yPosition = 3;
  data.CameraFOV = 50;
  LowPolySystem::AddModelToScene(data, ContentLoaderSystem::StoryList()[0]);
  EXPECT_TRUE(w.world.Logged("[LowPoly] No model at Models/Story1/NoSuchChapter"));
  EXPECT_TRUE(s->lowpolymodels.empty());
  EXPECT_FLOAT_EQ(s->camera->localPosition.y, 3);
  w.world->RunFrames(2);
  EXPECT_EQ(Covered(*Texture(w, s->renderTexture)), 0);
}

TEST(LowPolySystem, TheStageIsDrawnAgainOnlyAfterARendererHasLookedItsPictureUp) {
  ScreenWorld w;
  ToChapterSelect(w);
  auto& store = w.world->Static<platform::SpriteStore>();
  const std::string name = LowPolySystem::Instance()->renderTexture;
  const Bitmap* b = store.Get(name);
  ASSERT_TRUE(b);
  w.world->RunFrames(1);  // drawn for the look-up above
  const std::uint32_t version = b->version;
  w.world->RunFrames(10);  // nothing shows it: not drawn again
  EXPECT_EQ(b->version, version);
  store.Get(name);  // as a renderer does every frame it shows the card
  w.world->RunFrames(1);
  EXPECT_EQ(b->version, version + 1);
}

TEST(LowPolySystem, OffTheMenuScreensTheStageIsNotDrawn) {
  ScreenWorld w;
  ToChapterSelect(w);
  const Bitmap* b = Texture(w, LowPolySystem::Instance()->renderTexture);
  const std::uint32_t version = b->version;
  w.gui->currentGUIState = GUIState::Playmode;
  w.world->RunFrames(5);
  EXPECT_EQ(b->version, version);
  w.gui->currentGUIState = GUIState::ChapterSelect;
  w.world->RunFrames(1);
  EXPECT_EQ(b->version, version + 1);
}

}  // namespace
}  // namespace qor::test
