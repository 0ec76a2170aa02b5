// The audio back end: clips from files, source timing with and without rendering, the mix,
// the WAV writer and the device ring.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sndfile.h>

#include <cstdlib>
#include <fstream>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioRingBuffer.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/NullAudioSink.h"
#include "platform/audio/SdlAudioSink.h"
#include "platform/audio/WavFileAudioSink.h"
#include "platform/AudioTestClips.h"
#include "support/TestWorld.h"

namespace qor::platform {
namespace {

using test::CaptureSink;
using test::LevelClip;

// ---- clips ----------------------------------------------------------------------------------

struct FileCase {
  const char* file;
  // A libsndfile format: the container combined with the sample encoding.
  int format;
  int rate;
  int channels;
  double seconds;
};

class AudioClipFileTest : public ::testing::TestWithParam<FileCase> {};

// Opening and decoding are two steps. FromFile has to know name, rate, channels and length from
// the header, and Load then fills in the samples without changing rate or channel count.
TEST_P(AudioClipFileTest, HeaderFirstSamplesOnLoadAtTheClipsOwnSize) {
  const FileCase c = GetParam();
  auto dir = test::MakeTempFolder("clip");
  const auto path = dir / c.file;
  ASSERT_TRUE(test::WriteToneFile(path, c.rate, c.channels, c.seconds, c.format));

  std::string error;
  auto clip = AudioClip::FromFile(path, &error);
  ASSERT_NE(clip, nullptr) << error;
  EXPECT_EQ(clip->name(), path.stem().string());
  EXPECT_EQ(clip->frequency(), c.rate);
  EXPECT_EQ(clip->channels(), c.channels);
  EXPECT_NEAR(clip->length(), c.seconds, 1e-3);
  // Opening reads the header only: nothing decoded yet.
  EXPECT_FALSE(clip->IsLoaded());
  EXPECT_EQ(clip->DecodedBytes(), 0u);

  ASSERT_TRUE(clip->Load());
  EXPECT_EQ(clip->DecodedBytes(), static_cast<std::size_t>(clip->samples()) * c.channels * sizeof(float));
  // The minute of speech gives 60 × 22050 frames of one 4-byte float, 5,292,000 bytes. Decoding it
  // at 48 kHz or in stereo would break this limit.
  EXPECT_LE(clip->DecodedBytes(), 6u * 1000 * 1000);
  float peak = 0;
  for (float v : clip->Data()) peak = std::max(peak, std::abs(v));
  // The tolerance leaves room for Vorbis, which does not give back the exact samples.
  EXPECT_NEAR(peak, 0.5f, 0.05f);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioClipFileTest,
    ::testing::Values(
        // A minute of 22 kHz mono speech stays under 6 MB decoded.
        FileCase{"speech.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 60.0},
        FileCase{"music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 0.5}),
    [](const auto& test) { return std::string(test.param.file).substr(0, std::string(test.param.file).find('.')); });

TEST(AudioClipTest, MissingOrBrokenFilesGiveNoClipAndAReason) {
  auto dir = test::MakeTempFolder("clip");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // clip is opened.
  std::ofstream(dir / "junk.wav") << "this is not a sound file";
  for (const char* name : {"missing.wav", "junk.wav"}) {
    std::string error;
    EXPECT_EQ(AudioClip::FromFile(dir / name, &error), nullptr) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  std::filesystem::remove_all(dir);
}

TEST(AudioClipTest, AHeaderClaimingMoreThanAClipMayHoldIsRefusedBeforeAnythingIsDecoded) {
  auto dir = test::MakeTempFolder("clip");
  // 28,800,000 frames, or 57,600,000 samples in stereo, which is the largest case that opens. The
  // mono case has the same number of samples but lasts 1200 s and is refused, so length is limited
  // as well as size. Eight channels for five minutes stay within the length but come to
  // 115,200,000 samples.
  const std::int64_t tenMinutesAt48k = 10 * 60 * 48000;
  const struct {
    const char* what;
    int rate;
    int channels;
    std::int64_t frames;
    bool opens;
  } cases[] = {
      // 2^30 frames would be 4.3 GB of floats.
      {"a billion frames", 22050, 1, std::int64_t{1} << 30, false},
      {"ten minutes at 48 kHz in stereo", 48000, 2, tenMinutesAt48k, true},
      {"one frame more", 48000, 2, tenMinutesAt48k + 1, false},
      {"the same samples in mono", 48000, 1, 2 * tenMinutesAt48k, false},  // twenty minutes
      {"few samples but hours long", 8, 1, 8 * 3600, false},
      {"eight channels of five minutes", 48000, 8, tenMinutesAt48k / 2, false},
      {"a short narration", 22050, 1, 22050 * 50, true},
  };
  for (const auto& c : cases) {
    const auto path = dir / "clip.wav";
    ASSERT_TRUE(test::WriteFlacHeaderOnly(path, c.rate, c.channels, static_cast<std::uint64_t>(c.frames)));
    // A FLAC file's 4-byte marker, 4-byte block header and 34-byte stream information make 42
    // bytes. No audio follows, so whatever opens here was judged by its header alone.
    ASSERT_EQ(std::filesystem::file_size(path), 42u);
    std::string error;
    const auto clip = AudioClip::FromFile(path, &error);
    EXPECT_EQ(clip != nullptr, c.opens) << c.what << ": " << error;
    if (clip) {
      EXPECT_EQ(clip->samples(), c.frames) << c.what;
      EXPECT_FALSE(clip->IsLoaded());
    } else {
      // The reason has to name both the limit and the file.
      EXPECT_NE(error.find("more than a clip may hold"), std::string::npos) << c.what << ": " << error;
      EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    }
  }
  // Something that is no file at all is refused before libsndfile sees it.
  std::filesystem::create_directory(dir / "folder.wav");
  std::string error;
  EXPECT_EQ(AudioClip::FromFile(dir / "folder.wav", &error), nullptr);
  EXPECT_EQ(error, "not a regular file: " + (dir / "folder.wav").string());
  std::filesystem::remove_all(dir);
}

// ---- source timing --------------------------------------------------------------------------

// Frames at 32 fps: the steps are exact in binary, so times can be compared exactly.
constexpr float kFps = 32;

// Runs every timing test twice, with a sink that takes no samples (false) and with one that
// captures the mix (true). Both must give the same times, or a headless run would drift from one
// with sound.
class SourceTimingTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The device is put in place before the source is made, so the sink under test serves it from
    // its first frame.
    if (GetParam())
      w->services().Emplace<AudioDevice>(std::make_unique<CaptureSink>(48000, 48000 * 8));
    else
      w->services().Emplace<AudioDevice>(std::make_unique<NullAudioSink>());
    source = &w->scene().CreateObject("S").AddComponent<AudioSource>();
  }
  test::TestWorld w;
  AudioSource* source = nullptr;
};

TEST_P(SourceTimingTest, PlayOnceEndsExactlyAtTheClipsLength) {
  source->SetClip(LevelClip("one", 1.0));
  source->Play();
  w->RunFrames(16, kFps);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.5f);
  // Frame 31 stands at 0.96875 s and still plays; frame 32 reaches 1.0 s, ends the clip and
  // rewinds the time to 0. An end by itself must not look like a pause.
  w->RunFrames(15, kFps);
  EXPECT_TRUE(source->isPlaying());
  w->RunFrames(1, kFps);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.0f);
  EXPECT_FALSE(source->isPaused());
}

TEST_P(SourceTimingTest, LoopWrapsAndKeepsPlaying) {
  source->SetClip(LevelClip("loop", 1.0));
  source->loop = true;
  source->Play();
  w->RunFrames(40, kFps);  // 1.25 s
  EXPECT_TRUE(source->isPlaying());
  // 1.25 s less one pass of the 1.0 s clip. The remainder is kept, where a restart at 0 would lose
  // it.
  EXPECT_FLOAT_EQ(source->time(), 0.25f);
}

TEST_P(SourceTimingTest, PauseHoldsTimeAndStopRewindsToStart) {
  source->SetClip(LevelClip("p", 2.0));
  source->Play();
  w->RunFrames(8, kFps);
  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(source->isPaused());
  // A full second passes while paused and the time stays at 8/32 s, so the 8 frames after resuming
  // bring it to 0.5 s.
  w->RunFrames(32, kFps);
  EXPECT_FLOAT_EQ(source->time(), 0.25f);
  source->UnPause();
  w->RunFrames(8, kFps);
  EXPECT_FLOAT_EQ(source->time(), 0.5f);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.0f);
}

TEST_P(SourceTimingTest, OneShotPlaysBesideTheClipAndEndsByItself) {
  source->SetClip(LevelClip("own", 3.0));
  source->PlayOneShot(LevelClip("once", 0.5));
  // A source counts as playing while a one-shot sounds, even though its own clip was never
  // started. The one-shot's 0.5 s are 16 frames, run here in two halves.
  EXPECT_TRUE(source->isPlaying());
  w->RunFrames(8, kFps);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.0f);  // the source's own clip did not move
  w->RunFrames(8, kFps);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->clip()->name(), "own");
}

