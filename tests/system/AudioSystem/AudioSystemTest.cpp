// The audio track system: the play step per fade kind, pools, pause and resume of what it
// paused, feedback, clean-up and reset, rewind and forward, the delayed cleaner.
#include <gtest/gtest.h>

#include "platform/AudioTestClips.h"
#include "platform/audio/AudioDevice.h"
#include "platform/scene/GameObject.h"
#include "support/TestWorld.h"
#include "system/AudioSystem/AudioSourceMemoryCleaner.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/AudioSystem/MainTrack.h"

namespace qor {
namespace {

using platform::AudioSource;
using test::LevelClip;

// One frame is 1/32 s = 0.03125 s, so sums of frame times carry no rounding error and the tests
// can compare clip times and volumes for equality.
constexpr float kFps = 32;  // frame steps exact in binary
// Frames in one second at kFps; kSecond / 2 is thus 16 frames, or 0.5 s.
constexpr int kSecond = 32;

// Gives each test a new world with its own audio system. PlayAudio and the other static calls
// reach that system, while the tests inspect the pools through the audio pointer. The music pool
// holds three sources, which the full-track test relies on.
class AudioSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio = &AudioSystem::CreateInScene(*w, AudioSystem::PoolSizes{3, 2, 2, 2});
    // One frame runs first so that the tests begin with a scene that has already been updated
    // once.
    w->RunFrames(1, kFps);
  }
  // Reads the mark kept by the MainTrack component next to the source. The component is
  // dereferenced unchecked, so pass only sources that have one.
  bool IsMain(AudioSource* s) { return s->gameObject().GetComponent<MainTrack>()->playingRightNow; }
  test::TestWorld w;
  AudioSystem* audio = nullptr;
};

// ---- the play step --------------------------------------------------------------------------

TEST_F(AudioSystemTest, NoFadeEndsALoopingTrackAndLetsAPlainOneRunOut) {
  // The pool is held by reference, and a clip goes to the first free source in it, so the indices
  // below follow from which sources are busy. In PlayAudio the third argument is the loop flag and
  // the last one marks a one-shot.
  auto& m = audio->musicTrackSources;
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("challengeLoop", 10), true, AudioFade::None, false);
  ASSERT_TRUE(m[0]->isPlaying());
  ASSERT_TRUE(m[0]->loop);
  w->RunFrames(8, kFps);

  // A part's music: the loop fades out over one second and loses its loop flag.
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("partMusic", 3), false, AudioFade::None, false);
  EXPECT_TRUE(m[1]->isPlaying());
  EXPECT_EQ(m[1]->clip()->name(), "partMusic");
  EXPECT_EQ(m[1]->volume(), 1.0f);
  EXPECT_FALSE(m[0]->loop);
  // Sixteen frames are half of the one-second fade, so the volume must lie strictly between the
  // ends.
  w->RunFrames(kSecond / 2, kFps);
  EXPECT_TRUE(m[0]->isPlaying());
  EXPECT_GT(m[0]->volume(), 0.0f);
  EXPECT_LT(m[0]->volume(), 1.0f);
  // Seventeen more make 33 frames, one past the full second, so the fade has taken its last step
  // and stopped the source.
  w->RunFrames(kSecond / 2 + 1, kFps);
  EXPECT_FALSE(m[0]->isPlaying());
  EXPECT_EQ(m[0]->volume(), 0.0f);

  // A second plain clip while the first plays: the first runs on to its own end.
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("next", 3), false, AudioFade::None, false);
  // The faded loop has freed the first source, so the new clip lands there and not on the third.
  EXPECT_EQ(m[0]->clip()->name(), "next");
  // partMusic has run for 33 frames; 32 more make 65, about 2.03 s of its 3 s. Had the new clip
  // started a fade on it, the fade would be nearly over by now and the volume far below 1.
  w->RunFrames(kSecond, kFps);
  EXPECT_TRUE(m[1]->isPlaying());
  EXPECT_EQ(m[1]->volume(), 1.0f);
  w->RunFrames(kSecond, kFps);  // partMusic has played its 3 s
  EXPECT_FALSE(m[1]->isPlaying());
  EXPECT_TRUE(m[0]->isPlaying());
}

