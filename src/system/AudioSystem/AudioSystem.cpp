/*
 * Plays clips on fixed pools of sources, one pool per track, with single sources for the two theme
 * tracks and for feedback. The static functions find the instance and forward to the underscore
 * methods. Starting a clip takes an idle source, cancels fades still acting on it, and starts it
 * directly or through a fade routine that runs frame by frame. Sources are remembered as `Tracked`
 * entries, checked for being gone before use, so that pause and resume touch only sources that
 * still exist. Rewinds move the marked narration and are announced through an event.
 */
#include "system/AudioSystem/AudioSystem.h"

#include <algorithm>

#include "platform/assets/AssetStore.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SingleInstance.h"
#include "platform/text/Format.h"
#include "system/AudioSystem/MainTrack.h"
#include "system/GUI/AudioManager.h"
#include "system/GUI/UpdateGUITimeline.h"
#include "system/Shared/MissingInstance.h"

namespace qor {

using namespace platform;

namespace {

// Keeps the event with the world and not in the AudioSystem, so listeners can subscribe whether or
// not an instance exists.
struct RewindEventHolder {
  Event<RewindEventArgs> event;
};

constexpr FacadeInfo kFacade{"[Audio] ", "AudioSystem", "place one in the first scene (AudioSystem.CreateInScene)"};
// Callers test the result: with no instance they do nothing, or return null or false.
AudioSystem* Required(std::string_view operation) { return Require(AudioSystem::Instance(), kFacade, operation); }

// An operation called with a track it does not take.
void LogWrongTrack(Log& log, const char* operation, const char* takes, TrackType t) {
  log.Error(Format("[Audio] {0} takes the {1} tracks only, not {2}", std::string(operation), std::string(takes),
                   std::string(TrackTypeName(t))));
}

}  // namespace

// ---- set-up ---------------------------------------------------------------------------------

AudioSystem& AudioSystem::CreateInScene(World& world, const PoolSizes& sizes) {
  auto& mixer = AudioDevice::For(world).mixer();
  auto& obj = world.scene().CreateObject("AudioSystem");
  obj.SetDontDestroyOnLoad();
  struct Pool {
    const char* name;
    int count;
  };
  // The order matters: the index into this table is also the index into `made`, which is handed to
  // the track lists at the end.
  const Pool pools[] = {{"Music", sizes.music},
                        {"Narrative", sizes.narrative},
                        {"Gameplay", sizes.gameplay},
                        {"GUI", sizes.gui}};
  std::vector<Source*> made[4];
  for (int p = 0; p < 4; ++p) {
    auto& group = mixer.CreateGroup(pools[p].name);
    for (int i = 0; i < pools[p].count; ++i) {
      auto& child = obj.CreateChild(Format("{0}Source{1}", std::string(pools[p].name), i + 1));
      auto& s = child.AddComponent<Source>();
      s.outputAudioMixerGroup = &group;
      // Index 1 is the narrative pool. `MarkMainTrack` and `MainNarration` find the current
      // narration through this component, so a narrative source without it could not be rewound.
      if (p == 1) child.AddComponent<MainTrack>();
      made[p].push_back(&s);
    }
  }
  auto& guiGroup = mixer.CreateGroup("GUI");
  auto& story = obj.CreateChild("GUIThemeStorySource").AddComponent<Source>();
  auto& chapter = obj.CreateChild("GUIThemeChapterSource").AddComponent<Source>();
  story.outputAudioMixerGroup = &guiGroup;
  chapter.outputAudioMixerGroup = &guiGroup;
  // Added before the AudioSystem, whose `Awake` looks it up on this same object.
  obj.AddComponent<AudioManager>();
  auto& system = obj.AddComponent<AudioSystem>();
  system.musicTrackSources = made[0];
  system.narrativeTrackSources = made[1];
  system.gameplayTrackSources = made[2];
  system.guiTrackSources = made[3];
  system.guiThemeStoryTrack = &story;
  system.guiThemeChapterTrack = &chapter;
  return system;
}

// Rewinding starts out refused, until `AllowRewind(true)`.
void AudioSystem::Awake() {
  SingleInstance<AudioSystem>::Register(this);
  allowRewind_ = false;
  currentlyPlaying_.clear();
  audioManager = gameObject().GetComponent<AudioManager>();
}

// Takes a snapshot for `LogPlayingSources`; sources created later, such as a feedback source made
// on first use, are not in it.
void AudioSystem::Start() {
  sources_.clear();
  for (Source* s : world().scene().FindObjectsOfType<Source>()) sources_.push_back(Track(s));
}

float AudioSystem::SmoothFadeIn(float t) {
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  return t * t * (3 - 2 * t);
}

// The mirror of the fade in, so the two add up to 1 at the same t: 0.25 gives 0.84375 here.
float AudioSystem::SmoothFadeOut(float t) { return 1 - SmoothFadeIn(t); }

// ---- static facade --------------------------------------------------------------------------

AudioSystem* AudioSystem::Instance() { return SingleInstance<AudioSystem>::Get(); }

void AudioSystem::PlayAudio(TrackType trackType, const ClipPtr& clip, bool loop, AudioFade audioFade, bool oneShot) {
  if (auto* a = Required("PlayAudio")) a->_PlayAudio(trackType, clip, loop, audioFade, oneShot);
}

void AudioSystem::PlayGUIAudio(TrackType trackType, const std::string& id, const std::string& audioToLoad, bool loop,
                               AudioFade audioFade, bool oneShot) {
  if (auto* a = Required("PlayGUIAudio")) a->_PlayGUIAudio(trackType, id, audioToLoad, loop, audioFade, oneShot);
}

AudioSystem::ClipPtr AudioSystem::LoadActionAudio(AudioClipTypes actionId) {
  auto* a = Required("LoadActionAudio");
  return a ? a->_LoadActionAudio(actionId) : nullptr;
}

// Needs only a current world with an asset store, not an AudioSystem, and gives null without a
// message when either is missing or the path is empty.
AudioSystem::ClipPtr AudioSystem::LoadClip(const std::string& path) {
  World* w = World::CurrentOrNull();
  if (!w || path.empty()) return nullptr;
  auto* assets = w->services().Find<AssetStore>();
  return assets ? assets->LoadAudioClip(path) : nullptr;
}

void AudioSystem::FadeOutTrack(TrackType trackType) {
  if (auto* a = Required("FadeOutTrack")) a->_FadeOutTrack(trackType);
}
void AudioSystem::FadeOutGUIThemeSource(TrackType trackType, float duration) {
  if (auto* a = Required("FadeOutGUIThemeSource")) a->_FadeOutGUIThemeSource(trackType, duration);
}
void AudioSystem::FadeInGUIThemeSource(TrackType trackType, float duration) {
  if (auto* a = Required("FadeInGUIThemeSource")) a->_FadeInGUIThemeSource(trackType, duration);
}
bool AudioSystem::IsFeedbackPlaying() {
  auto* a = Required("IsFeedbackPlaying");
  return a && a->_IsFeedbackPlaying();
}
void AudioSystem::PlayFeedback(const ClipPtr& clip) {
  if (auto* a = Required("PlayFeedback")) a->_PlayFeedback(clip);
}
void AudioSystem::StopFeedback() {
  if (auto* a = Required("StopFeedback")) a->_StopFeedback();
}
void AudioSystem::PauseAudio() {
  if (auto* a = Required("PauseAudio")) a->_PauseAudio();
}
void AudioSystem::ResumeAudio() {
  if (auto* a = Required("ResumeAudio")) a->_ResumeAudio();
}
void AudioSystem::Reset() {
  if (auto* a = Required("Reset")) a->_Reset();
}
void AudioSystem::CleanUpAudioSources() {
  if (auto* a = Required("CleanUpAudioSources")) a->_CleanUpAudioSources();
}
void AudioSystem::RewindSeconds(float seconds) {
  if (auto* a = Required("RewindSeconds")) a->_RewindSeconds(seconds);
}
void AudioSystem::ForWardSeconds(float seconds) {
  if (auto* a = Required("ForWardSeconds")) a->_ForWardSeconds(seconds);
}
void AudioSystem::AllowRewind(bool state) {
  if (auto* a = Required("AllowRewind")) a->_AllowRewind(state);
}
Event<RewindEventArgs>& AudioSystem::RewindCallback() { return World::Current().Static<RewindEventHolder>().event; }
AudioManager* AudioSystem::GetAudioManager() {
  auto* a = Required("GetAudioManager");
  return a ? a->audioManager : nullptr;
}
void AudioSystem::SetAudioManager(AudioManager* manager) {
  if (auto* a = Required("SetAudioManager")) a->audioManager = manager;
}

// ---- sources --------------------------------------------------------------------------------

std::vector<AudioSystem::Source*>* AudioSystem::Pool(TrackType trackType) {
  switch (trackType) {
    case TrackType::Music: return &musicTrackSources;
    case TrackType::Narrative: return &narrativeTrackSources;
    case TrackType::Gameplay: return &gameplayTrackSources;
    case TrackType::GUI: return &guiTrackSources;
    // Theme tracks have one source each and no pool. Null is how `_PlayAudio` and `_FadeOutTrack`
    // recognise a track they do not take.
    default: return nullptr;
  }
}

// The first idle source in list order, skipping empty slots; null when every source is busy.
AudioSystem::Source* AudioSystem::FreeSource(TrackType trackType) {
  auto* pool = Pool(trackType);
  if (!pool) return nullptr;
  for (Source* s : *pool)
    if (s && !s->isPlaying()) return s;
  return nullptr;
}

AudioSystem::Source* AudioSystem::PlayingSource(TrackType trackType) {
  auto* pool = Pool(trackType);
  if (!pool) return nullptr;
  for (Source* s : *pool)
    if (s && s->isPlaying()) return s;
  return nullptr;
}

AudioSystem::Source* AudioSystem::ThemeSource(TrackType trackType) const {
  if (trackType == TrackType::GUIThemeStory) return guiThemeStoryTrack;
  if (trackType == TrackType::GUIThemeChapter) return guiThemeChapterTrack;
  return nullptr;
}

// Goes by the mark alone and does not ask whether the source is still playing, so a narration that
// has ended can still be rewound.
AudioSystem::Source* AudioSystem::MainNarration() const {
  Source* main = nullptr;
  for (Source* s : narrativeTrackSources) {
    if (!s) continue;
    auto* mark = s->gameObject().GetComponent<MainTrack>();
    if (mark && mark->playingRightNow) main = s;
  }
  return main;
}

// Keeps each live source in a list once, so playing on the same source again adds no second entry.
void AudioSystem::Add(std::vector<Tracked>& list, Source* s) {
  if (!Contains(list, s)) list.push_back(Track(s));
}

bool AudioSystem::Contains(const std::vector<Tracked>& list, const Source* s) {
  // An entry whose source is gone does not count, even at the same address, so a new source that
  // reuses the address is still added.
  return std::any_of(list.begin(), list.end(), [s](const Tracked& t) { return t.source == s && !t.gone(); });
}

std::vector<AudioSystem::Source*> AudioSystem::Live(const std::vector<Tracked>& list) {
  std::vector<Source*> out;
  for (auto& t : list)
    if (!t.gone()) out.push_back(t.source);
  return out;
}

std::vector<AudioSystem::Source*> AudioSystem::currentlyPlayingSources() const { return Live(currentlyPlaying_); }

std::vector<AudioSystem::Source*> AudioSystem::pausedByUs() const { return Live(pausedByUs_); }

// ---- playing --------------------------------------------------------------------------------

void AudioSystem::_PlayAudio(TrackType trackType, const ClipPtr& clip, bool loop, AudioFade audioFade, bool oneShot) {
  if (!Pool(trackType)) {
    LogWrongTrack(world().log(), "PlayAudio", "pooled", trackType);
    return;
  }
  if (!clip) return;
  Source* freeSource = FreeSource(trackType);
  // Looked up before the new clip starts; afterwards the search could return the new source itself
  // as the one to fade out.
  Source* playingSource = PlayingSource(trackType);
  // A full pool drops the request with a warning; no playing source is taken over.
  if (!freeSource) {
    world().log().Warning(Format("[Audio] no free {0} source for '{1}' -- not played",
                                 std::string(TrackTypeName(trackType)), clip->name()));
    return;
  }
  GenericPlayAudio(trackType, clip, freeSource, playingSource, loop, audioFade, oneShot);
}

void AudioSystem::_PlayGUIAudio(TrackType trackType, const std::string& id, const std::string& audioToLoad, bool loop,
                                AudioFade audioFade, bool oneShot) {
  if (!audioManager) return;
  ClipPtr clip = audioManager->GetStoryAudioClip(id, audioToLoad);
  if (!clip) return;
  // A track that is neither GUI nor a theme gives null, and `GenericPlayAudio` then returns at
  // once. A theme source is reused even while it plays.
  Source* source = trackType == TrackType::GUI ? FreeSource(TrackType::GUI) : ThemeSource(trackType);
  // With no playing source passed, a cross-fade simply starts the clip and nothing else is faded
  // out.
  GenericPlayAudio(trackType, clip, source, nullptr, loop, audioFade, oneShot);
}

AudioSystem::ClipPtr AudioSystem::_LoadActionAudio(AudioClipTypes actionId) {
  return audioManager ? audioManager->GetAppAudioClip(actionId) : nullptr;
}

void AudioSystem::GenericPlayAudio(TrackType trackType, const ClipPtr& clip, Source* freeSource,
                                   Source* playingSource, bool loop, AudioFade audioFade, bool oneShot) {
  if (!freeSource) return;
  // Has to come before the volume is set: a fade out left running would lower it again and finally
  // stop the new clip.
  CancelFadesOn(freeSource);
  freeSource->SetClip(clip);
  freeSource->SetTime(0);
  // A finished fade out leaves its source at volume 0, so a reused one has to be raised again.
  freeSource->SetVolume(1);
  // One-shots end here: they get no loop setting, fade or narration mark, and are not added to
  // `currentlyPlaying_`.
  if (oneShot) {
    freeSource->PlayOneShot(clip);
    return;
  }
  Add(currentlyPlaying_, freeSource);
  freeSource->loop = loop;
  switch (audioFade) {
    case AudioFade::None:
      freeSource->Play();
      // Only a looping predecessor is faded out; one that does not loop is left to run to its end
      // beside the new clip. Clearing `loop` also keeps a further start from beginning a second
      // fade on it.
      if (playingSource && playingSource->loop) {
        StartFade(FadeOutRoutine(playingSource, 1.0f), playingSource);
        playingSource->loop = false;
      }
      break;
    case AudioFade::FadeIn:
      // The source already playing on the track is left alone here; only a cross-fade replaces it.
      StartFade(FadeInRoutine(freeSource, 1.0f), freeSource);
      break;
    case AudioFade::CrossFade:
      if (playingSource)
        StartFade(CrossFadeRoutine(freeSource, playingSource), freeSource, playingSource);
      else
        freeSource->Play();
      break;
  }
  // Narration is what rewinds act on, so the mark moves to the source just started.
  if (trackType == TrackType::Narrative) MarkMainTrack(freeSource);
}

void AudioSystem::MarkMainTrack(Source* now) {
  // Only the source started last carries the mark: a narration that ended before this one
  // started (after a challenge, or a reset) must not keep it, or rewinds would move that
  // silent source instead of the one the pupil hears.
  for (Source* s : narrativeTrackSources)
    if (s)
      if (auto* mark = s->gameObject().GetComponent<MainTrack>()) mark->playingRightNow = false;
  if (auto* mark = now->gameObject().GetComponent<MainTrack>()) mark->playingRightNow = true;
}

// ---- fades ----------------------------------------------------------------------------------

void AudioSystem::StartFade(Routine routine, Source* a, Source* b) {
  // Finished fades are dropped here, which keeps the list from growing with each clip played.
  std::erase_if(fades_, [](const Fade& f) { return !f.handle.Running(); });
  RoutineHandle h = StartRoutine(std::move(routine));
  // A routine that is already over, as with a duration of 0 where the loop never waits, is not
  // recorded.
  if (h.Running()) fades_.push_back(Fade{h, a, b});
}

// Matches either side of a fade, so reusing one source of a cross-fade ends the whole routine.
void AudioSystem::CancelFadesOn(const Source* source) {
  for (Fade& f : fades_)
    if (f.a == source || f.b == source) f.handle.Cancel();
  std::erase_if(fades_, [](const Fade& f) { return !f.handle.Running(); });
}

Routine AudioSystem::FadeInRoutine(Source* source, float duration) {
  float elapsed = 0;
  // Silenced before `Play`, so the clip does not start with a moment at its old volume.
  source->SetVolume(0);
  source->Play();
  while (elapsed < duration) {
    elapsed += world().clock().deltaTime;
    source->SetVolume(FadeIn(elapsed / duration));
    co_await NextFrame();
  }
  // Frame steps rarely land on the duration exactly (steps of 0.4 s pass 1 s at 1.2), so the end
  // value is set outright.
  source->SetVolume(1);
}

Routine AudioSystem::FadeOutRoutine(Source* source, float duration) {
  float elapsed = 0;
  while (elapsed < duration) {
    elapsed += world().clock().deltaTime;
    source->SetVolume(FadeOut(elapsed / duration));
    co_await NextFrame();
  }
  source->SetVolume(0);
  // Stopping is what makes a pooled source idle again, so that `FreeSource` can hand it out.
  source->Stop();
}

// Both volumes follow the same elapsed time, over `sourceFadeDuration` and not the fixed second of
// the other fades. The old source is put at full volume first, to match the start of its curve.
Routine AudioSystem::CrossFadeRoutine(Source* freeSource, Source* playingSource) {
  float elapsed = 0;
  freeSource->SetVolume(0);
  playingSource->SetVolume(1);
  world().log().Info("P_SOURCE " + playingSource->name());
  world().log().Info("F_SOURCE" + freeSource->name());
  freeSource->Play();
  while (elapsed < sourceFadeDuration) {
    elapsed += world().clock().deltaTime;
    freeSource->SetVolume(FadeIn(elapsed / sourceFadeDuration));
    playingSource->SetVolume(FadeOut(elapsed / sourceFadeDuration));
    co_await NextFrame();
  }
  freeSource->SetVolume(1);
  playingSource->SetVolume(0);
  playingSource->Stop();
}

void AudioSystem::_FadeOutTrack(TrackType trackType) {
  if (!Pool(trackType)) {
    LogWrongTrack(world().log(), "FadeOutTrack", "pooled", trackType);
    return;
  }
  // Fades the first playing source of the pool only; with nothing playing the call does nothing.
  if (Source* playing = PlayingSource(trackType)) StartFade(FadeOutRoutine(playing, 1.0f), playing);
}

void AudioSystem::_FadeOutGUIThemeSource(TrackType trackType, float duration) {
  Source* s = ThemeSource(trackType);
  if (!s) {
    LogWrongTrack(world().log(), "FadeOutGUIThemeSource", "theme", trackType);
    return;
  }
  StartFade(FadeOutRoutine(s, duration), s);
}

void AudioSystem::_FadeInGUIThemeSource(TrackType trackType, float duration) {
  Source* s = ThemeSource(trackType);
  if (!s) {
    LogWrongTrack(world().log(), "FadeInGUIThemeSource", "theme", trackType);
    return;
  }
  // Plays whatever clip the theme source already holds; none is chosen here.
  StartFade(FadeInRoutine(s, duration), s);
}

// ---- feedback -------------------------------------------------------------------------------

AudioSystem::Source* AudioSystem::EnsureFeedbackSource() {
  // Made on first use and kept. It borrows the mixer group of the first gameplay source; when
  // there is none, it keeps its default output.
  if (feedbackSource_) return feedbackSource_;
  auto& s = gameObject().CreateChild("FeedbackSource").AddComponent<Source>();
  s.loop = false;
  if (!gameplayTrackSources.empty() && gameplayTrackSources.front())
    s.outputAudioMixerGroup = gameplayTrackSources.front()->outputAudioMixerGroup;
  feedbackSource_ = &s;
  return feedbackSource_;
}

bool AudioSystem::_IsFeedbackPlaying() const { return feedbackSource_ && feedbackSource_->isPlaying(); }

void AudioSystem::_PlayFeedback(const ClipPtr& clip) {
  if (!clip) return;
  Source* s = EnsureFeedbackSource();
  // There is a single feedback source, so a new feedback cuts off the one before it.
  s->Stop();
  s->SetClip(clip);
  s->SetVolume(1);
  s->SetTime(0);
  s->Play();
  // Tracked like the pooled sources, so `_PauseAudio` reaches feedback too.
  Add(currentlyPlaying_, s);
}

void AudioSystem::_StopFeedback() {
  if (feedbackSource_) feedbackSource_->Stop();
}

// ---- pause, clean-up, reset -----------------------------------------------------------------

void AudioSystem::CleanPlayingList() {
  // A source we paused is silent too, but it must stay listed because it will sound again.
  std::erase_if(currentlyPlaying_,
                [this](const Tracked& t) { return t.gone() || (!t.source->isPlaying() && !PausedByUs(t.source)); });
}

void AudioSystem::_PauseAudio() {
  CleanPlayingList();
  for (const Tracked& t : currentlyPlaying_) {
    // Entries paused by an earlier call are still listed but silent, so pausing twice changes
    // nothing.
    if (t.gone() || !t.source->isPlaying()) continue;
    t.source->Pause();
    Add(pausedByUs_, t.source);
  }
}

// Resumes only what `_PauseAudio` stopped; a source paused by other code stays paused.
void AudioSystem::_ResumeAudio() {
  for (const Tracked& t : pausedByUs_) {
    if (t.gone()) continue;
    t.source->UnPause();
    Add(currentlyPlaying_, t.source);
  }
  pausedByUs_.clear();
}

void AudioSystem::_CleanUpAudioSources() {
  // A pooled source paused by us looks idle but keeps its clip, which it needs to resume.
  for (auto* pool : {&musicTrackSources, &narrativeTrackSources, &gameplayTrackSources, &guiTrackSources})
    for (Source* s : *pool)
      if (s && !s->isPlaying() && !PausedByUs(s)) s->SetClip(nullptr);
  for (Source* s : {guiThemeStoryTrack, guiThemeChapterTrack})
    if (s && !s->isPlaying()) s->SetClip(nullptr);
  // Comes last, because a clip still held by a source counts as in use until the loops above let
  // go of it.
  if (auto* assets = world().services().Find<AssetStore>()) assets->ReleaseUnreferenced();
}

// Stops and empties the pools and the feedback source, and forgets what was paused, so a later
// resume starts nothing. The theme sources are not touched.
void AudioSystem::_Reset() {
  currentlyPlaying_.clear();
  pausedByUs_.clear();
  if (feedbackSource_) {
    feedbackSource_->Stop();
    feedbackSource_->SetClip(nullptr);
  }
  for (auto* pool : {&musicTrackSources, &narrativeTrackSources, &gameplayTrackSources, &guiTrackSources})
    for (Source* s : *pool) {
      if (!s) continue;
      s->Stop();
      s->SetClip(nullptr);
      s->SetTime(0);
    }
}

// ---- rewind ---------------------------------------------------------------------------------

void AudioSystem::_AllowRewind(bool state) {
  allowRewind_ = state;
  world().log().Info(Format("AllowRewind: {0}", state));
}

void AudioSystem::_RewindSeconds(float seconds) {
  world().log().Info(Format("Rewind is allowed: {0}", allowRewind_));
  // A refused rewind raises no event either, so listeners keep their time.
  if (!allowRewind_) return;
  if (Source* main = MainNarration()) {
    // At 20 s a rewind of 10 lands on 10 and just moves the narration. At 12 s it would land on 2,
    // which is not above 5, so the narration and the timeline both start over.
    if (main->time() - seconds > 5) {
      main->SetTime(main->time() - seconds);
      world().log().Info("Rewind");
    } else {
      main->SetTime(0);
      // The playmode timeline back to the start of the current step, running (the hook
      // lets a host without the time bar follow).
      if (auto* timeline = UpdateGUITimeline::Instance()) {
        timeline->Reset();
        timeline->Resume();
      }
      if (restartTimeline) restartTimeline();
    }
  }
  // Raised even when no narration is marked, and with the seconds asked for, not the distance
  // moved: at 8 s a rewind of 10 still announces 10.
  RewindCallback().Raise(this, RewindEventArgs{seconds});
}

// Unlike a rewind this does not ask `allowRewind_`. Listeners get the same event with the sign
// turned: 10 s forward arrives as -10.
void AudioSystem::_ForWardSeconds(float seconds) {
  if (Source* main = MainNarration()) main->SetTime(main->time() + seconds);
  world().log().Info("forward");
  RewindCallback().Raise(this, RewindEventArgs{-seconds});
}

void AudioSystem::LogPlayingSources() {
  for (const Tracked& t : sources_) {
    if (t.gone() || !t.source->isPlaying()) continue;
    Source* s = t.source;
    // A playing source may hold no clip, in which case the name is left empty.
    world().log().Info(s->name() + " is playing " + (s->clip() ? s->clip()->name() : std::string()));
  }
  world().log().Info("---------------------------");
}

}  // namespace qor