TEST_P(SourceTimingTest, SeekingToTheEndEndsAClipThatDoesNotLoop) {
  source->SetClip(LevelClip("seek", 1.0));
  source->Play();
  source->SetTime(5.0f);  // past the end: clamped
  EXPECT_FLOAT_EQ(source->time(), 1.0f);
  // The seek moves the time to the end but does not stop the source; the next frame does.
  w->RunFrames(1, kFps);
  EXPECT_FALSE(source->isPlaying());
}

INSTANTIATE_TEST_SUITE_P(Sinks, SourceTimingTest, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Rendered" : "Headless"; });

// Time can run on the length from the header, so a headless run never pays for decoding. The
// samples become necessary the moment a rendering sink is set, while the source is in the middle
// of its clip.
TEST(AudioDeviceTest, HeadlessRunsDoNotDecodeFiles) {
  test::TestWorld w;
  auto dir = test::MakeTempFolder("clip");
  ASSERT_TRUE(test::WriteToneFile(dir / "n.wav", 22050, 1, 1.0, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  auto clip = AudioClip::FromFile(dir / "n.wav");
  auto& s = w->scene().CreateObject("S").AddComponent<AudioSource>();  // the default device is headless
  s.SetClip(clip);
  s.Play();
  w->RunFrames(16, kFps);
  EXPECT_FLOAT_EQ(s.time(), 0.5f);
  EXPECT_FALSE(clip->IsLoaded());
  // Switching to an output that renders decodes what the sources hold.
  AudioDevice::For(*w).SetSink(std::make_unique<CaptureSink>());
  EXPECT_TRUE(clip->IsLoaded());
  std::filesystem::remove_all(dir);
}

// ---- the mix --------------------------------------------------------------------------------

TEST(AudioMixTest, SumsSourcesWithVolumesGroupsAndMasterGain) {
  test::TestWorld w;
  auto& device = w->services().Emplace<AudioDevice>(std::make_unique<CaptureSink>());
  auto& a = w->scene().CreateObject("A").AddComponent<AudioSource>();
  auto& b = w->scene().CreateObject("B").AddComponent<AudioSource>();
  auto& paused = w->scene().CreateObject("C").AddComponent<AudioSource>();
  a.SetClip(LevelClip("a", 1, 48000, 1, 0.25f));
  // This source gives 0.5 × 0.5 = 0.25 through the Music group, while the mono source puts its
  // 0.25 on both channels directly. The paused one, at 0.9, would be plain to see if it leaked
  // into the sum.
  b.SetClip(LevelClip("b", 1, 48000, 2, 0.5f));
  paused.SetClip(LevelClip("c", 1, 48000, 1, 0.9f));
  b.SetVolume(0.5f);
  // The second name is the parameter that SetFloat takes for this group's level.
  auto& music = device.mixer().CreateGroup("Music", "MusicVolume");
  b.outputAudioMixerGroup = &music;
  a.Play();
  b.Play();
  paused.Play();
  paused.Pause();

  struct Case {
    float masterDb, musicDb, expected;
  };
  // -20 dB is a gain of 0.1. On the master it scales the whole sum, 0.5 to 0.05; on the music
  // group it scales that part alone, 0.25 to 0.025. At -80 dB the part is silent.
  for (const Case& c : {Case{0, 0, 0.25f + 0.25f}, Case{-20, 0, 0.05f}, Case{0, -20, 0.25f + 0.025f},
                        Case{-80, 0, 0.0f}, Case{0, -80, 0.25f}}) {
    ASSERT_TRUE(device.mixer().SetFloat("MasterVolume", c.masterDb));
    ASSERT_TRUE(device.mixer().SetFloat("MusicVolume", c.musicDb));
    // Filled with 1.0 so that the silent case also proves that Mix overwrites the buffer and does
    // not add to it.
    std::vector<float> out(256 * 2, 1.0f);
    device.Mix(out.data(), 256);  // twice: the second mix has no gain ramp left
    device.Mix(out.data(), 256);
    for (float v : out) ASSERT_NEAR(v, c.expected, 1e-5) << c.masterDb << " / " << c.musicDb;
  }
  // An unknown parameter is reported by the return value.
  EXPECT_FALSE(device.mixer().SetFloat("NoSuchVolume", 0));
}

TEST(AudioMixTest, LoudSumsBendBelowFullScaleInsteadOfClipping) {
  test::TestWorld w;
  auto& device = w->services().Emplace<AudioDevice>(std::make_unique<CaptureSink>());
  // The levels add up to 1.55, well past full scale.
  for (float level : {0.45f, 0.5f, 0.6f}) {
    auto& s = w->scene().CreateObject("S").AddComponent<AudioSource>();
    s.SetClip(LevelClip("loud", 1, 48000, 1, level));
    s.Play();
  }
  std::vector<float> out(64 * 2);
  device.Mix(out.data(), 64);
  EXPECT_GT(out[0], 0.95f);
  EXPECT_LT(out[0], 1.0f);
  // A louder sum stays louder: the curve bends but keeps its order.
  auto& more = w->scene().CreateObject("More").AddComponent<AudioSource>();
  more.SetClip(LevelClip("more", 1, 48000, 1, 0.3f));
  more.Play();
  const float before = out[0];
  // The sum is now 1.85. Both results lie close under 1.0, so the order is compared and not the
  // amount.
  device.Mix(out.data(), 64);
  EXPECT_GT(out[0], before);
  EXPECT_LE(out[0], 1.0f);
}

TEST(AudioMixTest, DecibelMapping) {
  EXPECT_FLOAT_EQ(AudioMixer::DecibelsToGain(0), 1.0f);
  EXPECT_NEAR(AudioMixer::DecibelsToGain(-20), 0.1f, 1e-6);
  // Gain is 10^(dB/20), so positive values amplify: 10 dB gives 3.1623.
  EXPECT_NEAR(AudioMixer::DecibelsToGain(10), 3.1623f, 1e-4);
  // -80 dB and below give exactly 0, although the formula would leave 0.0001. Just above that
  // floor the gain is small but not zero.
  EXPECT_EQ(AudioMixer::DecibelsToGain(-80), 0.0f);
  EXPECT_EQ(AudioMixer::DecibelsToGain(-200), 0.0f);
  EXPECT_GT(AudioMixer::DecibelsToGain(-79.9f), 0.0f);
}

// One source mixed into a 48 kHz capture.
class AudioMixOneSourceTest : public ::testing::Test {
 protected:
  test::TestWorld w;
  AudioDevice& device = w->services().Emplace<AudioDevice>(std::make_unique<CaptureSink>(48000));
  // The cast holds because the device was given a CaptureSink on the line above; replacing the
  // sink would leave this reference dangling.
  CaptureSink& sink = static_cast<CaptureSink&>(device.sink());
  AudioSource& s = w->scene().CreateObject("S").AddComponent<AudioSource>();
};

TEST_F(AudioMixOneSourceTest, ClipsAtOtherRatesPlayForTheirOwnLength) {
  s.SetClip(LevelClip("r", 0.25, 22050, 1, 0.5f));
  s.Play();
  w->RunFrames(16, kFps);  // 0.5 s
  ASSERT_EQ(sink.frames(), 24000u);
  // A frame counts as sounding when both channels are above half the clip's level. 0.25 s must
  // fill 12000 of the 24000 output frames; played without resampling, the clip would be over in
  // fewer than half of those.
  std::size_t sounding = 0;
  for (std::size_t i = 0; i < sink.frames(); ++i)
    if (sink.samples[2 * i] > 0.25f && sink.samples[2 * i + 1] > 0.25f) ++sounding;
  // 0.25 s at 22050 Hz is 5512.5 frames, not a whole number, so the end may fall a few output
  // frames off.
  EXPECT_NEAR(static_cast<double>(sounding), 12000.0, 3.0);
  EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioMixOneSourceTest, ShortLoopsWrapWithoutGaps) {
  s.SetClip(LevelClip("tick", 0.01, 44100, 2, 0.5f));  // 441 frames, wrapped many times a frame
  s.loop = true;
  s.Play();
  // A frame yields 1500 output samples, or 31.25 ms, and so passes the 10 ms clip's end about
  // three times. The level is constant, so a gap or a bad blend at the seam shows up as a dip.
  w->RunFrames(8, kFps);
  ASSERT_EQ(sink.frames(), 12000u);
  for (float v : sink.samples) ASSERT_NEAR(v, 0.5f, 1e-5);
  EXPECT_TRUE(s.isPlaying());
}

TEST_F(AudioMixOneSourceTest, VolumeStepsRampInsteadOfJumping) {
  s.SetClip(LevelClip("v", 2, 48000, 1, 1.0f));
  s.Play();
  w->RunFrames(1, kFps);
  s.SetVolume(0);
  w->RunFrames(1, kFps);
  // 1500 samples a frame, so the volume changes exactly at the middle of the capture.
  const std::size_t perFrame = 48000 / 32;
  ASSERT_EQ(sink.frames(), 2 * perFrame);
  float maxStep = 0;
  for (std::size_t i = 1; i < sink.frames(); ++i)
    maxStep = std::max(maxStep, std::abs(sink.samples[2 * i] - sink.samples[2 * i - 2]));
  // A jump would step by about the full level at once. Staying under 0.01 spreads the change over
  // about a hundred samples or more, and the last sample shows that it finishes within the frame.
  EXPECT_LT(maxStep, 0.01f);
  EXPECT_NEAR(sink.samples[2 * (sink.frames() - 1)], 0.0f, 1e-6);
}

// ---- pause, resume and stop without clicks ---------------------------------------------------

// A looping 440 Hz sine of amplitude 0.5 at the output's rate, so the mix reads its samples
// one for one. At 32 fps a frame is 1500 samples; after 3 frames the sine is at its peak,
// where a cut would step by the full amplitude.
constexpr float kAmp = 0.5f;
// 4500 samples hold 41.25 periods of the sine, and the quarter left over is what puts the cut at
// the peak.
constexpr std::size_t kCut = 3 * 1500;

// Sets up one looping sine and measures what comes out around a cut. A test calls PlayToTheCut, or
// runs the same three frames itself, then disturbs the source, runs more frames and checks the
// capture. It is a plain struct and not a fixture, so that a test can build a fresh one for each
// case in a loop.
struct SineMix {
  test::TestWorld w;
  AudioDevice& device = w->services().Emplace<AudioDevice>(std::make_unique<CaptureSink>(48000));
  CaptureSink& sink = static_cast<CaptureSink&>(device.sink());
  AudioSource& s = w->scene().CreateObject("S").AddComponent<AudioSource>();
  const int ramp = device.RampFrames();
  // One second holds 440 whole periods, so the loop's seam adds no step of its own.
  std::shared_ptr<AudioClip> sine = test::SineClip("sine", 1.0, 48000, 440, kAmp);
  // The most a sample may differ from the one before: what the sine itself does, plus two
  // ramps' worth (one fading out while another fades in).
  const float sineStep = kAmp * static_cast<float>(2 * M_PI * 440 / 48000);
  // With a ramp of 240 samples this is about 0.0288 + 0.0042 + 0.0001 = 0.0331, far below the 0.5
  // step of a bare cut.
  const float bound = sineStep + 2 * kAmp / static_cast<float>(ramp) + 1e-4f;

  void PlayToTheCut() {
    s.SetClip(sine);
    s.loop = true;
    s.Play();
    w->RunFrames(3, kFps);
    // The checks count output samples from the start of the capture, so no frame may run before
    // this method.
    ASSERT_EQ(sink.frames(), kCut);
  }
  // The capture interleaves two channels; this reads the left one.
  float Out(std::size_t frame) const { return sink.samples[2 * frame]; }
  // The expected sample, wrapped at the clip's end as the loop does.
  float Sine(std::size_t frame) const { return sine->Data()[frame % sine->Data().size()]; }
  float MaxStep() const {
    float most = 0;
    for (std::size_t i = 1; i < sink.frames(); ++i) most = std::max(most, std::abs(Out(i) - Out(i - 1)));
    return most;
  }
  // The fade after a cut: the sine read on from the cut, down to silence within the ramp.
  void ExpectTailThenSilence(const char* what) const {
    const auto r = static_cast<std::size_t>(ramp);
    for (std::size_t k = 0; k < r; ++k) {
      // For a ramp of 240 the gain falls from 239/240 at the first sample to 0 at the last. The
      // tail therefore starts next to the level last heard, and everything after it must be
      // exactly 0.
      const float gain = 1 - static_cast<float>(k + 1) / static_cast<float>(ramp);
      ASSERT_NEAR(Out(kCut + k), Sine(kCut + k) * gain, 1e-5) << what << " at " << k;
    }
    for (std::size_t i = kCut + r; i < sink.frames(); ++i) ASSERT_EQ(Out(i), 0.0f) << what << " at " << i;
  }
};

// Checks the measuring itself: the undisturbed sine must pass the bound, and the cut must fall
// where a click would be largest. Otherwise the tests below would prove little.
TEST(AudioRampTest, APlainSineStaysUnderTheStepBoundAndIsAtItsPeakAtTheCut) {
  SineMix t;
  t.PlayToTheCut();
  EXPECT_NEAR(std::abs(t.Out(kCut - 1)), kAmp, 1e-3) << "the cut comes at the sine's peak";
  EXPECT_LT(t.MaxStep(), t.bound);
  EXPECT_LT(t.bound, 0.04f);
}

TEST(AudioRampTest, PauseAndStopFadeOutWithinTheRampFromWhereTheyWereHeard) {
  struct Case {
    const char* what;
    void (*cut)(SineMix&);
  };
  const Case cases[] = {
      {"pause", [](SineMix& t) { t.s.Pause(); }},
      {"stop", [](SineMix& t) { t.s.Stop(); }},
      {"a new clip", [](SineMix& t) { t.s.SetClip(LevelClip("silence", 1, 48000, 1, 0.0f)); }},
      {"destroy", [](SineMix& t) { t.w->scene().DestroyImmediate(&t.s.gameObject()); }},
  };
  // Every case ends the sound for good and so needs its own mix. The new clip is silent, which
  // leaves the old one's tail alone in the output. Destroying the object shows that the tail does
  // not depend on the source still existing.
  for (const Case& c : cases) {
    SineMix t;
    t.PlayToTheCut();
    c.cut(t);
    // Three frames are 4500 samples, enough for the ramp and a long stretch of silence behind it.
    t.w->RunFrames(3, kFps);
    t.ExpectTailThenSilence(c.what);
    EXPECT_LT(t.MaxStep(), t.bound) << c.what;
  }}

TEST(AudioRampTest, AStoppedSourceIsFreeAtOnceWhileItsTailFades) {
  SineMix t;
  t.PlayToTheCut();
  // Stop frees the source for its caller at once, while the mixer goes on reading the old clip for
  // the length of the ramp.
  t.s.Stop();
  EXPECT_FALSE(t.s.isPlaying());
  EXPECT_EQ(t.s.time(), 0.0f);
  // Reused in the same frame: the new clip starts as authored beside the old one's tail.
  auto other = test::SineClip("other", 1.0, 48000, 440, kAmp);
  t.s.SetClip(other);
  t.s.loop = false;
  t.s.Play();
  t.w->RunFrames(2, kFps);
  EXPECT_TRUE(t.s.isPlaying());
  // Two frames are 3000 samples, or 0.0625 s: the time belongs to the new clip and the tail has no
  // part in it.
  EXPECT_FLOAT_EQ(t.s.time(), 3000.0f / 48000);
  for (std::size_t k = 0; k < 2000; ++k) {
    // The tail is added for the length of the ramp and is 0 afterwards. The new clip has no gain
    // applied, since a start from the beginning does not fade in.
    const float tail = k < static_cast<std::size_t>(t.ramp) ? t.Sine(kCut + k) * (1 - (k + 1.0f) / t.ramp) : 0.0f;
    ASSERT_NEAR(t.Out(kCut + k), other->Data()[k] + tail, 1e-5) << k;
  }
  // Two sines sound together for a moment: each may move as much as a sine does.
  EXPECT_LT(t.MaxStep(), t.bound + t.sineStep);
}

TEST(AudioRampTest, ResumeRampsInAndGoesOnFromWhereItPaused) {
  SineMix t;
  t.PlayToTheCut();
  t.s.Pause();
  t.w->RunFrames(2, kFps);
  t.s.UnPause();
  t.w->RunFrames(2, kFps);
  // 4500 samples before the pause and 3000 after it give 7500 / 48000 = 0.15625 s. The 3000 silent
  // samples in between do not count.
  EXPECT_FLOAT_EQ(t.s.time(), (kCut + 3000.0f) / 48000) << "the fades do not move the time";
  const std::size_t resumed = kCut + 3000;
  for (std::size_t i = kCut + static_cast<std::size_t>(t.ramp); i < resumed; ++i) ASSERT_EQ(t.Out(i), 0.0f) << i;
  for (std::size_t k = 0; k < 3000; ++k) {
    const float gain = std::min(1.0f, (k + 1.0f) / static_cast<float>(t.ramp));
    // The gain climbs from 1/240 to 1 over the ramp. The clip is read from kCut again, although
    // the fade-out had already sounded the samples after it; reading on from the tail's end would
    // skip them.
    ASSERT_NEAR(t.Out(resumed + k), t.Sine(kCut + k) * gain, 1e-5) << k;
  }
  EXPECT_LT(t.MaxStep(), t.bound);
}

TEST(AudioRampTest, RampsLongerThanAFrameGoOnAcrossFrames) {
  SineMix t;
  t.PlayToTheCut();
  t.s.Pause();
  t.w->RunFrames(10, 1000);  // 48 samples a frame, five frames to a ramp
  t.ExpectTailThenSilence("pause");
  // Taken from the sink because the pause lasted 480 samples here, which puts the resume at output
  // sample 4980.
  const std::size_t resumed = t.sink.frames();
  t.s.UnPause();
  t.w->RunFrames(10, 1000);
  // 480 samples cover two ramps. A ramp that started over or jumped to its end at a frame
  // boundary, every 48 samples, would miss the expected gain.
  for (std::size_t k = 0; k < 480; ++k) {
    const float gain = std::min(1.0f, (k + 1.0f) / static_cast<float>(t.ramp));
    ASSERT_NEAR(t.Out(resumed + k), t.Sine(kCut + k) * gain, 1e-5) << k;
  }
  EXPECT_LT(t.MaxStep(), t.bound);
}

TEST(AudioRampTest, JumpsAndRestartsAwayFromTheStartCrossFade) {
  struct Case {
    const char* what;
    void (*cut)(SineMix&);
  };
  const Case cases[] = {
      {"pause and resume in one frame",
       [](SineMix& t) {
         // No mix runs between the two calls, so the fade-out and the fade-in start on the same
         // output sample.
         t.s.Pause();
         t.s.UnPause();
       }},
      {"seek while playing", [](SineMix& t) { t.s.SetTime(0.3127f); }},
      {"stop, seek and play", [](SineMix& t) {
         t.s.Stop();
         // Stop sets the time to 0, so the seek has to follow it. The place is 137.59 periods into
         // the sine against 41.25 at the cut, so a bare jump would land elsewhere on the wave.
         t.s.SetTime(0.3127f);
         t.s.Play();
       }},
  };
  for (const Case& c : cases) {
    SineMix t;
    t.PlayToTheCut();
    c.cut(t);
    t.w->RunFrames(3, kFps);
    EXPECT_TRUE(t.s.isPlaying()) << c.what;
    EXPECT_LT(t.MaxStep(), t.bound) << c.what;
    // Past the ramp the sine plays at full level again.
    float peak = 0;
    // Starts two ramps after the cut, clear of both fades, so that the peak shows the full level
    // and not a leftover gain.
    for (std::size_t i = kCut + 2 * static_cast<std::size_t>(t.ramp); i < t.sink.frames(); ++i)
      peak = std::max(peak, std::abs(t.Out(i)));
    EXPECT_NEAR(peak, kAmp, 1e-3) << c.what;
  }}

TEST(AudioRampTest, OneShotsFadeWithTheirSource) {
  SineMix t;
  // The source has no clip of its own here, so everything heard is the one-shot.
  t.s.PlayOneShot(t.sine);  // 1 s, longer than the test
  t.w->RunFrames(3, kFps);
  t.s.Pause();
  t.w->RunFrames(2, kFps);
  EXPECT_TRUE(t.s.isPaused());
  const auto r = static_cast<std::size_t>(t.ramp);
  // Pausing the source holds its one-shots too, and they fade over the same ramp.
  for (std::size_t i = kCut + r; i < t.sink.frames(); ++i) ASSERT_EQ(t.Out(i), 0.0f) << i;
  t.s.UnPause();
  t.w->RunFrames(1, kFps);
  t.s.Stop();
  t.w->RunFrames(1, kFps);
  EXPECT_FALSE(t.s.isPlaying());
  // Output sample 8500 is 1000 after the resume and past the ramp, so it must match the clip 1000
  // samples after the cut at full gain.
  EXPECT_NEAR(std::abs(t.Out(kCut + 3000 + 1000)), std::abs(t.Sine(kCut + 1000)), 1e-5) << "resumed where it paused";
  // Stop came one frame before the end, long enough for the fade to reach silence.
  EXPECT_EQ(t.Out(t.sink.frames() - 1), 0.0f);
  EXPECT_LT(t.MaxStep(), t.bound);
}

// ---- sinks ----------------------------------------------------------------------------------

TEST(WavFileAudioSinkTest, WritesWhatWasMixed) {
  test::TestWorld w;
  const auto path = w.dataDir / "out.wav";
  auto& device = w->services().Emplace<AudioDevice>(std::make_unique<WavFileAudioSink>(path, 48000));
  auto& s = w->scene().CreateObject("S").AddComponent<AudioSource>();
  s.SetClip(LevelClip("w", 0.25, 48000, 1, 0.5f));
  s.Play();
  w->RunFrames(16, kFps);
  std::string error;
  // Closed before the file is opened again below, so that it is complete when read.
  ASSERT_TRUE(device.sink().Close(&error)) << error;

  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.samplerate, 48000);
  EXPECT_EQ(info.channels, 2);
  // 16 frames at 32 fps are 0.5 s, twice the clip's length, so the silence after the clip is
  // written as well.
  ASSERT_EQ(info.frames, 24000);
  std::vector<float> data(static_cast<std::size_t>(info.frames) * 2);
  sf_readf_float(f, data.data(), info.frames);
  sf_close(f);
  EXPECT_NEAR(data[2 * 100], 0.5f, 1e-3);
  EXPECT_NEAR(data[2 * 100 + 1], 0.5f, 1e-3);
  // The clip ends at frame 12000; the two checks stand 10 frames to either side of it.
  EXPECT_NEAR(data[2 * 11990], 0.5f, 1e-3);
  EXPECT_NEAR(data[2 * 12010], 0.0f, 1e-3);
}

TEST(AudioRingBufferTest, WrapsAroundAndRefusesWhatDoesNotFit) {
  AudioRingBuffer ring(8);
  std::vector<float> in{1, 2, 3, 4, 5, 6}, out(8, 0);
  EXPECT_EQ(ring.Write(in.data(), 6), 6u);
  // Leaves 5 and 6 in the ring and frees room for exactly the next six.
  EXPECT_EQ(ring.Read(out.data(), 4), 4u);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(ring.Write(in.data(), 6), 6u);  // wraps
  EXPECT_EQ(ring.Write(in.data(), 6), 0u);  // full
  EXPECT_EQ(ring.Available(), 8u);
  EXPECT_EQ(ring.Read(out.data(), 8), 8u);
  // The oldest come out first across the wrap: the 5 and 6 left over, then the second batch.
  // Reading the emptied ring gives 0 and does not wait.
  EXPECT_EQ(std::vector<float>(out.begin(), out.end()), (std::vector<float>{5, 6, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ring.Read(out.data(), 8), 0u);
}

TEST(SdlAudioSinkTest, FeedsTheDeviceWithoutBlocking) {
  // Must come before the sink is opened, because SDL chooses its driver when audio starts. The
  // dummy driver needs no sound hardware.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  auto sink = SdlAudioSink::Open(48000, &error);
  if (!sink) GTEST_SKIP() << "no SDL audio driver: " << error;
  std::vector<float> second(48000 * 2, 0.1f);
  sink->Write(second.data(), 48000);  // far more than the ring holds: the rest is dropped
  EXPECT_GT(sink->droppedFrames(), 0);
  // Part of the second was taken, so a full ring costs the overflow and not the whole write.
  EXPECT_LT(sink->droppedFrames(), 48000);
  EXPECT_TRUE(sink->Close());
}

}  // namespace
}  // namespace qor::platform