// Fades belong to a source, not to a clip. A fade that outlived its clip would turn down and stop
// whatever was put on the source next.
TEST_F(AudioSystemTest, ANewClipOnASourceEndsTheOldFadesOnIt) {
  auto& m = audio->musicTrackSources;
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("loop", 10), true, AudioFade::None, false);
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("part", 10), false, AudioFade::None, false);
  w->RunFrames(kSecond / 2, kFps);  // the loop is half faded out
  AudioSystem::PauseAudio();        // paused sources count as free
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("new", 10), false, AudioFade::None, false);
  // Precondition of the test: the new clip must have landed on the source whose fade is still
  // under way.
  ASSERT_EQ(m[0]->clip()->name(), "new");
  // The old fade had about 16 frames left, so 32 are enough for it to have silenced and stopped
  // the new clip if it were still running.
  w->RunFrames(kSecond, kFps);
  EXPECT_TRUE(m[0]->isPlaying());
  EXPECT_EQ(m[0]->volume(), 1.0f);
}

TEST_F(AudioSystemTest, FadeInRisesSmoothlyToExactlyOneAndLeavesThePlayingSourceAlone) {
  auto& m = audio->musicTrackSources;
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("old", 10), true, AudioFade::None, false);
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("new", 10), false, AudioFade::FadeIn, false);
  EXPECT_TRUE(m[1]->isPlaying());
  // The volume is read before any frame has run: the source must start near silence, with no burst
  // at full volume.
  float last = m[1]->volume();
  EXPECT_LT(last, 0.05f);
  for (int f = 0; f < kSecond; ++f) {
    w->RunFrames(1, kFps);
    // Equal neighbours are accepted because the curve is flat at both ends, where a step may be
    // too small to change the value.
    EXPECT_GE(m[1]->volume(), last);
    last = m[1]->volume();
  }
  // One frame beyond the second makes sure that the last step is in. The volume must be exactly 1,
  // with no remainder left by the curve.
  w->RunFrames(1, kFps);
  EXPECT_EQ(m[1]->volume(), 1.0f);
  // Unlike the play step without a fade, a fade-in neither fades out the loop already playing nor
  // clears its loop flag.
  EXPECT_TRUE(m[0]->isPlaying());
  EXPECT_TRUE(m[0]->loop);
  EXPECT_EQ(m[0]->volume(), 1.0f);
}

TEST_F(AudioSystemTest, CrossFadeHandsOverAndStopsTheOldSource) {
  auto& n = audio->narrativeTrackSources;
  AudioSystem::PlayAudio(TrackType::Narrative, LevelClip("a", 10), false, AudioFade::None, false);
  AudioSystem::PlayAudio(TrackType::Narrative, LevelClip("b", 10), false, AudioFade::CrossFade, false);
  // The two log texts are matched whole, with the space in the first and none in the second.
  EXPECT_TRUE(w.Logged("P_SOURCE NarrativeSource1"));
  EXPECT_TRUE(w.Logged("F_SOURCENarrativeSource2"));
  // Fifteen frames are expected to give the midpoint, so the fade runs one frame step ahead of the
  // frames counted here.
  w->RunFrames(kSecond / 2 - 1, kFps);  // half-way
  EXPECT_NEAR(n[1]->volume(), 0.5f, 0.01f);
  EXPECT_NEAR(n[0]->volume(), 0.5f, 0.01f);
  // Both curves use the same progress and complement each other, so the sum of the volumes stays
  // at 1 within rounding.
  EXPECT_NEAR(n[0]->volume() + n[1]->volume(), 1.0f, 1e-5);
  w->RunFrames(kSecond / 2 + 1, kFps);
  EXPECT_EQ(n[1]->volume(), 1.0f);
  EXPECT_EQ(n[0]->volume(), 0.0f);
  EXPECT_FALSE(n[0]->isPlaying());
  EXPECT_TRUE(n[1]->isPlaying());
  // The main mark moves with the hand-over: the new source gains it and the old one loses it.
  EXPECT_TRUE(IsMain(n[1]));
  EXPECT_FALSE(IsMain(n[0]));

  // Without a playing source a cross-fade just plays.
  AudioSystem::PlayAudio(TrackType::Gameplay, LevelClip("g", 2), false, AudioFade::CrossFade, false);
  EXPECT_TRUE(audio->gameplayTrackSources[0]->isPlaying());
  EXPECT_EQ(audio->gameplayTrackSources[0]->volume(), 1.0f);
}

