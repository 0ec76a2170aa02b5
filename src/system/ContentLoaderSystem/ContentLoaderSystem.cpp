#include "system/ContentLoaderSystem/ContentLoaderSystem.h"

#include <memory>

#include "platform/core/World.h"

namespace qor {

namespace {

struct ContentLoaderState {
  ContentLoaderController* controller = nullptr;
  std::weak_ptr<void> alive;
};

ContentLoaderState& State() { return platform::World::Current().Static<ContentLoaderState>(); }

ContentLoaderController& C() {
  ContentLoaderSystem::Instantiate();
  return *State().controller;
}

}  // namespace

void ContentLoaderSystem::Instantiate() {
  if (instance()) return;
  auto& world = platform::World::Current();
  auto& root = world.scene().CreateObject("ContentLoaderSystem");
  root.SetDontDestroyOnLoad();
  auto& controller = root.CreateChild("ContentLoaderController").AddComponent<ContentLoaderController>();
  State().controller = &controller;
  State().alive = controller.AliveToken();
}

bool ContentLoaderSystem::instance() {
  auto& s = State();
  return s.controller && !s.alive.expired();
}

ContentLoaderController* ContentLoaderSystem::Controller() { return &C(); }

void ContentLoaderSystem::LoadStoryAssets() { C().LoadStoryAssets(); }
void ContentLoaderSystem::LoadChapterAssets(int storyID) { C().LoadChapterAssets(storyID); }
void ContentLoaderSystem::LoadMediaAssets(int storyID, int chapterID) { C().LoadMediaAssets(storyID, chapterID); }
void ContentLoaderSystem::UnloadStoryAsset(int index) { C().UnloadStoryAsset(index); }
void ContentLoaderSystem::UnloadAllStoryAssets() { C().UnloadAllStoryAssets(); }
void ContentLoaderSystem::UnloadChapterAsset(int index) { C().UnloadChapterAsset(index); }
void ContentLoaderSystem::UnloadAllChapterAssets() { C().UnloadAllChapterAssets(); }
void ContentLoaderSystem::UnloadMediaAsset(int count) { C().UnloadMediaAsset(count); }
void ContentLoaderSystem::UnloadMediaAssets() { C().UnloadMediaAssets(); }

std::vector<StoryData>& ContentLoaderSystem::StoryList() { return C().stories; }
std::vector<ChapterData>& ContentLoaderSystem::ChapterList() { return C().chapters; }
std::vector<NewMedia>& ContentLoaderSystem::MediaList() { return C().media; }

}  // namespace qor
