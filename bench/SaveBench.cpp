// Saved record costs on the real stores: reading it at start (40 chapter records) and one
// save (serialise, store, flush) on this machine's disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/World.h"
#include "platform/storage/DataFolderStorage.h"
#include "system/SaveSystem/SaveGameManager.h"
#include "system/SaveSystem/SavedDataXml.h"

using namespace qor;
namespace fs = std::filesystem;

namespace {

SavedData FortyChapters() {
  SavedData d;
  d.openCount = 120;
  for (int i = 0; i < 40; ++i) {
    SavedChapterData c;
    c.storyRef = i % 2;
    c.chapterID = i / 2;
    c.partID = 10 + i;
    c.timeStamp = 37.125f * static_cast<float>(i) + 0.3f;
    c.challengeOutcome = i % 3 == 0;
    c.storyChoiceIndicator = static_cast<StoryChoiceIndicator>(i % 4);
    c.mediaType = static_cast<MediaType>(i % 3);
    c.chapterIsFinished = i % 5 == 0;
    d.savedChapters.push_back(c);
  }
  d.savedOptionData.difficulty = 2;
  d.savedClassData = {true, "7b-nord", 4711, "", "Ida Hansen", "7.B", "Nordskolen", "Forårsløbet"};
  return d;
}

struct BenchFolder {
  fs::path path;
  BenchFolder() {
    // Beside the working directory, on the machine's disk (not a memory file system).
    std::string tmpl = (fs::current_path() / "qor-bench-save-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

static void BM_SavedDataXmlRead40Chapters(benchmark::State& state) {
  const std::string text = SavedDataXml::Write(FortyChapters());
  for (auto _ : state) {
    auto r = SavedDataXml::Read(text);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SavedDataXmlRead40Chapters)->Unit(benchmark::kMicrosecond);

// The start: open the stores of the data folder and LoadGame, which reads the record and
// writes it back with the new open count.
static void BM_StartLoadGame40Chapters(benchmark::State& state) {
  BenchFolder folder;
  {
    platform::World w;
    platform::DataFolderStorage::Install(w, folder.path);
    SaveGameManager::Instance().savedData = FortyChapters();
    SaveGameManager::Instance().Save();
  }
  for (auto _ : state) {
    platform::World w;
    platform::DataFolderStorage::Install(w, folder.path);
    SaveGameManager::LoadGame();
    benchmark::DoNotOptimize(SaveGameManager::GetOpenCount());
  }
}
BENCHMARK(BM_StartLoadGame40Chapters)->Unit(benchmark::kMillisecond);

// One save at a step boundary: serialise, store under "Save", flush.
static void BM_Save40Chapters(benchmark::State& state) {
  BenchFolder folder;
  platform::World w;
  platform::DataFolderStorage::Install(w, folder.path);
  auto& manager = SaveGameManager::Instance();
  manager.savedData = FortyChapters();
  int part = 0;
  for (auto _ : state) {
    manager.savedData.savedChapters[39].partID = ++part;  // a real change every time
    if (!manager.Save()) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_Save40Chapters)->Unit(benchmark::kMillisecond);
