// A content record file of any bytes, read as the content loader reads a folder of records:
// through the asset store, as each record kind. A malformed record is skipped with a warning;
// nothing else may happen (no crash, no undefined behaviour, no exception out of the store).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/assets/AssetStore.h"
#include "platform/core/Log.h"
#include "system/ChallengeSystem/Feedback/FeedbackLibrary.h"
#include "system/ContentCreation/ChapterData.h"
#include "system/ContentCreation/NewMedia.h"
#include "system/ContentCreation/StoryData.h"
#include "system/ContentCreation/TimelineEventHolder.h"
#include "system/ContentCreation/TimelineMedia.h"
#include "system/GUI/GUISoundHolder.h"
#include "system/QuizSystem/QuizBuiltInQuestions.h"

namespace {

template <class... T>
std::size_t LoadAs(const qor::platform::AssetStore& store) {
  return (store.LoadAll<T>("Records").size() + ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qor;
  static const auto root = [] {
    auto r = fuzz::ScratchFolder() / "content";
    std::filesystem::create_directories(r / "Records");
    return r;
  }();
  fuzz::WriteFile(root / "Records" / "Record.json", fuzz::Bytes(data, size));
  platform::Log log;
  const platform::AssetStore store({root}, &log);
  const std::size_t loaded =
      LoadAs<StoryData, ChapterData, NewMedia, TimelineMedia, TimelineEventHolder, FeedbackLibrary, GUISoundHolder,
             QuizContentSet>(store);
  fuzz::Check(loaded <= 1, "a record is of one kind at most");
  return 0;
}
