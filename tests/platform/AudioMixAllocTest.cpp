// Mixing must not touch the heap: the global allocation functions count calls made on this
// thread while a mix runs.
#include <gtest/gtest.h>

#include "platform/AudioTestClips.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "support/CountingAllocator.h"
#include "support/TestWorld.h"

namespace qor::platform {
namespace {

TEST(AudioMixAllocTest, MixingEightSourcesAllocatesNothingAlsoWhileTheyFade) {
  test::TestWorld w;
  auto& device = w->services().Emplace<AudioDevice>(std::make_unique<test::CaptureSink>(48000, 48000 * 4));
  std::vector<AudioSource*> sources;
  for (int i = 0; i < 8; ++i) {
    auto& s = w->scene().CreateObject(std::string("S").append(std::to_string(i))).AddComponent<AudioSource>();
    // Mixed rates and channel counts, looping and not, one clip played once on top.
    s.SetClip(test::LevelClip("c", i % 2 ? 0.3 : 2.0, i % 3 ? 48000 : 22050, i % 2 + 1, 0.1f));
    s.loop = i % 2 == 1;
    s.SetVolume(0.5f + 0.05f * static_cast<float>(i));
    s.Play();
    if (i == 0) s.PlayOneShot(test::LevelClip("once", 0.2, 16000, 1, 0.1f));
    sources.push_back(&s);
  }
  std::vector<float> out(48000 * 2);
  w->RunFrames(1, 32);  // first frame outside the count: the scene starts its components

  const long mixing = test::CountAllocations([&] {
    device.Mix(out.data(), 48000);
    for (int f = 0; f < 32; ++f) {
      sources[static_cast<std::size_t>(f % 8)]->SetVolume(0.01f * static_cast<float>(f));
      device.Advance(1.0f / 32);
    }
    // Pauses, resumes, jumps and stops hand fading voices to the device, more of them than it
    // fades at once, and ramp the rest in.
    for (int f = 0; f < 12; ++f) {
      for (auto* s : sources) {
        if (f % 3 == 0) s->Pause();
        if (f % 3 == 1) s->UnPause();
        if (f % 3 == 2) s->SetTime(0.05f);
      }
      if (f == 10) sources[0]->Stop();
      device.Advance(1.0f / 500);
    }
  });
  EXPECT_EQ(mixing, 0);
  // The count itself works: an allocation in the window is seen.
  std::unique_ptr<int> probe;
  EXPECT_EQ(test::CountAllocations([&] { probe = std::make_unique<int>(1); }), 1);
}

}  // namespace
}  // namespace qor::platform
