// `qor-sim --list-content` against the shipped content.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/SimProcess.h"
#include "support/TestWorld.h"

namespace fs = std::filesystem;
using qor::test::SimBinary;

TEST(ListContent, PrintsTheCatalogueAsTheAppLoadsIt) {
  const fs::path sim = SimBinary();
  if (!fs::exists(sim)) GTEST_SKIP() << "qor-sim is not built at " << sim;
  const fs::path data = qor::test::MakeTempFolder("list-content");
  std::string out;
  // The folder is removed before the exit code is asserted, since a failing ASSERT leaves the test
  // at once and would leave the folder behind.
  const int rc = qor::test::RunSim("--list-content --data " + data.string(), out);
  fs::remove_all(data);
  ASSERT_EQ(rc, 0) << out;

  // The two published stories in catalogue order, the drafts dropped.
  const auto s1 = out.find("Story 0: 1807 – Bomberne over København");
  const auto s2 = out.find("Story 1: 1943 – Flugten over Øresund");
  // Both positions are asserted before they are compared: npos is the largest size_t, so a missing
  // second story would otherwise pass as coming after the first.
  ASSERT_NE(s1, std::string::npos) << out;
  ASSERT_NE(s2, std::string::npos) << out;
  EXPECT_LT(s1, s2);
  EXPECT_NE(out.find("2 stories in the catalogue"), std::string::npos);
  EXPECT_EQ(out.find("kladde"), std::string::npos);
  EXPECT_EQ(out.find("Story 2:"), std::string::npos);

  // Chapters with titles and lengths (m:ss), under their story.
  auto chapterAt = [&](const std::string& title) -> size_t {
    std::smatch m;
    // The leading line break ties the match to the start of a line, and the length must look like
    // "(4:05)". The title goes into the pattern unescaped, so a title with characters special to a
    // regex would need escaping first.
    if (!std::regex_search(out, m, std::regex("\n  Chapter \\d+: " + title + " \\(\\d+:\\d\\d\\) "))) return std::string::npos;
    return static_cast<size_t>(m.position(0));
  };
  for (const char* title : {"Skibene i Sundet", "Ilden over byen", "Flåden sejler bort"}) {
    const auto at = chapterAt(title);
    EXPECT_TRUE(at != std::string::npos && at > s1 && at < s2) << title;
  }
  for (const char* title : {"Advarslen", "Over Øresund"}) {
    // Story 1 is the last one listed, so its chapters need only a lower bound.
    const auto at = chapterAt(title);
    EXPECT_TRUE(at != std::string::npos && at > s2) << title;
  }
  // Media by cue and type, alternatives in their load order.
  const auto ch1 = out.find("  Chapter 0: Skibene i Sundet");
  // The searches start at the heading of chapter 0, so the same label printed earlier can't be
  // matched. If the heading is missing, they return npos and the asserts below fail.
  const auto p0 = out.find("    P0 Part P00", ch1);
  const auto a = out.find("    P3 Part P03_A (alternative: challenge won, answer A)", ch1);
  const auto b = out.find("    P3 Part P03_B (alternative: challenge lost, answer B)", ch1);
  const auto p4 = out.find("    P4 Part P04", ch1);
  ASSERT_NE(p0, std::string::npos);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(p4, std::string::npos);
  EXPECT_LT(p0, a);
  EXPECT_LT(a, b);
  EXPECT_LT(b, p4);
}
