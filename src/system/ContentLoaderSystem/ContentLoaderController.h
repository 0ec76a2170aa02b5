#pragma once
// Holds the three live content lists: the story catalogue, the chapters of one story and the
// media of one chapter, each read from the asset store in a fixed order.
#include <vector>

#include "platform/scene/Component.h"
#include "system/ContentCreation/ChapterData.h"
#include "system/ContentCreation/NewMedia.h"
#include "system/ContentCreation/StoryData.h"

namespace qor {

class ContentLoaderController : public platform::Component {
 public:
  std::vector<StoryData> stories;
  std::vector<ChapterData> chapters;
  std::vector<NewMedia> media;

  // Folders of the asset store; story and chapter folders are numbered from 1.
  static constexpr const char* kStoryFolder = "Stories/StoryData";
  static std::string ChapterFolder(int storyNumber);
  static std::string MediaFolder(int storyNumber, int chapterNumber);

  void LoadStoryAssets();
  void LoadChapterAssets(int storyID);
  void LoadMediaAssets(int storyID, int chapterID);
  void UnloadStoryAsset(int index);
  void UnloadAllStoryAssets();
  void UnloadChapterAsset(int index);
  void UnloadAllChapterAssets();
  void UnloadMediaAsset(int count);
  void UnloadMediaAssets();

 private:
  void ReleaseUnreferencedAssets();
};

}  // namespace qor
