// Every chapter's model: it loads, it is low-poly, and seen by the card camera at its
// placement it fills a fair part of the card from every side without being cut off.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/assets/AssetStore.h"
#include "platform/ui/Sprites.h"
#include "support/TestWorld.h"
#include "system/ContentCreation/ChapterData.h"
#include "system/ContentCreation/StoryData.h"
#include "system/GUI/LowPolySystem.h"

namespace qor::test {
namespace {

// Walks every story's chapters through one shared stage: each model is loaded, checked for size,
// placed on the stage and rendered at eight turns, and the picture found under the story's texture
// name is then measured pixel by pixel. Asset messages gathered along the way are judged once, at
// the end.
TEST(ChapterModels, EveryChapterModelLoadsAndFitsTheCardFromEverySide) {
  TestWorld world;
  auto& assets = world->services().Set<platform::AssetStore>(std::make_unique<platform::AssetStore>(
      std::vector<std::filesystem::path>{QOR_TEST_CONTENT}, &world->log()));
  LowPolySystem& stage = LowPolySystem::CreateInScene(*world);
  auto* turn = stage.gameObject().GetComponent<platform::Transform3D>();
  int chapters = 0;
  for (const StoryData& story : assets.LoadAll<StoryData>("Stories/StoryData")) {
    // The folder follows from the story's cue number: cueID 2 gives
    // Stories/Story2/ChapterData/Chapters.
    const std::string folder = "Stories/Story" + std::to_string(story.cueID) + "/ChapterData/Chapters";
    for (const ChapterData& chapter : assets.LoadAll<ChapterData>(folder)) {
      SCOPED_TRACE(chapter.lowPolyData.modelPath);
      ++chapters;
      ASSERT_FALSE(story.texture.empty());
      auto mesh = assets.LoadModel(chapter.lowPolyData.modelPath);
      ASSERT_TRUE(mesh);
      EXPECT_GE(mesh->triangles.size(), 150u);
      EXPECT_LE(mesh->triangles.size(), 1000u);
      stage._AddModelToScene(chapter.lowPolyData, story);
      // The stage is reused for every chapter, so adding a model must replace the previous one;
      // two models together would falsify the coverage and edge counts.
      ASSERT_EQ(stage.lowpolymodels.size(), 1u);
      for (int step = 0; step < 8; ++step) {
        // Turns the stage's own transform, from 0 to 315 degrees in steps of 45.
        turn->localRotation = platform::Mat3::AboutY(45.0f * static_cast<float>(step));
        EXPECT_GT(stage.RenderNow(), 0);
        const platform::Bitmap* b = world->Static<platform::SpriteStore>().Get(story.texture);
        ASSERT_TRUE(b);
        int covered = 0, edge = 0;
        for (int y = 0; y < b->height; ++y)
          for (int x = 0; x < b->width; ++x) {
            // Four bytes a pixel, alpha last: in a 256 wide bitmap, x 2, y 1 reads byte (256 + 2)
            // * 4 + 3 = 1035. Any alpha above zero counts as covered.
            const bool on = b->rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(b->width) + static_cast<std::size_t>(x)) * 4 + 3] != 0;
            covered += on;
            edge += on && (x == 0 || y == 0 || x == b->width - 1 || y == b->height - 1);
          }
        EXPECT_EQ(edge, 0) << "cut off at the card's edge, turned " << 45 * step;
        EXPECT_GT(covered, b->width * b->height / 20) << "turned " << 45 * step;
      }
    }
  }
  // Without this count, an empty story or chapter list would pass with nothing checked.
  EXPECT_GE(chapters, 5);
  for (const auto& m : world.logs) EXPECT_EQ(m.text.find("[Assets]"), std::string::npos) << m.text;
}

}  // namespace
}  // namespace qor::test
