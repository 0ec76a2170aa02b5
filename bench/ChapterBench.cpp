// A whole chapter played headless with the null sink: event controller, part players, the
// automatic pause, the audio system and the autopilot detector, frame by frame at 30 fps.
// Reports simulated seconds per wall second ("realtime" counter).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sndfile.h>
#include <unistd.h>

#include "platform/assets/AssetStore.h"
#include "platform/core/World.h"
#include "platform/services/Accelerometer.h"
#include "platform/services/MemorySettings.h"
#include "platform/services/Random.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/EventSystem/EventSystem.h"
#include "system/Misc/FirstScene.h"
#include "system/Misc/SystemManager.h"

namespace {

namespace fs = std::filesystem;
using namespace qor;

// Writes a mono 16-bit WAV of zero samples, its length set by seconds times the rate: 40 s at 8000
// Hz gives 320000 samples.
void WriteSilence(const fs::path& file, double seconds) {
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(file.string().c_str(), SFM_WRITE, &info);
  std::vector<short> samples(static_cast<std::size_t>(seconds * info.samplerate), 0);
  // The count is in items, not frames; the two are equal here only because the file has one
  // channel.
  sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

// Six cues of 40-s parts with music, the fourth with two alternatives.
fs::path MakeChapter() {
  const fs::path root = fs::temp_directory_path() / ("qor-bench-chapter-" + std::to_string(::getpid()));
  const fs::path media = root / "Stories/Story1/ChapterData/Chapter1/Media";
  // Neither the stream nor sf_open creates missing folders, so both must exist before the first
  // file is written.
  fs::create_directories(media);
  fs::create_directories(root / "Audio");
  WriteSilence(root / "Audio/narration.wav", 40);
  WriteSilence(root / "Audio/music.wav", 45);
  // Writes one part's JSON. The stream is a temporary, so the file is flushed and closed when the
  // statement ends.
  auto part = [&](const std::string& name, int cue, bool outcome) {
    std::ofstream(media / (name + ".json"))
        << "{\"kind\":\"NewMedia\",\"cueID\":" << cue << ",\"type\":\"Part\",\"musicTrackPath\":\"Audio/music\","
        << "\"narrativeTrackPath\":\"Audio/narration\",\"challengeOutcome\":" << (outcome ? "true" : "false") << "}";
  };
  for (int cue = 0; cue < 6; ++cue) part(std::string(1, 'P').append(std::to_string(cue)), cue, false);
  // Shares cue 3 with P3 and differs from it only in name and challengeOutcome, which makes the
  // two alternatives.
  part("P3b", 3, true);
  return root;
}

void BM_WholeChapterNullSink(benchmark::State& state) {
  // Made once before the timed loop, so writing the files is not measured; every iteration reads
  // the same folder.
  const fs::path root = MakeChapter();
  double simulated = 0;
  for (auto _ : state) {
    // A fresh world for each iteration, so no chapter starts from the state its predecessor left
    // in the world. Building and destroying it is timed.
    platform::World world;
    auto& services = world.services();
    services.Emplace<platform::Random>(1);
    services.Emplace<platform::Accelerometer>();
    services.Set<platform::Settings>(std::make_unique<platform::MemorySettings>());
    services.Emplace<platform::AssetStore>(std::vector<fs::path>{root}, &world.log());
    FirstScene::BuildWired(world);
    SystemManager::SetUseDebugSpeed(true);
    world.RunFrames(1);
    // Read after the warm-up frame, so only time from StartGameplay on counts as simulated.
    const double start = world.clock().time;
    EventSystem::StartGameplay();
    auto* controller = EventSystem::Instance();
    world.RunUntil([controller] { return controller->chapterFinished(); }, 3600);
    simulated += world.clock().time - start;
    EventSystem::StopGameplay();
  }
  // The rate divides the sum over all iterations by the measured time: 480 simulated seconds in 2
  // s would show 240.
  state.counters["realtime"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_WholeChapterNullSink)->Unit(benchmark::kMillisecond);

}  // namespace
