#pragma once
// Static facade over the single content loader.
#include <vector>

#include "system/ContentLoaderSystem/ContentLoaderController.h"

namespace qor {

class ContentLoaderSystem {
 public:
  // Creates the loader ("ContentLoaderSystem" with the child "ContentLoaderController") when
  // none exists; every other operation does so first when needed.
  static void Instantiate();
  static bool instance();
  static ContentLoaderController* Controller();

  static void LoadStoryAssets();
  // Folder numbers: story id + 1, chapter id + 1.
  static void LoadChapterAssets(int storyID);
  static void LoadMediaAssets(int storyID, int chapterID);
  static void UnloadStoryAsset(int index);
  static void UnloadAllStoryAssets();
  static void UnloadChapterAsset(int index);
  static void UnloadAllChapterAssets();
  static void UnloadMediaAsset(int count);
  static void UnloadMediaAssets();

  static std::vector<StoryData>& StoryList();
  static std::vector<ChapterData>& ChapterList();
  static std::vector<NewMedia>& MediaList();
};

}  // namespace qor