// A one-shot takes a source from the pool but is left out of the list of playing sources.
// PauseAudio works from that list, so the sound plays on through a pause.
TEST_F(AudioSystemTest, OneShotPlaysButIsNotTracked) {
  auto& g = audio->guiTrackSources;
  AudioSystem::PlayAudio(TrackType::GUI, LevelClip("finished", 2), false, AudioFade::None, true);
  EXPECT_TRUE(g[0]->isPlaying());
  EXPECT_TRUE(audio->currentlyPlayingSources().empty());
  AudioSystem::PauseAudio();
  EXPECT_TRUE(g[0]->isPlaying());
  // The clip lasts 2 s, or 64 frames; the extra frame lets the source notice its end.
  w->RunFrames(2 * kSecond + 1, kFps);
  EXPECT_FALSE(g[0]->isPlaying());
}

TEST_F(AudioSystemTest, MissingClipsAndWrongTracksPlayNothing) {
  AudioSystem::PlayAudio(TrackType::Music, nullptr, false, AudioFade::None, false);
  // The theme tracks have dedicated sources and no pool, so PlayAudio ignores them.
  AudioSystem::PlayAudio(TrackType::GUIThemeStory, LevelClip("t", 2), false, AudioFade::None, false);
  for (auto* s : audio->musicTrackSources) EXPECT_FALSE(s->isPlaying());
  EXPECT_FALSE(audio->guiThemeStoryTrack->isPlaying());
  EXPECT_TRUE(audio->currentlyPlayingSources().empty());
  // Both calls are turned away before a free source is looked for, so neither may produce the
  // warning of a full track.
  EXPECT_EQ(w.CountLogsStartingWith("[Audio] no free"), 0);
}

TEST_F(AudioSystemTest, FullTrackWarnsAndDropsTheClip) {
  // The clips do not loop, so starting one leaves those before it playing, and three of them fill
  // the pool.
  for (const char* name : {"m1", "m2", "m3"})
    AudioSystem::PlayAudio(TrackType::Music, LevelClip(name, 10), false, AudioFade::None, false);
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("extra", 10), false, AudioFade::None, false);
  EXPECT_TRUE(w.Logged("[Audio] no free Music source for 'extra' -- not played"));
  // A full track drops the newcomer; it never takes a source from a clip that is playing.
  for (auto* s : audio->musicTrackSources) {
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NE(s->clip()->name(), "extra");
  }
}

// ---- pause and resume -----------------------------------------------------------------------

