#pragma once
// The clip library: the app's interface sounds by key, and the stories' theme and click clips
// cached under keys the screens choose. Both maps live for the app run.
#include <map>
#include <memory>
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/scene/Component.h"
#include "system/GUI/AudioClipTypes.h"

namespace qor {

class AudioManager : public platform::Component {
 public:
  using ClipPtr = std::shared_ptr<platform::AudioClip>;
  struct ClipMaps {
    std::map<std::string, ClipPtr> appAudioClipMap;      // clip name -> clip
    std::map<std::string, ClipPtr> storiesAudioClipMap;  // key -> clip (none when missing)
  };

  std::string soundHolderPath = "AudioFiles/GUISoundHolder";

  // The clip stored under the key's name, or none.
  ClipPtr GetAppAudioClip(AudioClipTypes key) const;
  // On the first request for `key`, loads `audioToLoad` and keeps the result, also a
  // missing one, for the rest of the run.
  ClipPtr GetStoryAudioClip(const std::string& key, const std::string& audioToLoad);

  // Fills the interface sound map from the holder, or clip by clip from the folder.
  void LoadAppAudioClips();

  static ClipMaps& Maps();

 protected:
  void Awake() override;
};

}  // namespace qor
