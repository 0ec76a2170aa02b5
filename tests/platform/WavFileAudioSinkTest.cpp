// The WAV sink writes only where it was asked to: Open refuses a file whose folder is missing,
// and a folder that is gone by the time the file is written is reported by Close, not made
// anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/WavFileAudioSink.h"
#include "support/TestWorld.h"

namespace fs = std::filesystem;
using qor::platform::WavFileAudioSink;

TEST(WavFileAudioSinkTest, AFolderThatIsMissingIsReportedAndNeverMade) {
  const fs::path root = qor::test::MakeTempFolder("wav-sink");
  const fs::path missing = root / "missing" / "out.wav";
  std::string error;
  EXPECT_EQ(WavFileAudioSink::Open(missing, 48000, &error), nullptr);
  EXPECT_EQ(error, "cannot write " + missing.string() + ": the folder " + (root / "missing").string() +
                       " does not exist");

  const fs::path folder = root / "render";
  fs::create_directories(folder);
  auto sink = WavFileAudioSink::Open(folder / "out.wav", 48000, &error);
  ASSERT_NE(sink, nullptr) << error;
  EXPECT_TRUE(fs::is_empty(folder)) << "the check leaves nothing behind";
  const std::vector<float> frames(2 * 480, 0.25f);
  sink->Write(frames.data(), 480);
  fs::remove_all(folder);
  EXPECT_FALSE(sink->Close(&error));
  EXPECT_EQ(error, "cannot write " + (folder / "out.wav").string() + ": the folder " + folder.string() +
                       " does not exist");
  EXPECT_FALSE(fs::exists(folder)) << "the folder is not made again";
  fs::remove_all(root);
}