TEST_F(AudioSystemTest, ResumesExactlyWhatItPaused) {
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("music", 10), true, AudioFade::None, false);
  AudioSystem::PlayAudio(TrackType::Narrative, LevelClip("story", 10), false, AudioFade::None, false);
  AudioSystem::PlayFeedback(LevelClip("line", 10));
  // Paused elsewhere: started through the system, then paused by someone else.
  AudioSystem::PlayAudio(TrackType::Gameplay, LevelClip("sfx", 10), false, AudioFade::None, false);
  AudioSource* elsewhere = audio->gameplayTrackSources[0];
  // This source is already paused when PauseAudio runs, so it must not be counted as paused by the
  // system, nor woken by ResumeAudio.
  elsewhere->Pause();
  // A scene source the system never started.
  auto& outsider = w->scene().CreateObject("Outsider").AddComponent<AudioSource>();
  outsider.SetClip(LevelClip("other", 10));
  outsider.Play();

  // Collected after PlayFeedback, because the feedback source does not exist before its first
  // line.
  AudioSource* ours[] = {audio->musicTrackSources[0], audio->narrativeTrackSources[0], audio->feedbackSource()};
  AudioSystem::PauseAudio();
  for (auto* s : ours) EXPECT_TRUE(s->isPaused()) << s->name();
  // Music, narrative and feedback make three. The source paused elsewhere and the outsider are not
  // among them.
  EXPECT_EQ(audio->pausedByUs().size(), 3u);
  EXPECT_TRUE(outsider.isPlaying());
  w->RunFrames(kSecond, kFps);
  // No frame ran between play and pause, so the position is still exactly 0, and a second of
  // frames while paused must not move it.
  EXPECT_EQ(audio->narrativeTrackSources[0]->time(), 0.0f);

  AudioSystem::ResumeAudio();
  for (auto* s : ours) EXPECT_TRUE(s->isPlaying()) << s->name();
  EXPECT_TRUE(elsewhere->isPaused());
  EXPECT_TRUE(audio->pausedByUs().empty());
  w->RunFrames(kSecond / 2, kFps);
  // Sixteen frames of 1/32 s after the resume give 0.5 s, so playback goes on from where it was
  // held.
  EXPECT_FLOAT_EQ(audio->narrativeTrackSources[0]->time(), 0.5f);
}

TEST_F(AudioSystemTest, EndedSourcesLeaveThePlayingListBeforeAPause) {
  AudioSystem::PlayAudio(TrackType::Gameplay, LevelClip("short", 0.25), false, AudioFade::None, false);
  AudioSystem::PlayAudio(TrackType::Narrative, LevelClip("long", 10), false, AudioFade::None, false);
  // Sixteen frames are twice the length of the short clip, so that source has ended by itself and
  // no call has taken it off the list.
  w->RunFrames(kSecond / 2, kFps);
  AudioSystem::PauseAudio();
  // An ended source left in the list would be recorded as paused by the system, and ResumeAudio
  // could then start it again. The pause therefore leaves just the narrative source in both lists.
  EXPECT_EQ(audio->currentlyPlayingSources(), std::vector<AudioSource*>{audio->narrativeTrackSources[0]});
  EXPECT_EQ(audio->pausedByUs(), std::vector<AudioSource*>{audio->narrativeTrackSources[0]});
}

// ---- feedback -------------------------------------------------------------------------------

TEST_F(AudioSystemTest, FeedbackSourceIsMadeOnFirstUseAndRestartsEachLine) {
  // A missing line must not create the source as a side effect.
  AudioSystem::PlayFeedback(nullptr);
  EXPECT_EQ(audio->feedbackSource(), nullptr);
  EXPECT_FALSE(AudioSystem::IsFeedbackPlaying());

  AudioSystem::PlayFeedback(LevelClip("first", 3));
  AudioSource* fb = audio->feedbackSource();
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(fb->name(), "FeedbackSource");
  EXPECT_EQ(fb->gameObject().parent(), &audio->gameObject());
  // Spoken feedback shares the mixer group of the gameplay track, so the same mixer settings apply
  // to both.
  EXPECT_EQ(fb->outputAudioMixerGroup, audio->gameplayTrackSources[0]->outputAudioMixerGroup);
  EXPECT_FALSE(fb->loop);
  EXPECT_TRUE(AudioSystem::IsFeedbackPlaying());
  w->RunFrames(kSecond, kFps);
  // The first line is 1 s into its 3 s. The second replaces it on the same source and begins at 0;
  // it neither waits nor overlaps.
  AudioSystem::PlayFeedback(LevelClip("second", 3));
  EXPECT_EQ(fb->clip()->name(), "second");
  EXPECT_EQ(fb->time(), 0.0f);
  // The source was already listed for the first line, and the restart must not list it twice.
  EXPECT_EQ(audio->currentlyPlayingSources().size(), 1u);
  AudioSystem::StopFeedback();
  EXPECT_FALSE(AudioSystem::IsFeedbackPlaying());
}

