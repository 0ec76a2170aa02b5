#include "system/ContentLoaderSystem/ContentLoaderController.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/assets/AssetStore.h"
#include "platform/core/World.h"

namespace qor {

namespace {

platform::AssetStore* Store(platform::World& world) {
  auto* store = world.services().Find<platform::AssetStore>();
  if (!store) world.log().Error("ContentLoader: no asset store; the content lists stay empty.");
  return store;
}

// Content plays in the order of its cue ids; equal ids keep the asset store's order.
template <class T>
void SortByCue(std::vector<T>& list) {
  std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return a.cueID < b.cueID; });
}

}  // namespace

std::string ContentLoaderController::ChapterFolder(int storyNumber) {
  return "Stories/Story" + std::to_string(storyNumber) + "/ChapterData/Chapters";
}

std::string ContentLoaderController::MediaFolder(int storyNumber, int chapterNumber) {
  return "Stories/Story" + std::to_string(storyNumber) + "/ChapterData/Chapter" + std::to_string(chapterNumber) +
         "/Media";
}

void ContentLoaderController::ReleaseUnreferencedAssets() {
  if (auto* store = world().services().Find<platform::AssetStore>()) store->ReleaseUnreferenced();
}

void ContentLoaderController::LoadStoryAssets() {
  stories.clear();
  ReleaseUnreferencedAssets();
  if (auto* store = Store(world())) stories = store->LoadAll<StoryData>(kStoryFolder);
  SortByCue(stories);
  // The third and fourth stories of the ordered catalogue are drafts and are dropped; with
  // fewer stories there is nothing to drop at that position.
  for (int i = 0; i < 2; ++i)
    if (stories.size() > 2) stories.erase(stories.begin() + 2);
}

void ContentLoaderController::LoadChapterAssets(int storyID) {
  chapters.clear();
  ReleaseUnreferencedAssets();
  if (auto* store = Store(world())) chapters = store->LoadAll<ChapterData>(ChapterFolder(storyID));
  SortByCue(chapters);
}

void ContentLoaderController::LoadMediaAssets(int storyID, int chapterID) {
  media.clear();
  ReleaseUnreferencedAssets();
  if (auto* store = Store(world())) media = store->LoadAll<NewMedia>(MediaFolder(storyID, chapterID));
  SortByCue(media);
}

void ContentLoaderController::UnloadStoryAsset(int index) {
  if (index >= 0 && index < static_cast<int>(stories.size())) stories.erase(stories.begin() + index);
  ReleaseUnreferencedAssets();
}

void ContentLoaderController::UnloadAllStoryAssets() {
  stories.clear();
  ReleaseUnreferencedAssets();
}

void ContentLoaderController::UnloadChapterAsset(int index) {
  // Asset names are unique within a folder, so the first occurrence of the chapter at
  // `index` is the one at `index`.
  if (index >= 0 && index < static_cast<int>(chapters.size())) chapters.erase(chapters.begin() + index);
  ReleaseUnreferencedAssets();
}

void ContentLoaderController::UnloadAllChapterAssets() {
  chapters.clear();
  ReleaseUnreferencedAssets();
}

void ContentLoaderController::UnloadMediaAsset(int count) {
  const auto n = std::clamp<long>(count, 0, static_cast<long>(media.size()));
  media.erase(media.begin(), media.begin() + n);
  ReleaseUnreferencedAssets();
}

void ContentLoaderController::UnloadMediaAssets() {
  media.clear();
  ReleaseUnreferencedAssets();
}

}  // namespace qor
