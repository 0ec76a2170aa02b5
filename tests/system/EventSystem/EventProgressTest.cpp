/*
 * Checks how story progress held in nested maps (story, chapter, then cue for choices) travels to
 * and from a key-value settings store. Each test fills either the maps or the store, calls one or
 * two operations, and compares both sides through keys built as name;story;chapter, with a cue
 * added for choices. Writing covers whatever the maps hold, while loading looks only at a fixed
 * range, so the two are not symmetrical. The resets must clear memory and store together.
 */
#include <gtest/gtest.h>

#include "support/TestWorld.h"
#include "system/EventSystem/EventProgress.h"

using namespace qor;

namespace {

TEST(EventProgress, SaveWritesEveryEntryUnderItsKey) {
  test::TestWorld w;
  EventProgress p;
  p.lastStartingPoint[1][2] = 42.5f;
  p.lastCueID[1][2] = 7;
  p.choices[1][2][3] = 2;
  p.choices[0][19][25] = 1;  // outside the restorable range, still written
  const int savesBefore = w.settings->saves;
  p.Save(*w.settings);

  EXPECT_FLOAT_EQ(w.settings->GetFloat("lastStartingPoint;1;2", -1), 42.5f);
  EXPECT_EQ(w.settings->GetInt("lastCueID;1;2", -1), 7);
  EXPECT_EQ(w.settings->GetInt("choices;1;2;3", -1), 2);
  EXPECT_EQ(w.settings->GetInt("choices;0;19;25", -1), 1);
  EXPECT_GT(w.settings->saves, savesBefore) << "saving flushes the store";
}

TEST(EventProgress, LoadRestoresOnlyStories0To3Chapters0To19Cues0To19) {
  test::TestWorld w;
  auto& s = *w.settings;
  // Corners of the restorable ranges.
  s.SetFloat("lastStartingPoint;3;19", 12.0f);
  s.SetInt("lastCueID;3;19", 5);
  s.SetInt("choices;3;19;19", 3);
  s.SetInt("lastCueID;0;0", 1);
  // Just outside.
  s.SetInt("lastCueID;4;0", 9);
  s.SetFloat("lastStartingPoint;0;20", 9.0f);
  s.SetInt("choices;0;0;20", 2);
  s.SetInt("choices;0;0;25", 2);

  // A fresh object starts with empty maps, so whatever is found below came from the store.
  EventProgress p;
  p.Load(s);
  EXPECT_FLOAT_EQ(p.lastStartingPoint[3][19], 12.0f);
  EXPECT_EQ(p.lastCueID[3][19], 5);
  EXPECT_EQ(p.choices[3][19][19], 3);
  EXPECT_EQ(p.lastCueID[0][0], 1);
  // Absence is tested with count() because indexing a map with [] would insert the missing entry.
  EXPECT_EQ(p.lastCueID.count(4), 0u);
  EXPECT_EQ(p.lastStartingPoint[0].count(20), 0u);
  EXPECT_EQ(p.choices[0][0].count(20), 0u);
  EXPECT_EQ(p.choices[0][0].count(25), 0u);
}

TEST(EventProgress, AChoiceAtCue25IsWrittenButNotRestoredAfterARestart) {
  test::TestWorld w;
  {
    EventProgress before;
    before.choices[0][1][25] = 2;
    before.choices[0][1][4] = 1;
    before.Save(*w.settings);
  }
  // A second object stands in for the restarted program; only the store links it to the first.
  EventProgress after;
  after.Load(*w.settings);
  EXPECT_EQ(after.choices[0][1].count(25), 0u);
  EXPECT_EQ(after.choices[0][1][4], 1);
}

TEST(EventProgress, ResetChapterForgetsOnlyThatChapter) {
  test::TestWorld w;
  EventProgress p;
  p.lastStartingPoint[0][1] = 30;
  p.lastCueID[0][1] = 4;
  p.choices[0][1][2] = 3;
  p.lastCueID[0][2] = 6;
  p.choices[0][2][1] = 1;
  p.Save(*w.settings);

  p.ResetChapter(*w.settings, 0, 1);
  EXPECT_FALSE(w.settings->HasKey("lastStartingPoint;0;1"));
  EXPECT_FALSE(w.settings->HasKey("lastCueID;0;1"));
  EXPECT_FALSE(w.settings->HasKey("choices;0;1;2"));
  // Indexing inserts a zero for a missing entry, so this holds whether the reset erased the entry
  // or zeroed it.
  EXPECT_EQ(p.lastCueID[0][1], 0);
  EXPECT_FLOAT_EQ(p.lastStartingPoint[0][1], 0);
  EXPECT_TRUE(p.choices[0][1].empty());
  // The other chapter keeps everything.
  EXPECT_EQ(w.settings->GetInt("lastCueID;0;2", -1), 6);
  EXPECT_EQ(w.settings->GetInt("choices;0;2;1", -1), 1);
  EXPECT_EQ(p.lastCueID[0][2], 6);

  // A story without entries gains none.
  p.ResetChapter(*w.settings, 2, 0);
  // Only count() can prove this, since reading lastCueID[2] would itself create the story.
  EXPECT_EQ(p.lastCueID.count(2), 0u);
}

TEST(EventProgress, ResetAllClearsKeysAndMaps) {
  test::TestWorld w;
  EventProgress p;
  p.lastStartingPoint[3][19] = 1;
  p.lastCueID[1][0] = 2;
  p.choices[2][5][19] = 3;
  p.Save(*w.settings);
  p.ResetAll(*w.settings);
  EXPECT_TRUE(p.lastStartingPoint.empty());
  EXPECT_TRUE(p.lastCueID.empty());
  EXPECT_TRUE(p.choices.empty());
  EXPECT_FALSE(w.settings->HasKey("lastStartingPoint;3;19"));
  EXPECT_FALSE(w.settings->HasKey("lastCueID;1;0"));
  EXPECT_FALSE(w.settings->HasKey("choices;2;5;19"));
}

}  // namespace