// ---- clean-up and reset ---------------------------------------------------------------------

TEST_F(AudioSystemTest, CleanUpDropsIdleClipsButKeepsPausedAndPlayingOnes) {
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("ended", 0.25), false, AudioFade::None, false);
  AudioSystem::PlayAudio(TrackType::Narrative, LevelClip("paused", 10), false, AudioFade::None, false);
  AudioSystem::PlayAudio(TrackType::GUI, LevelClip("playing", 10), false, AudioFade::None, false);
  // This theme has a clip but was never started, so it counts as idle although it belongs to no
  // pool.
  audio->guiThemeStoryTrack->SetClip(LevelClip("idleTheme", 5));
  w->RunFrames(kSecond / 2, kFps);
  AudioSystem::PauseAudio();
  AudioSource* gui = audio->guiTrackSources[0];
  // The source is now both in the paused list and playing, so the clean-up must keep its clip on
  // either ground.
  gui->UnPause();  // the GUI sound plays on (paused by us, but playing again)

  AudioSystem::CleanUpAudioSources();
  EXPECT_EQ(audio->musicTrackSources[0]->clip(), nullptr);
  EXPECT_NE(audio->narrativeTrackSources[0]->clip(), nullptr);
  EXPECT_NE(gui->clip(), nullptr);
  EXPECT_EQ(audio->guiThemeStoryTrack->clip(), nullptr);
}

// Reset reaches the four kinds of state a paused scene leaves behind: play state, clip, position
// and the two lists. A source left in the paused list would return on the next resume with its
// clip gone.
TEST_F(AudioSystemTest, ResetStopsAndEmptiesThePoolsAndForgetsPauses) {
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("m", 10), true, AudioFade::None, false);
  AudioSystem::PlayAudio(TrackType::Narrative, LevelClip("n", 10), false, AudioFade::None, false);
  AudioSystem::PlayFeedback(LevelClip("f", 10));
  audio->guiThemeChapterTrack->SetClip(LevelClip("theme", 10));
  // Started directly on the source and not through the system, so neither PauseAudio nor Reset
  // touches it.
  audio->guiThemeChapterTrack->Play();
  w->RunFrames(kSecond, kFps);
  AudioSystem::PauseAudio();
  AudioSystem::Reset();
  for (auto* pool : {&audio->musicTrackSources, &audio->narrativeTrackSources})
    for (auto* s : *pool) {
      EXPECT_FALSE(s->isPlaying());
      EXPECT_FALSE(s->isPaused());
      EXPECT_EQ(s->clip(), nullptr);
      EXPECT_EQ(s->time(), 0.0f);
    }
  // The feedback source keeps its object and loses just its clip, so the pointer stays valid after
  // a reset.
  EXPECT_EQ(audio->feedbackSource()->clip(), nullptr);
  EXPECT_TRUE(audio->currentlyPlayingSources().empty());
  EXPECT_TRUE(audio->pausedByUs().empty());
  EXPECT_TRUE(audio->guiThemeChapterTrack->isPlaying());
  // Nothing comes back on resume.
  AudioSystem::ResumeAudio();
  EXPECT_FALSE(audio->narrativeTrackSources[0]->isPlaying());
}

// ---- theme sources --------------------------------------------------------------------------

