// The timeline holders of the published stories: their events lie in the story's years in
// date order, each has a title, a text short enough for its card and one or two pictures
// that exist as authored SVG and as rendered sprite; a holder that is not well formed is
// refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/assets/AssetStore.h"
#include "support/TestWorld.h"
#include "system/ContentCreation/StoryData.h"
#include "system/ContentCreation/TimelineEventHolder.h"

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// A pupil's date ("2. september 1807", "1.-2. oktober 1943", "Oktober 1807") as
// year * 10000 + month * 100 + day (day 0 for a whole month); -1 when it is none of these.
int DateKey(const std::string& date) {
  static const std::map<std::string, int> months{{"januar", 1}, {"februar", 2}, {"marts", 3},    {"april", 4},
                                                 {"maj", 5},    {"juni", 6},    {"juli", 7},     {"august", 8},
                                                 {"september", 9}, {"oktober", 10}, {"november", 11}, {"december", 12}};
  std::istringstream in(date);
  std::string first, month, year, rest;
  in >> first >> month;
  // With only two words this read fails and the words move one place on. "Oktober 1807" gives
  // first "Oktober" and month "1807", which become month "Oktober" and year "1807" with no day.
  if (!(in >> year)) {
    year = month;
    month = first;
    first.clear();
  }
  // A fourth word makes the date invalid. After a failed read of the year the stream stays failed,
  // so two-word dates pass this line.
  if (in >> rest) return -1;
  // Only the first letter is lowered, so "Oktober" matches and "OKTOBER" does not. The cast to
  // unsigned char is needed because tolower is undefined for negative values.
  if (!month.empty()) month[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(month[0])));
  auto m = months.find(month);
  // A lone "1943" ends up here as the month, is not in the table and gives -1.
  if (m == months.end() || year.size() != 4) return -1;
  int day = 0;
  if (!first.empty()) {
    // atoi stops at the first character that is no digit, so "1.-2." counts as day 1. The last
    // character must be a full stop, which refuses "2" but accepts "2." and "1.-2.".
    day = std::atoi(first.c_str());
    if (day < 1 || day > 31 || first.back() != '.') return -1;
  }
  // For 2 September 1807 this is 18070000 + 900 + 2 = 18070902. Keys built this way compare as
  // numbers in date order.
  return std::atoi(year.c_str()) * 10000 + m->second * 100 + day;
}

TEST(TimelineContent, DatesAreReadAsThePupilWritesThem) {
  EXPECT_EQ(DateKey("2. september 1807"), 18070902);
  EXPECT_EQ(DateKey("1.-2. oktober 1943"), 19431001);
  EXPECT_EQ(DateKey("Oktober 1807"), 18071000);
  EXPECT_EQ(DateKey("september 1807"), 18070900);
  EXPECT_EQ(DateKey("32. maj 1943"), -1);
  EXPECT_EQ(DateKey("2 maj 1943"), -1);
  EXPECT_EQ(DateKey("2. mai 1943"), -1);
  EXPECT_EQ(DateKey("1943"), -1);
}

// Both years belong to the range.
struct StoryYears {
  const char* story;
  int from, to;
};

class TimelineHolders : public ::testing::TestWithParam<StoryYears> {};

