#pragma once
// All sound of the app: clips play on typed tracks, each pooled track with a few sources.
// A new clip takes the first free source of its track; what already plays there is faded,
// handed over or left to end. The system pauses and resumes exactly the sources it paused,
// rewinds and forwards the current narration, and tells every time-keeper through the rewind
// event how far it moved.
//
// The system is placed in the first scene. Without one the static operations do nothing,
// IsFeedbackPlaying reads false, LoadActionAudio and GetAudioManager answer none, and the
// first such call in a world logs an error; LoadClip and the rewind event need no instance.
//
// Fade curves are smoothstep (3t² - 2t³) in and its mirror out: flat at both ends, and exactly
// 1 and 0 where they end.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Event.h"
#include "platform/core/Routine.h"
#include "platform/scene/Component.h"
#include "system/AudioSystem/AudioFade.h"
#include "system/AudioSystem/RewindEventArgs.h"
#include "system/AudioSystem/TrackType.h"
#include "system/GUI/AudioClipTypes.h"

namespace qor {

class AudioManager;

class AudioSystem : public platform::Component {
 public:
  using ClipPtr = std::shared_ptr<platform::AudioClip>;
  using Source = platform::AudioSource;
  using Curve = std::function<float(float)>;

  struct PoolSizes {
    int music = 3;
    int narrative = 3;
    int gameplay = 4;
    int gui = 4;
  };

  // Builds the audio system's scene object: the four pools and the two theme sources as
  // children (each routed to its mixer group), a MainTrack on every narrative source, and the
  // clip library on the same object.
  static AudioSystem& CreateInScene(platform::World& world, const PoolSizes& sizes);
  static AudioSystem& CreateInScene(platform::World& world) { return CreateInScene(world, PoolSizes{}); }

  std::vector<Source*> musicTrackSources, narrativeTrackSources, gameplayTrackSources, guiTrackSources;
  Source* guiThemeStoryTrack = nullptr;
  Source* guiThemeChapterTrack = nullptr;
  float sourceFadeDuration = 1;
  Curve FadeIn = &SmoothFadeIn;
  Curve FadeOut = &SmoothFadeOut;
  // Set by the playmode timeline: back to the time the current step began, then running.
  std::function<void()> restartTimeline;

  static float SmoothFadeIn(float t);
  static float SmoothFadeOut(float t);

  // The instance, or nullptr when the scene holds none.
  static AudioSystem* Instance();

  static void PlayAudio(TrackType trackType, const ClipPtr& clip, bool loop, AudioFade audioFade, bool oneShot);
  static void PlayGUIAudio(TrackType trackType, const std::string& id, const std::string& audioToLoad, bool loop,
                           AudioFade audioFade, bool oneShot);
  static ClipPtr LoadActionAudio(AudioClipTypes actionId);
  // A clip from the asset store by path; none when missing.
  static ClipPtr LoadClip(const std::string& path);
  static void FadeOutTrack(TrackType trackType);
  static void FadeOutGUIThemeSource(TrackType trackType, float duration);
  static void FadeInGUIThemeSource(TrackType trackType, float duration);
  static bool IsFeedbackPlaying();
  static void PlayFeedback(const ClipPtr& clip);
  static void StopFeedback();
  static void PauseAudio();
  static void ResumeAudio();
  static void Reset();
  static void CleanUpAudioSources();
  static void RewindSeconds(float seconds);
  static void ForWardSeconds(float seconds);
  static void AllowRewind(bool state);
  // The rewind event; it lives for the app run, also before the system exists.
  static platform::Event<RewindEventArgs>& RewindCallback();
  static AudioManager* GetAudioManager();
  static void SetAudioManager(AudioManager* manager);

  void _PlayAudio(TrackType trackType, const ClipPtr& clip, bool loop, AudioFade audioFade, bool oneShot);
  void _PlayGUIAudio(TrackType trackType, const std::string& id, const std::string& audioToLoad, bool loop,
                     AudioFade audioFade, bool oneShot);
  ClipPtr _LoadActionAudio(AudioClipTypes actionId);
  void _FadeOutTrack(TrackType trackType);
  void _FadeOutGUIThemeSource(TrackType trackType, float duration);
  void _FadeInGUIThemeSource(TrackType trackType, float duration);
  bool _IsFeedbackPlaying() const;
  void _PlayFeedback(const ClipPtr& clip);
  void _StopFeedback();
  void _PauseAudio();
  void _ResumeAudio();
  void _Reset();
  void _CleanUpAudioSources();
  void _RewindSeconds(float seconds);
  void _ForWardSeconds(float seconds);
  void _AllowRewind(bool state);
  // Logs every playing source of the scene (developer aid; the host binds it to a key).
  void LogPlayingSources();

  void GenericPlayAudio(TrackType trackType, const ClipPtr& clip, Source* freeSource, Source* playingSource,
                        bool loop, AudioFade audioFade, bool oneShot);

  // State, for the playmode controls, the debug overlay and tests.
  bool allowRewind() const { return allowRewind_; }
  Source* feedbackSource() const { return feedbackSource_; }
  std::vector<Source*> currentlyPlayingSources() const;
  std::vector<Source*> pausedByUs() const;
  AudioManager* audioManager = nullptr;
  // The pool of a pooled track (types 0-3), else nullptr.
  std::vector<Source*>* Pool(TrackType trackType);
  Source* FreeSource(TrackType trackType);
  Source* PlayingSource(TrackType trackType);
  // The narrative source marked as started last, or nullptr.
  Source* MainNarration() const;

 protected:
  void Awake() override;
  void Start() override;

 private:
  struct Tracked {
    Source* source = nullptr;
    std::weak_ptr<void> alive;
    bool gone() const { return alive.expired(); }
  };
  static Tracked Track(Source* s) { return Tracked{s, s ? s->AliveToken() : std::weak_ptr<void>{}}; }
  static void Add(std::vector<Tracked>& list, Source* s);
  static bool Contains(const std::vector<Tracked>& list, const Source* s);
  static std::vector<Source*> Live(const std::vector<Tracked>& list);
  bool PausedByUs(const Source* s) const { return Contains(pausedByUs_, s); }
  Source* ThemeSource(TrackType trackType) const;
  Source* EnsureFeedbackSource();
  void CleanPlayingList();
  void MarkMainTrack(Source* now);

  // Fades are remembered with their sources: a new clip on a source ends the fades that were
  // still running on it, so an old fade-out cannot stop the new clip.
  void StartFade(platform::Routine routine, Source* a, Source* b = nullptr);
  void CancelFadesOn(const Source* source);

  platform::Routine FadeInRoutine(Source* source, float duration);
  platform::Routine FadeOutRoutine(Source* source, float duration);
  platform::Routine CrossFadeRoutine(Source* freeSource, Source* playingSource);

  struct Fade {
    platform::RoutineHandle handle;
    Source* a = nullptr;
    Source* b = nullptr;
  };
  std::vector<Fade> fades_;
  std::vector<Tracked> sources_;  // every source of the scene at start (developer listing)
  std::vector<Tracked> currentlyPlaying_;
  std::vector<Tracked> pausedByUs_;
  Source* feedbackSource_ = nullptr;
  bool allowRewind_ = false;
};

}  // namespace qor