TEST_F(AudioSystemTest, ThemeFadesStartFromSilenceAndEndStopped) {
  AudioSource* theme = audio->guiThemeStoryTrack;
  // The fade calls take a track and a duration but no clip, so the clip and loop flag must be set
  // beforehand.
  theme->SetClip(LevelClip("theme", 10));
  theme->loop = true;
  AudioSystem::FadeInGUIThemeSource(TrackType::GUIThemeStory, 0.5f);
  EXPECT_TRUE(theme->isPlaying());
  // The source stood at its earlier volume, so the fade-in has to bring it to silence before the
  // first sound.
  EXPECT_LT(theme->volume(), 0.1f);
  w->RunFrames(kSecond / 2 + 1, kFps);
  EXPECT_EQ(theme->volume(), 1.0f);
  AudioSystem::FadeOutGUIThemeSource(TrackType::GUIThemeStory, 0.5f);
  // Eight frames are half of the 0.5 s fade: the source must still be playing and stop only when
  // the fade has ended.
  w->RunFrames(kSecond / 4, kFps);
  EXPECT_TRUE(theme->isPlaying());
  w->RunFrames(kSecond / 4 + 1, kFps);
  EXPECT_FALSE(theme->isPlaying());
  EXPECT_EQ(theme->volume(), 0.0f);
  // Only the theme tracks have dedicated sources.
  AudioSystem::FadeInGUIThemeSource(TrackType::Music, 0.5f);
  EXPECT_FALSE(audio->musicTrackSources[0]->isPlaying());
}

TEST_F(AudioSystemTest, FadeOutTrackFadesTheFirstPlayingSource) {
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("m", 10), true, AudioFade::None, false);
  AudioSystem::FadeOutTrack(TrackType::Music);
  // FadeOutTrack takes no duration; the fade is expected to be over within one second and one
  // frame.
  w->RunFrames(kSecond + 1, kFps);
  EXPECT_FALSE(audio->musicTrackSources[0]->isPlaying());
  EXPECT_EQ(audio->musicTrackSources[0]->volume(), 0.0f);
}

TEST(FadeCurveTest, SmoothAndEndingAtOneAndZero) {
  // The ends are compared for equality because finished fades must leave volumes of exactly 0 and
  // 1, which other tests check.
  EXPECT_EQ(AudioSystem::SmoothFadeIn(0), 0.0f);
  EXPECT_EQ(AudioSystem::SmoothFadeIn(1), 1.0f);
  EXPECT_EQ(AudioSystem::SmoothFadeOut(0), 1.0f);
  EXPECT_EQ(AudioSystem::SmoothFadeOut(1), 0.0f);
  EXPECT_EQ(AudioSystem::SmoothFadeIn(1.5f), 1.0f);  // overshoot of the last frame
  // Progress below 0 is clamped as well, so a curve never gives a volume outside 0 to 1.
  EXPECT_EQ(AudioSystem::SmoothFadeIn(-0.5f), 0.0f);
  EXPECT_FLOAT_EQ(AudioSystem::SmoothFadeIn(0.5f), 0.5f);
  // Flat at both ends: the first and last steps are much smaller than a linear one.
  EXPECT_LT(AudioSystem::SmoothFadeIn(0.01f), 0.001f);
  // The top mirrors the bottom: a linear curve would give 0.99 here.
  EXPECT_GT(AudioSystem::SmoothFadeIn(0.99f), 0.999f);
}

// ---- rewind and forward ---------------------------------------------------------------------

class RewindTest : public AudioSystemTest {
 protected:
  void SetUp() override {
    AudioSystemTest::SetUp();
    // Stands in for the time keepers that follow the narration. An event carries the seconds to go
    // back, so a negative amount moves a keeper ahead.
    sub = AudioSystem::RewindCallback().Subscribe([this](const void*, const RewindEventArgs& e) {
      received.push_back(e.Seconds);
      keeperTime = RewindEventArgs::Apply(keeperTime, e.Seconds);
    });
    // The system calls this hook when a rewind goes back to the beginning; counting the calls
    // tells a restart from a plain move.
    audio->restartTimeline = [this] { ++timelineRestarts; };
    // A 60 s clip keeps the positions set below, up to 30 s, well inside it.
    AudioSystem::PlayAudio(TrackType::Narrative, LevelClip("part", 60), false, AudioFade::None, false);
    narration = audio->narrativeTrackSources[0];
  }
  // Being in the derived fixture, the subscription ends before the base fixture destroys the
  // world.
  platform::Subscription sub;
  std::vector<float> received;
  float keeperTime = 20;
  int timelineRestarts = 0;
  AudioSource* narration = nullptr;
};

