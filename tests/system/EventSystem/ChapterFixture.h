#pragma once
// A small chapter on disk for playback tests: media records and narration clips of chosen
// lengths under a temporary content root, with the systems a chapter start needs.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include "platform/assets/AssetStore.h"
#include "support/TestWorld.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/FirstScene.h"
#include "system/Misc/SystemManager.h"

namespace qor::test {

class ChapterFixture {
 public:
  ChapterFixture() : root(w.dataDir / "content") {
    std::filesystem::create_directories(root);
    w->services().Emplace<platform::AssetStore>(std::vector<std::filesystem::path>{root});
    app = FirstScene::BuildWired(*w.world);
    gui = app.gui;
  }

  // The event system of the wiring (created at construction, when the stored maps were
  // loaded; a fixture that stores keys first calls Reload), with its cruising switch recorded
  // on the way to the game data bridge.
  EventController& Controller() {
    auto& c = *EventSystem::Instance();
    if (!recording_) {
      recording_ = true;
      auto bridge = c.cruisingEnablerCallback;
      c.cruisingEnablerCallback = [this, bridge](const void* sender, const CruisingEnablerEventArgs& e) {
        cruising.push_back(e.CruisingState);
        if (bridge) bridge(sender, e);
      };
    }
    return c;
  }
  // Reads the stored maps again, as a controller created now would.
  void Reload() {
    EventController::Progress() = EventProgress{};
    EventController::Progress().Load(*w.settings);
  }

  // A narration clip of `seconds` at "Audio/<name>".
  std::string Narration(const std::string& name, double seconds) {
    const auto dir = root / "Audio";
    std::filesystem::create_directories(dir);
    SF_INFO info{};
    info.samplerate = 1000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((dir / (name + ".wav")).string().c_str(), SFM_WRITE, &info);
    std::vector<short> silence(static_cast<std::size_t>(seconds * info.samplerate), 0);
    sf_write_short(f, silence.data(), static_cast<sf_count_t>(silence.size()));
    sf_close(f);
    return "Audio/" + name;
  }

  // A media record of story 1, chapter 1 (folder numbers); `extra` adds or overrides fields.
  void Media(const std::string& name, int cue, const std::string& type, nlohmann::json extra = nlohmann::json::object(),
             int storyNumber = 1, int chapterNumber = 1) {
    nlohmann::json j = {{"kind", "NewMedia"}, {"cueID", cue}, {"type", type}};
    for (auto& [k, v] : extra.items()) j[k] = v;
    const auto dir = root / ("Stories/Story" + std::to_string(storyNumber)) / "ChapterData" /
                     ("Chapter" + std::to_string(chapterNumber)) / "Media";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / (name + ".json")) << j.dump();
  }

  // Narrative sources playing now.
  int PlayingNarrations() const {
    int n = 0;
    for (auto* s : AudioSystem::Instance()->narrativeTrackSources) n += s->isPlaying() ? 1 : 0;
    return n;
  }

  // Names of the step objects under the controller that are not being removed.
  std::vector<std::string> Steps() const {
    std::vector<std::string> out;
    if (auto* c = EventSystem::Instance())
      for (auto& child : c->gameObject().children())
        if (!child->pendingDestroy()) out.push_back(child->name());
    return out;
  }

  TestWorld w;
  std::filesystem::path root;
  FirstScene app;
  GUIManager* gui = nullptr;
  std::vector<bool> cruising;

 private:
  bool recording_ = false;
};

}  // namespace qor::test
