// A still screen builds its draw list, and its animators step, without touching the heap:
// the global allocation functions count the calls made on this thread while they run.
#include <gtest/gtest.h>

#include "platform/ui/Animator.h"
#include "platform/ui/Text.h"
#include "support/CountingAllocator.h"
#include "view/ViewFixture.h"

namespace qor::test {
namespace {

TEST(DrawListAllocation, TheAuthoredScreensBuildAndAnimateWithoutAllocatingOnceWarm) {
  TestWorld world;
  std::string error;
  auto lib = platform::ViewLibrary::Load(std::string(QOR_TEST_CONTENT) + "/Screens/Screens.json", error);
  ASSERT_TRUE(lib) << error;
  ASSERT_TRUE(lib->BuildCanvases(*world, error)) << error;
  // Show every element of every screen at once: the busiest draw list there can be.
  std::vector<platform::Animator*> animators;
  world->scene().ForEachObject([&](platform::GameObject& o) {
    if (auto* a = o.GetComponent<platform::Animator>()) animators.push_back(a);
  });
  for (auto* a : animators) a->Play(a->controller->states.back().name);
  auto& parent = *platform::FindInScene(*world, "StoryCardParent");
  for (int i = 0; i < 2; ++i) lib->Instantiate("StoryCard", parent);
  auto& view = world->Static<platform::View>();
  view.SetWindow(540, 960);
  view.Build();
  view.Build();
  ASSERT_GT(view.drawList().size(), 80u);
  EXPECT_EQ(CountAllocations([&] { view.Build(); }), 0);
  for (auto* a : animators) a->Tick(1.0f / 30);
  EXPECT_EQ(CountAllocations([&] {
              for (auto* a : animators) a->Tick(1.0f / 30);
            }),
            0);
  // A changed text lays out again, and that may allocate; the next still frame does not.
  platform::FindInScene(*world, "ChapterSelect_Title")->GetComponent<platform::Text>()->text = "Et nyt kapitel";
  view.Build();
  EXPECT_EQ(CountAllocations([&] { view.Build(); }), 0);
}

}  // namespace
}  // namespace qor::test
