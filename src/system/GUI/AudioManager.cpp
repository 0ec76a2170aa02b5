/*
 * Loads sound clips through the AssetStore and hands them out by key from two maps held by the
 * current World, so each AudioManager there sees the same clips. Interface sounds are loaded in
 * Awake; story clips are loaded on their first request.
 */
#include "system/GUI/AudioManager.h"

#include "platform/assets/AssetStore.h"
#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/GUI/GUISoundHolder.h"

namespace qor {

using namespace platform;

AudioManager::ClipMaps& AudioManager::Maps() { return World::Current().Static<ClipMaps>(); }

void AudioManager::Awake() { LoadAppAudioClips(); }

void AudioManager::LoadAppAudioClips() {
  auto& log = world().log();
  auto& map = Maps().appAudioClipMap;
  auto* assets = world().services().Find<AssetStore>();
  int stored = 0;
  if (assets) {
    if (auto holder = assets->Load<GUISoundHolder>(soundHolderPath)) {
      for (const auto& path : holder->AudioClips) {
        if (auto clip = assets->LoadAudioClip(path)) {
          // The key is the clip's own name, while GetAppAudioClip searches by AudioClipTypeName,
          // so a clip is found only if the two agree.
          map[clip->name()] = clip;
          ++stored;
        }
      }
    }
  }
  // A single clip from the holder is enough to skip this fallback.
  if (stored == 0) {
    log.Warning("AudioManager: GUISoundHolder clips missing \xE2\x80\x94 loading directly from Resources/AudioFiles/");
    for (AudioClipTypes t : kAllAudioClipTypes) {
      const std::string name = AudioClipTypeName(t);
      ClipPtr clip = assets ? assets->LoadAudioClip("AudioFiles/" + name) : nullptr;
      if (clip)
        map[name] = clip;
      else
        log.Warning("AudioManager: Could not load: AudioFiles/" + name);
    }
  }
  log.Info(Format("AudioManager: Loaded {0} GUI audio clips.", map.size()));
}

AudioManager::ClipPtr AudioManager::GetAppAudioClip(AudioClipTypes key) const {
  auto& map = Maps().appAudioClipMap;
  auto it = map.find(AudioClipTypeName(key));
  return it == map.end() ? nullptr : it->second;
}

AudioManager::ClipPtr AudioManager::GetStoryAudioClip(const std::string& key, const std::string& audioToLoad) {
  auto& map = Maps().storiesAudioClipMap;
  auto it = map.find(key);
  if (it != map.end()) return it->second;
  auto* assets = world().services().Find<AssetStore>();
  ClipPtr clip = assets ? assets->LoadAudioClip(audioToLoad) : nullptr;
  // The key alone decides: a later call with the same key and another path gets this first result.
  map.emplace(key, clip);
  return clip;
}

}  // namespace qor
