// `qor-sim --story s --chapter c --react ...`: an obedient and a stubborn virtual pupil take
// different branches after a demo chapter's challenge, and the summary says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/SimProcess.h"
#include "support/TestWorld.h"

namespace fs = std::filesystem;

namespace {

using qor::test::Has;
using qor::test::SimBinary;

// Plays a chapter in qor-sim with a chosen reaction and returns the printed summary, in which the
// tests look for the challenge's outcome and the branch that followed. Each call gets its own data
// folder, so progress stored by one run cannot make the next one resume midway. `extra` is
// appended as it stands and must begin with a space.
std::string RunChapter(int story, int chapter, const std::string& react, const std::string& extra = "") {
  const fs::path data = qor::test::MakeTempFolder("challenge-run");
  const std::string args = "--quiet --story " + std::to_string(story) + " --chapter " + std::to_string(chapter) +
                           " --react " + react + " --data " + data.string() + extra;
  std::string out;
  // A non-fatal check, so the folder is still removed and the caller can show the output after a
  // failed run.
  EXPECT_EQ(qor::test::RunSim(args, out), 0) << args;
  fs::remove_all(data);
  return out;
}

TEST(ChallengeRun, ObedientAndStubbornPupilsTakeDifferentBranches) {
  if (!fs::exists(SimBinary())) GTEST_SKIP() << "qor-sim is not built";
  const struct {
    int story, chapter;
    const char* kind;
  } chapters[] = {{1, 1, "speed-up"}, {1, 3, "slow-down"}};
  for (const auto& c : chapters) {
    SCOPED_TRACE(c.kind);
    const std::string obedient = RunChapter(c.story, c.chapter, "obey");
    const std::string stubborn = RunChapter(c.story, c.chapter, "ignore");
    // These lines must appear whichever way the pupil reacts; the outcome and branch checks below
    // tell the two runs apart.
    for (const auto* out : {&obedient, &stubborn}) {
      EXPECT_TRUE(Has(*out, std::string("P02 ") + c.kind + ", cruising ")) << *out;
      EXPECT_TRUE(Has(*out, "lines: ")) << *out;
    }
    EXPECT_TRUE(Has(obedient, "→ WIN")) << obedient;
    // The outcome selects the alternative: a win leads to P03_A, a loss to P03_B.
    EXPECT_TRUE(Has(obedient, "(branch: P03_A of 2 alternatives, chosen by the last challenge's outcome)")) << obedient;
    EXPECT_TRUE(Has(stubborn, "→ LOSE")) << stubborn;
    EXPECT_TRUE(Has(stubborn, "(branch: P03_B of 2 alternatives, chosen by the last challenge's outcome)")) << stubborn;
    EXPECT_TRUE(Has(stubborn, "pupil: kept the pace")) << stubborn;
  }
}

// Here the chapter and the kind of challenge stay the same and only the reaction differs, so the
// loss comes from overdoing it.
TEST(ChallengeRun, OverdoingAKeepPaceChallengeLosesIt) {
  if (!fs::exists(SimBinary())) GTEST_SKIP() << "qor-sim is not built";
  const std::string calm = RunChapter(2, 2, "obey");
  const std::string overdone = RunChapter(2, 2, "overdo");
  EXPECT_TRUE(Has(calm, "keep-pace") && Has(calm, "→ WIN")) << calm;
  EXPECT_TRUE(Has(overdone, "keep-pace") && Has(overdone, "→ LOSE")) << overdone;
  EXPECT_TRUE(Has(overdone, "P03_B")) << overdone;
}

TEST(ChallengeRun, AChallengeLeftWhileRunningIsNotReportedAsLost) {
  if (!fs::exists(SimBinary())) GTEST_SKIP() << "qor-sim is not built";
  // The speed-up challenge of 1807 chapter 1 runs from about 70 s to 120 s.
  const std::string out = RunChapter(1, 1, "obey", " --seconds 100");
  // Stopping at 100 s falls between the challenge's start near 70 s and its end at 120 s, so it
  // has no outcome yet.
  EXPECT_TRUE(Has(out, "The pupil left the chapter at P2")) << out;
  EXPECT_TRUE(Has(out, "→ not finished, the pupil left during it")) << out;
  // The arrow is part of the searched text, so only a reported outcome matches, not the word
  // elsewhere.
  EXPECT_FALSE(Has(out, "→ LOSE")) << out;
  // A lower limit of 0.0 would mean that the summary printed an unset value in place of the
  // challenge's limit.
  EXPECT_FALSE(Has(out, "against at least 0.0 km/t")) << "the limits of the running challenge are shown\n" << out;
}

}  // namespace
