// The story choice on the desktop host: a headless script plays 1807, chapter 2, by touch to
// its story choice and shoots the prompt and then the answer cards with the countdown running.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/ui/Sprites.h"
#include "support/SimProcess.h"
#include "support/TestWorld.h"

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// Pixels of the card face colour (#FFFFFF) and of the story's red (about #8F2A24).
struct Colours {
  int white = 0, red = 0;
};
Colours Count(const platform::Bitmap& b) {
  Colours c;
  for (std::size_t i = 0; i + 3 < b.rgba.size(); i += 4) {
    const int r = b.rgba[i], g = b.rgba[i + 1], bl = b.rgba[i + 2];
    if (r > 0xFB && g > 0xFB && bl > 0xFB) ++c.white;
    if (r > 0x80 && r < 0xA0 && g > 0x20 && g < 0x38 && bl > 0x1C && bl < 0x30) ++c.red;
  }
  return c;
}

TEST(QorHeadless, TheChoiceScriptShowsThePromptAndThenTheAnswerCardsWithTheCountdown) {
  if (!fs::exists(QorBinary())) GTEST_SKIP() << "qor is not built";
  const fs::path dir = MakeTempFolder("qor-choice");
  std::string out;
  const std::string script = (fs::path(QOR_TEST_CONTENT).parent_path() / "hosts/qor/choice.qor").string();
  ASSERT_EQ(RunQor("--headless --no-sound --data data --script " + script, out, dir), 0) << out;
  const auto prompt = out.find("qor: choice-01-prompt.png (Playmode)\nqor:   story 0 chapter 1 playing 1");
  const auto cards = out.find("qor: choice-02-cards.png (StoryChoice)\nqor:   story 0 chapter 1 playing 1");
  ASSERT_NE(prompt, std::string::npos) << out;
  ASSERT_NE(cards, std::string::npos) << out;
  EXPECT_LT(prompt, cards);
  platform::Bitmap p, c;
  ASSERT_TRUE(platform::ReadPng((dir / "choice-01-prompt.png").string(), p));
  ASSERT_TRUE(platform::ReadPng((dir / "choice-02-cards.png").string(), c));
  // The cards screen: the red header behind the question and countdown, and three white
  // answer cards (each 450 × 110 px at this size, less their rounded corners).
  const Colours colours = Count(c);
  EXPECT_GT(colours.red, 450 * 250 / 2) << "the story-coloured header";
  EXPECT_GT(colours.white, 3 * 400 * 100) << "three answer cards (two would not reach this)";
  EXPECT_NE(p.rgba, c.rgba);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qor::test
