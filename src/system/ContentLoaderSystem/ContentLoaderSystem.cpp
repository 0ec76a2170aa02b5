/*
 * Forwards static calls to one ContentLoaderController in the scene. Loads, unloads and list
 * access go through C(), which creates the controller when none is registered, so callers need no
 * setup call. The content lists live in that controller.
 */
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"

#include "platform/core/World.h"
#include "platform/scene/SingleInstance.h"

namespace qor {

namespace {

using Single = platform::SingleInstance<ContentLoaderController>;

ContentLoaderController& C() {
  ContentLoaderSystem::Instantiate();
  return *Single::Get();
}

}  // namespace

void ContentLoaderSystem::Instantiate() {
  // Keeps repeated calls from building a second root object.
  if (instance()) return;
  auto& world = platform::World::Current();
  auto& root = world.scene().CreateObject("ContentLoaderSystem");
  root.SetDontDestroyOnLoad();
  // Registering comes last and is what makes Get() return the controller, on which C() relies when
  // it dereferences the pointer.
  Single::Register(&root.CreateChild("ContentLoaderController").AddComponent<ContentLoaderController>());
}

// Only looks and creates nothing, so a caller can test for the loader without bringing it into
// being.
bool ContentLoaderSystem::instance() { return Single::Get() != nullptr; }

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

// These are references to the live lists: a later load or unload changes the same vector, so
// references to its elements must not be kept across one.
std::vector<StoryData>& ContentLoaderSystem::StoryList() { return C().stories; }
std::vector<ChapterData>& ContentLoaderSystem::ChapterList() { return C().chapters; }
std::vector<NewMedia>& ContentLoaderSystem::MediaList() { return C().media; }

}  // namespace qor
