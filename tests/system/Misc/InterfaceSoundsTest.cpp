// The interface sounds of a chapter: the automatic pause and resume cues and the
// chapter-finished sound come from the clip library and play on the GUI track when their
// moment comes, once each, and are not silenced by the pause they announce.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "system/EventSystem/ChapterFixture.h"
#include "system/GUI/AudioManager.h"
#include "system/Misc/AutopauseSystem.h"

using namespace qor;

namespace {

// Follows the GUI sources frame by frame and notes each start of a clip on one of them.
class GuiTrackWatch {
 public:
  struct Start {
    const platform::AudioClip* clip;
    double time;
  };

  void Sample(double now) {
    auto& gui = AudioSystem::Instance()->guiTrackSources;
    last_.resize(gui.size(), nullptr);
    for (std::size_t i = 0; i < gui.size(); ++i) {
      const auto* s = gui[i];
      const platform::AudioClip* playing = s->isPlaying() && s->clip() ? s->clip().get() : nullptr;
      if (playing && playing != last_[i]) starts.push_back({playing, now});
      last_[i] = playing;
    }
  }
  std::vector<double> StartsOf(const AudioManager::ClipPtr& clip) const {
    std::vector<double> out;
    for (const auto& s : starts)
      if (s.clip == clip.get()) out.push_back(s.time);
    return out;
  }
  // GUI sources playing `clip` now.
  static int Playing(const AudioManager::ClipPtr& clip) {
    int n = 0;
    for (const auto* s : AudioSystem::Instance()->guiTrackSources) n += s->isPlaying() && s->clip() == clip;
    return n;
  }

  std::vector<Start> starts;

 private:
  std::vector<const platform::AudioClip*> last_;
};

class InterfaceSoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The three cues as the clip library finds them: "AudioFiles/<name>" in the content.
    WriteSilence("AutoPause", 0.5);
    WriteSilence("AutoResume", 0.5);
    WriteSilence("ChapterFinished", 1.0);
    auto* library = AudioSystem::GetAudioManager();
    ASSERT_NE(library, nullptr);
    library->LoadAppAudioClips();
    autoPause = library->GetAppAudioClip(AudioClipTypes::AutoPause);
    autoResume = library->GetAppAudioClip(AudioClipTypes::AutoResume);
    chapterFinished = library->GetAppAudioClip(AudioClipTypes::ChapterFinished);
    ASSERT_TRUE(autoPause && autoResume && chapterFinished);
  }

  void WriteSilence(const std::string& name, double seconds) {
    const auto dir = f.root / "AudioFiles";
    std::filesystem::create_directories(dir);
    SF_INFO info{};
    info.samplerate = 1000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((dir / (name + ".wav")).string().c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<short> samples(static_cast<std::size_t>(seconds * info.samplerate), 0);
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
  }

  // Runs frames one at a time, watching the GUI track, until `done` holds after a frame.
  bool RunWatching(const std::function<bool()>& done, double maxSeconds) {
    return f.w->RunUntil(
        [&] {
          watch.Sample(f.w->clock().time);
          return done();
        },
        maxSeconds);
  }
  void RunWatchingFor(double seconds) {
    RunWatching([] { return false; }, seconds);
  }

  test::ChapterFixture f;
  GuiTrackWatch watch;
  AudioManager::ClipPtr autoPause, autoResume, chapterFinished;
  std::vector<std::pair<PauseState, double>> states;
  platform::Subscription sub = EventSystem::PauseStateEvent().Subscribe(
      [this](const void*, const EventSignalStateEventArgs& e) { states.push_back({e.PauseState, f.w->clock().time}); });
};

platform::Vector3 Moving() { return {0, 0, std::sqrt(2.0f)}; }  // energy 1
platform::Vector3 Still() { return {0, 0, 1}; }                  // energy 0

