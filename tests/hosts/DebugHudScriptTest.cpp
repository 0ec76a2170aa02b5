// The debug overlay in headless qor: its script opens the panel with five corner taps,
// presses mode button 2 and the baseline's "+", and closes it with "X"; the shots show each.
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

int RunQorScript(const fs::path& script, const fs::path& cwd, std::string& out) {
  return RunQor("--headless --no-sound --data data --script " + script.string(), out, cwd);
}

bool Orange(const platform::Bitmap& b, int x, int y) {
  const auto* px = &b.rgba[(static_cast<std::size_t>(y) * b.width + x) * 4];
  return px[0] > 220 && px[1] > 115 && px[1] < 165 && px[2] < 70;
}

TEST(QorHeadless, TheDebugHudScriptOpensThePanelPressesItsButtonsAndClosesIt) {
  const fs::path dir = MakeTempFolder("qor-debughud");
  std::string out;
  const fs::path script = fs::path(QOR_TEST_CONTENT).parent_path() / "hosts/qor/debughud.qor";
  ASSERT_EQ(RunQorScript(script, dir, out), 0) << out;
  platform::Bitmap closed, open, mode2, again;
  ASSERT_TRUE(platform::ReadPng((dir / "debughud-closed.png").string(), closed)) << out;
  ASSERT_TRUE(platform::ReadPng((dir / "debughud-open.png").string(), open));
  ASSERT_TRUE(platform::ReadPng((dir / "debughud-mode2-baseline20.png").string(), mode2));
  ASSERT_TRUE(platform::ReadPng((dir / "debughud-closed-again.png").string(), again));
  ASSERT_EQ(open.width, 540);
  // Beside the labels of mode buttons 2 and 4 (at 540x960): the active one is the filled disc.
  const int y = 346, button2 = 172 + 20, button4 = 367 + 20;
  EXPECT_FALSE(Orange(closed, button4, y));
  EXPECT_TRUE(Orange(open, button4, y));  // mode 4 is active at first
  EXPECT_FALSE(Orange(open, button2, y));
  EXPECT_TRUE(Orange(mode2, button2, y));
  EXPECT_FALSE(Orange(mode2, button4, y));
  EXPECT_FALSE(Orange(again, button2, y));
  // The panel darkens the screen under it while open and is gone once closed.
  auto luma = [](const platform::Bitmap& b, int x, int yy) {
    const auto* px = &b.rgba[(static_cast<std::size_t>(yy) * b.width + x) * 4];
    return px[0] + px[1] + px[2];
  };
  EXPECT_LT(luma(open, 270, 600), luma(closed, 270, 600));
  EXPECT_EQ(luma(again, 20, 600), luma(closed, 20, 600));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qor::test