TEST_F(RewindTest, BackByTheAmountOrRestartWithTheFullAmountSent) {
  struct Case {
    float at, expected;
    int restarts;
  };
  // From 12 s a rewind of 5 s lands on 7 s. From 9 s it goes to 0 and restarts the timeline, and
  // so it does from 10 s, where plain subtraction would give 5 s. The boundary therefore belongs
  // to the restart.
  for (const Case& c : {Case{12, 7, 0}, Case{9, 0, 1}, Case{10, 0, 1}}) {
    received.clear();
    timelineRestarts = 0;
    AudioSystem::AllowRewind(true);
    narration->SetTime(c.at);
    AudioSystem::RewindSeconds(5);
    EXPECT_FLOAT_EQ(narration->time(), c.expected) << c.at;
    EXPECT_EQ(timelineRestarts, c.restarts) << c.at;
    // Listeners get the full 5 s even when the narration restarts, so they subtract the amount
    // asked for and not the distance the clip moved.
    EXPECT_EQ(received, std::vector<float>{5}) << c.at;
    EXPECT_TRUE(narration->isPlaying());
  }
  EXPECT_TRUE(w.Logged("AllowRewind: True"));
  EXPECT_TRUE(w.Logged("Rewind is allowed: True"));
  // Lines beginning with AllowRewind do not match this prefix. The two restarts log no move back,
  // so just the case at 12 s adds the fourth line.
  EXPECT_EQ(w.CountLogsStartingWith("Rewind"), 3 + 1);  // three checks, one move back
}

TEST_F(RewindTest, DisallowedRewindOnlyLogs) {
  narration->SetTime(12);
  AudioSystem::RewindSeconds(5);  // rewinding starts disallowed
  EXPECT_TRUE(w.Logged("Rewind is allowed: False"));
  EXPECT_FLOAT_EQ(narration->time(), 12);
  // Listeners must not hear of a refused rewind, or their clocks would fall behind a narration
  // that never moved.
  EXPECT_TRUE(received.empty());
  AudioSystem::AllowRewind(false);
  EXPECT_TRUE(w.Logged("AllowRewind: False"));
}

TEST_F(RewindTest, ForwardMovesNarrationAndKeepersAheadEvenWhenRewindIsOff) {
  narration->SetTime(12);
  AudioSystem::ForWardSeconds(10);
  EXPECT_FLOAT_EQ(narration->time(), 22);
  // Forward uses the rewind event with the sign turned: the keeper at 20 s receives -10 and
  // arrives at 30 s.
  EXPECT_EQ(received, std::vector<float>{-10});
  EXPECT_FLOAT_EQ(keeperTime, 30);
  EXPECT_TRUE(w.Logged("forward"));
}

TEST_F(RewindTest, MainNarrationIsTheNarrativeSourceStartedLast) {
  AudioSystem::AllowRewind(true);
  AudioSystem::PlayAudio(TrackType::Narrative, LevelClip("next", 60), false, AudioFade::None, false);
  AudioSource* next = audio->narrativeTrackSources[1];
  // Both narrations play at once, so the main mark alone decides which one a rewind moves.
  EXPECT_EQ(audio->MainNarration(), next);
  narration->SetTime(30);
  // Far enough from the start for a plain move: 20 - 5 = 15, with no restart.
  next->SetTime(20);
  AudioSystem::RewindSeconds(5);
  EXPECT_FLOAT_EQ(next->time(), 15);
  EXPECT_FLOAT_EQ(narration->time(), 30);
}