TEST_F(InterfaceSoundsTest, TheAutomaticPauseAndResumeCuesPlayOnTheGuiTrackOnceAtTheirMoment) {
  f.Media("P0", 0, "Part", {{"narrativeTrackPath", f.Narration("n0", 120)}});
  f.Controller();
  auto& acc = f.w->Service<platform::Accelerometer>();
  acc.SetCurrent(Moving());
  EventSystem::StartGameplay();  // the automatic pause is armed 15 s later
  RunWatchingFor(16);
  EXPECT_TRUE(watch.starts.empty()) << "no interface sound while the pupil moves";

  acc.SetCurrent(Still());
  ASSERT_TRUE(RunWatching([] { return AutopauseSystem::IsPaused(); }, 3));
  const double pausedAt = f.w->clock().time;
  EXPECT_EQ(watch.StartsOf(autoPause), std::vector<double>{pausedAt}) << "in the frame of the pause";
  EXPECT_EQ(GuiTrackWatch::Playing(autoPause), 1);
  EXPECT_EQ(f.PlayingNarrations(), 0) << "the story is paused";
  RunWatchingFor(0.3);
  EXPECT_EQ(GuiTrackWatch::Playing(autoPause), 1) << "the pause does not silence its own cue";

  acc.SetCurrent(Moving());
  ASSERT_TRUE(RunWatching([] { return !AutopauseSystem::IsPaused(); }, 3));
  const double resumedAt = f.w->clock().time;
  EXPECT_EQ(watch.StartsOf(autoResume), std::vector<double>{resumedAt}) << "in the frame the pause ends";
  EXPECT_EQ(GuiTrackWatch::Playing(autoResume), 1);
  EXPECT_EQ(f.PlayingNarrations(), 0) << "the story waits for the cue";
  ASSERT_TRUE(RunWatching([&] { return !states.empty() && states.back().first == PauseState::Resumed; }, 3));
  EXPECT_NEAR(f.w->clock().time - resumedAt, AutopauseSystem::kResumeVoiceLeadS, 0.05);
  EXPECT_EQ(f.PlayingNarrations(), 1);

  RunWatchingFor(3);
  EXPECT_EQ(watch.StartsOf(autoPause).size(), 1u);
  EXPECT_EQ(watch.StartsOf(autoResume).size(), 1u);
  EXPECT_TRUE(watch.StartsOf(chapterFinished).empty());
  EXPECT_EQ(watch.starts.size(), 2u) << "nothing else on the GUI track";
}

TEST_F(InterfaceSoundsTest, TheChapterFinishedSoundPlaysOnceWhenTheChapterEndsAndIsHeardToItsEnd) {
  f.Media("P0", 0, "Part", {{"narrativeTrackPath", f.Narration("n0", 8)}});
  auto& c = f.Controller();
  f.w->Service<platform::Accelerometer>().SetCurrent(Moving());
  EventSystem::StartGameplay();
  ASSERT_TRUE(RunWatching([&] { return f.w.Logged("Chapter has ended"); }, 10));
  const double endedAt = f.w->clock().time;
  EXPECT_EQ(watch.StartsOf(chapterFinished), std::vector<double>{endedAt}) << "in the frame the chapter ends";
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), std::make_pair(PauseState::Paused, endedAt)) << "with the chapter's pause";
  EXPECT_TRUE(c.chapterFinished());

  // The clip plays through its second although gameplay is paused, then ends.
  RunWatchingFor(0.9);
  EXPECT_EQ(GuiTrackWatch::Playing(chapterFinished), 1);
  RunWatchingFor(0.2);
  EXPECT_EQ(GuiTrackWatch::Playing(chapterFinished), 0);
  RunWatchingFor(2);
  EXPECT_EQ(watch.StartsOf(chapterFinished).size(), 1u);
  EXPECT_TRUE(watch.StartsOf(autoPause).empty()) << "the chapter's pause is by hand, not automatic";
  EXPECT_EQ(watch.starts.size(), 1u);
}

}  // namespace
