// `qor-sim --choose A|B|C`: the virtual pupil opens the answer cards of a story choice and
// presses the card asked for, or lets the countdown run out; two answers take two different
// parts of the story, and the summary names the answer and the branch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/SimProcess.h"
#include "support/TestWorld.h"

namespace fs = std::filesystem;

namespace {

using qor::test::Has;
using qor::test::SimBinary;

std::string Play(int story, int chapter, const std::string& extra) {
  const fs::path data = qor::test::MakeTempFolder("choice-run");
  const std::string args = "--quiet --story " + std::to_string(story) + " --chapter " + std::to_string(chapter) +
                           " --data " + data.string() + extra;
  std::string out;
  EXPECT_EQ(qor::test::RunSim(args, out), 0) << args << "\n" << out;
  fs::remove_all(data);
  return out;
}

TEST(StoryChoiceRun, TwoAnswersTakeTwoDifferentPartsOfTheStory) {
  if (!fs::exists(SimBinary())) GTEST_SKIP() << "qor-sim is not built";
  const std::string b = Play(1, 2, " --choose B");
  const std::string c = Play(1, 2, " --choose c --react obey");
  for (const auto* out : {&b, &c}) {
    EXPECT_TRUE(Has(*out, "P5 P05: story choice \"Hvad vil du gøre nu, hvor byen har givet op?\"")) << *out;
    EXPECT_TRUE(Has(*out, "The chapter reached its end")) << *out;
  }
  EXPECT_TRUE(Has(b, "Story choices (the pupil presses B):")) << b;
  EXPECT_TRUE(Has(b, "answered B after 4.0 s → branch P06_B")) << b;
  EXPECT_TRUE(Has(b, "P6 P06_B: narration")) << b;
  EXPECT_FALSE(Has(b, "P06_C")) << b;
  EXPECT_TRUE(Has(c, "answered C after 4.0 s → branch P06_C")) << c;
  EXPECT_TRUE(Has(c, "P6 P06_C: narration")) << c;
  EXPECT_FALSE(Has(c, "P06_B")) << c;
  // The chapter's choice challenge: the obedient pupil speeds up as it asks, the pace it
  // chose wins, and the part for a win follows.
  EXPECT_TRUE(Has(c, "P07 choice of pace, cruising ")) << c;
  EXPECT_TRUE(Has(c, "chose FAST over ")) << c;
  EXPECT_TRUE(Has(c, "(FAST wanted) → WIN")) << c;
  EXPECT_TRUE(Has(c, "P8 P08_A: narration")) << c;
  EXPECT_TRUE(Has(b, "(FAST wanted) → LOSE")) << b;
  EXPECT_TRUE(Has(b, "P8 P08_B: narration")) << b;
}

TEST(StoryChoiceRun, WithoutAnAnswerOrWithALetterThatHasNoCardTheCountdownTakesA) {
  if (!fs::exists(SimBinary())) GTEST_SKIP() << "qor-sim is not built";
  const std::string waited = Play(2, 1, "");
  EXPECT_TRUE(Has(waited, "Story choices (the pupil lets the time run out):")) << waited;
  // The 60-s countdown starts as the cards open, a frame after the question.
  const auto at = waited.find("the time ran out after ");
  ASSERT_NE(at, std::string::npos) << waited;
  EXPECT_NEAR(std::stod(waited.substr(at + 23)), 60.0, 0.15) << waited;
  EXPECT_TRUE(Has(waited, " s: answer A taken → branch P06_A")) << waited;
  const std::string missing = Play(2, 1, " --choose C");  // this question has two cards
  EXPECT_TRUE(Has(missing, "answer A taken (there is no card C) → branch P06_A")) << missing;
  EXPECT_TRUE(Has(missing, "P6 P06_A: narration")) << missing;
}

}  // namespace