// Once both narrations have ended, no playing source is left to hand the mark over. The new one
// must clear it from idle sources too, or two would be marked and a rewind could move the silent
// one.
TEST_F(AudioSystemTest, ANarrationStartedAfterTheOthersEndedTakesTheMainMarkFromThemAll) {
  auto& n = audio->narrativeTrackSources;
  AudioSystem::PlayAudio(TrackType::Narrative, LevelClip("first", 2), false, AudioFade::None, false);
  w->RunFrames(kSecond, kFps);
  AudioSystem::PlayAudio(TrackType::Narrative, LevelClip("second", 2), false, AudioFade::None, false);
  ASSERT_EQ(audio->MainNarration(), n[1]);
  w->RunFrames(3 * kSecond, kFps);  // both ended, as during a challenge between two parts
  ASSERT_FALSE(n[0]->isPlaying());
  ASSERT_FALSE(n[1]->isPlaying());

  AudioSystem::PlayAudio(TrackType::Narrative, LevelClip("third", 60), false, AudioFade::None, false);
  // The first source is free again and is reused, while the mark still lay on the second.
  ASSERT_EQ(n[0]->clip()->name(), "third");
  EXPECT_EQ(audio->MainNarration(), n[0]);
  EXPECT_FALSE(IsMain(n[1]));
  AudioSystem::AllowRewind(true);
  n[0]->SetTime(20);
  AudioSystem::RewindSeconds(5);
  EXPECT_FLOAT_EQ(n[0]->time(), 15);
}

TEST_F(AudioSystemTest, DeveloperListingNamesThePlayingSources) {
  AudioSystem::PlayAudio(TrackType::Narrative, LevelClip("part", 10), false, AudioFade::None, false);
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("ended", 0.25), false, AudioFade::None, false);
  // The 0.25 s clip has ended after 16 frames, so its source must be missing from the listing.
  w->RunFrames(kSecond / 2, kFps);
  audio->LogPlayingSources();
  EXPECT_TRUE(w.Logged("NarrativeSource1 is playing part"));
  EXPECT_EQ(w.CountLogsStartingWith("MusicSource1"), 0);
  // A dashed line closes the listing and is the last message logged.
  EXPECT_EQ(w.logs.back().text, "---------------------------");
}

// ---- delayed cleaner ------------------------------------------------------------------------

TEST_F(AudioSystemTest, DelayedCleanerWaitsItsDelayAndHonoursRewinds) {
  AudioSystem::PlayAudio(TrackType::Music, LevelClip("short", 0.25), false, AudioFade::None, false);
  // The cleaner is created after the clip was started; its own clock begins here.
  auto& cleaner = w->scene().CreateObject("Cleaner").AddComponent<AudioSourceMemoryCleaner>();
  w->RunFrames(5 * kSecond, kFps);
  AudioSystem::AllowRewind(true);
  AudioSystem::RewindSeconds(3);  // 5 s -> 2 s
  // Rewind events are sent even though no narration plays, and the cleaner takes the 3 s off its
  // clock. The tolerance covers one frame of about 0.03 s.
  EXPECT_NEAR(cleaner.timer(), 2.0f, 0.05f);
  w->RunFrames(3 * kSecond, kFps);  // 5 s on its clock
  // Eight seconds of frames have run, but the cleaner counts 5. Without the rewind the clip would
  // already be gone.
  EXPECT_NE(audio->musicTrackSources[0]->clip(), nullptr);
  // With 34 more frames its clock passes 6 s, which is beyond the delay.
  w->RunFrames(kSecond + 2, kFps);
  EXPECT_EQ(audio->musicTrackSources[0]->clip(), nullptr);
  EXPECT_FALSE(cleaner.enabled());
  // After its single clean-up the cleaner switches itself off and drops its rewind subscription,
  // so later rewinds no longer reach it.
  EXPECT_EQ(AudioSystem::RewindCallback().SubscriberCount(), 0u);
}

}  // namespace
}  // namespace qor
