// Finding read-only data beside the program: a chosen folder first, then the installed tree
// beside the executable, then the build locations for a program still in its build folder,
// never the build locations for a program that has been installed or copied elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/services/InstalledData.h"
#include "support/TestWorld.h"

using qor::platform::InstalledData;
namespace fs = std::filesystem;

namespace {

// <tmp>/prefix: an installed tree; <tmp>/build: a build folder with the program in
// build/hosts/sim and the built content in build/content; <tmp>/link: the build folder
// through a symbolic link; <tmp>/bare/bin: a program copied out without its data.
struct Layout {
  fs::path root = qor::test::MakeTempFolder("installed");
  fs::path buildBin = root / "build/hosts/sim";
  Layout() {
    for (const char* d : {"prefix/bin", "prefix/share/qorvana/content", "build/hosts/sim", "build/content", "chosen",
                          "bare/bin"})
      fs::create_directories(root / d);
    fs::create_directory_symlink(root / "build", root / "link");
  }
  ~Layout() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

}  // namespace

TEST(InstalledData, ChosenThenInstalledThenBuildLocationOnlyFromTheBuildFolder) {
  const Layout t;
  struct Case {
    const char* what;
    const char* executable;  // relative to the layout's root
    const char* chosen;
    const char* builtAt;
    const char* found;     // nullptr: not found
    std::string error;     // expected text (with <root> for the layout's root)
    const char* notInError = nullptr;
  };
  const Case cases[] = {
      {"installed program", "prefix/bin/qor-sim", "", "build/content", "prefix/share/qorvana/content", ""},
      {"program in its build folder", "build/hosts/sim/qor-sim", "", "build/content", "build/content", ""},
      {"build folder through a link", "link/hosts/sim/qor-sim", "", "build/content", "build/content", ""},
      {"copied program without data", "bare/bin/qor-sim", "", "build/content", nullptr,
       "no content folder at <root>/bare/share/qorvana/content", "build/content"},
      {"build location gone", "build/hosts/sim/qor-sim", "", "build/gone", nullptr,
       "no content folder at <root>/build/hosts/share/qorvana/content or <root>/build/gone"},
      {"chosen wins over installed", "prefix/bin/qor-sim", "chosen", "build/content", "chosen", ""},
      {"chosen but missing", "prefix/bin/qor-sim", "missing", "build/content", nullptr,
       "the content folder <root>/missing does not exist", "share"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const InstalledData data(t.root / c.executable, "../share/qorvana", t.buildBin);
    const fs::path chosen = *c.chosen ? t.root / c.chosen : fs::path();
    std::string error;
    const auto found = data.Find("content", chosen, t.root / c.builtAt, &error);
    if (c.found) {
      ASSERT_TRUE(found) << error;
      EXPECT_EQ(*found, t.root / c.found);
      continue;
    }
    EXPECT_FALSE(found) << *found;
    std::string expected = c.error;
    for (auto at = expected.find("<root>"); at != std::string::npos; at = expected.find("<root>"))
      expected.replace(at, 6, t.root.string());
    EXPECT_EQ(error, expected);
    if (c.notInError) {
      EXPECT_EQ(error.find(c.notInError), std::string::npos) << error;
    }
  }
}

TEST(InstalledData, RunningExecutableIsThisTestProgram) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "under node the running program is node itself, not the test's module";
#endif
  const fs::path self = InstalledData::RunningExecutable();
  EXPECT_TRUE(self.is_absolute()) << self;
  EXPECT_EQ(self.filename(), "qor_test_platform");
  EXPECT_TRUE(fs::is_regular_file(self)) << self;
}