// Follows the same path as the data: the story asset names its holder, and the holder is loaded by
// that name. The checks that later lines depend on are ASSERTs; the rest are EXPECTs, so one run
// reports the faults of several events.
TEST_P(TimelineHolders, EveryEventIsDatedInTheStorysYearsInOrderWithTextAndPictures) {
  const auto c = GetParam();
  TestWorld w;
  platform::AssetStore assets({QOR_TEST_CONTENT}, &w->log());
  const auto story = assets.Load<StoryData>(std::string("Stories/StoryData/") + c.story);
  ASSERT_TRUE(story);
  const auto holder = assets.Load<TimelineEventHolder>(story->timelineEvents);
  ASSERT_TRUE(holder) << story->timelineEvents;
  EXPECT_GE(holder->events.size(), 8u);
  EXPECT_LE(holder->events.size(), 12u);
  // Zero lies below any valid key, so the first event passes the order check.
  int previous = 0;
  for (const auto& e : holder->events) {
    SCOPED_TRACE(e.date + " " + e.title);
    const int key = DateKey(e.date);
    ASSERT_GT(key, 0) << "a date as '2. september 1807' or 'Oktober 1807'";
    EXPECT_GE(key / 10000, c.from);
    EXPECT_LE(key / 10000, c.to);
    // A whole month ("Oktober 1943") may follow days of that month.
    EXPECT_GE(key, key % 100 == 0 ? previous / 100 * 100 : previous) << "in date order";
    // After a whole month the bar stands at day 0. With 19431005 followed by "Oktober 1943", the
    // second key 19431000 meets the lowered bar 19431000 and passes, and any day of October may
    // follow it.
    previous = key;
    EXPECT_FALSE(e.title.empty());
    // size() counts bytes, so æ, ø and å take two each in UTF-8 and the limit is slightly stricter
    // for Danish titles. The same holds for the text limits below.
    EXPECT_LE(e.title.size(), 40u) << "three lines of the card at most";
    EXPECT_GE(e.eventText.size(), 120u);
    EXPECT_LE(e.eventText.size(), 400u) << "the open card holds about nine lines";
    EXPECT_GE(e.imagePaths.size(), 1u);
    EXPECT_LE(e.imagePaths.size(), 2u);
    for (const auto& path : e.imagePaths) {
      EXPECT_TRUE(platform::AssetStore::IsSafePath(path)) << path;
      // One path serves both folders: the drawing is the path with .svg under Sprites, and the
      // sprite is the same path with .png in the rendered folder.
      EXPECT_TRUE(fs::is_regular_file(fs::path(QOR_TEST_CONTENT) / "Sprites" / (path + ".svg"))) << path;
      EXPECT_TRUE(fs::is_regular_file(fs::path(QOR_CONTENT_SPRITES) / (path + ".png"))) << path;
    }
  }
}

// The story's name becomes the suffix of the test name, so a failure shows which story it belongs
// to.
INSTANTIATE_TEST_SUITE_P(Stories, TimelineHolders,
                         ::testing::Values(StoryYears{"Story1", 1801, 1814}, StoryYears{"Story2", 1940, 1945}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.story); });

TEST(TimelineContent, AHolderThatIsNotWellFormedIsRefusedWithItsReason) {
  TestWorld w;
  const fs::path dir = MakeTempFolder("holders");
  // The first event is an object and the second is the number 7, so the reason must point at
  // events[1], counted from 0.
  std::ofstream(dir / "Bad.json") << R"({"kind": "TimelineEventHolder", "events": [{"date": "1. maj 1943"}, 7]})";
  // Here events is itself an object and not a list, which must refuse the whole holder.
  std::ofstream(dir / "NotAList.json") << R"({"kind": "TimelineEventHolder", "events": {"date": "x"}})";
  // This event has no eventText and still loads, so a missing text alone does not refuse a holder.
  std::ofstream(dir / "Good.json")
      << R"({"kind": "TimelineEventHolder", "events": [{"date": "1. maj 1943", "title": "T", "imagePaths": ["a", "b"]}]})";
  std::vector<platform::LogMessage> logs;
  // Subscribed before the first load, so the reasons for both refusals are collected in logs.
  auto sub = w->log().Subscribe([&](const void*, const platform::LogMessage& m) { logs.push_back(m); });
  platform::AssetStore assets({dir}, &w->log());
  EXPECT_FALSE(assets.Load<TimelineEventHolder>("Bad"));
  EXPECT_FALSE(assets.Load<TimelineEventHolder>("NotAList"));
  const auto good = assets.Load<TimelineEventHolder>("Good");
  ASSERT_TRUE(good);
  ASSERT_EQ(good->events.size(), 1u);
  EXPECT_EQ(good->events[0].imagePaths, (std::vector<std::string>{"a", "b"}));
  bool named = false;
  // One matching message is enough; the other messages may say anything.
  for (auto& m : logs) named = named || m.text.find("events[1]: expected an object") != std::string::npos;
  EXPECT_TRUE(named);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qor::test
