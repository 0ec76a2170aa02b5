// Cost of one frame of the speed estimator: the frame's accelerometer samples (3 or 4 at
// 100 Hz and 30 fps) through the step finder, then the Android modes, or on an iPhone the
// packet modes with a pedometer packet every 2 s; and one frame of the accelerometer step
// detector over the same samples. The samples come from the walker model at 5 km/h,
// prepared before timing. Reports heap allocations per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/core/World.h"
#include "platform/sensors/Walker.h"
#include "platform/services/Accelerometer.h"
#include "platform/services/DeviceInfo.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/TrackingSystem/MotionDetectors/PedometerMountainMotionDetector.h"
#include "system/TrackingSystem/SpeedModes.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Counts every heap allocation of the process (operator new ends in malloc as well).
extern "C" void* __libc_malloc(std::size_t);
namespace {
std::atomic<long long> g_mallocs{0};
}
extern "C" void* malloc(std::size_t n) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
#define QOR_COUNT_MALLOC 1
#endif

namespace {

using namespace qor;

void BM_SpeedModesFrame(benchmark::State& state) {
  platform::World world;
  platform::DeviceInfo device;
  device.platform = platform::PlatformKind::Android;
  world.services().Emplace<platform::DeviceInfo>(device);
  auto& acc = world.services().Emplace<platform::Accelerometer>();
  world.scene().CreateObject("AutopauseSystem").AddComponent<AutopauseSystem>();
  SpeedModes::Reset();

  // One minute of frames from the walker, each frame's samples kept apart.
  platform::Walker walker(platform::PupilScript::Steady(5));
  walker.Attach(&acc, nullptr);
  std::vector<std::vector<platform::AccelerationSample>> frames;
  for (int i = 0; i < 1800; ++i) {
    walker.Advance(1.0 / 30);
    acc.BeginFrame();
    frames.push_back(acc.FrameSamples());
  }
  float now = 100;
  std::size_t f = 0, samples = 0;
  // Warm up: the sample buffers reach their size, the estimator its steady state.
  for (int i = 0; i < 300; ++i, f = (f + 1) % frames.size()) {
    for (const auto& s : frames[f]) acc.Push(s);
    acc.BeginFrame();
    SpeedModes::Tick(now += 1.0f / 30);
  }
#ifdef QOR_COUNT_MALLOC
  const long long before = g_mallocs.load();
#endif
  long long count = 0;
  for (auto _ : state) {
    for (const auto& s : frames[f]) acc.Push(s);
    acc.BeginFrame();
    SpeedModes::Tick(now += 1.0f / 30);
    samples += frames[f].size();
    f = (f + 1) % frames.size();
    ++count;
  }
#ifdef QOR_COUNT_MALLOC
  state.counters["allocs/frame"] = static_cast<double>(g_mallocs.load() - before) / static_cast<double>(count);
#endif
  state.counters["samples/frame"] = static_cast<double>(samples) / static_cast<double>(count);
  state.counters["speed_kmh"] = SpeedModes::Current() * 3.6;
}
BENCHMARK(BM_SpeedModesFrame);

// One minute of the walker's frames at 5 km/h, each frame's samples kept apart.
std::vector<std::vector<platform::AccelerationSample>> WalkerFrames(platform::Accelerometer& acc) {
  platform::Walker walker(platform::PupilScript::Steady(5));
  walker.Attach(&acc, nullptr);
  std::vector<std::vector<platform::AccelerationSample>> frames;
  for (int i = 0; i < 1800; ++i) {
    walker.Advance(1.0 / 30);
    acc.BeginFrame();
    frames.push_back(acc.FrameSamples());
  }
  return frames;
}

void BM_PacketModesFrame(benchmark::State& state) {
  platform::World world;
  platform::DeviceInfo device;
  device.platform = platform::PlatformKind::IPhone;
  world.services().Emplace<platform::DeviceInfo>(device);
  auto& acc = world.services().Emplace<platform::Accelerometer>();
  world.scene().CreateObject("AutopauseSystem").AddComponent<AutopauseSystem>();
  SpeedModes::Reset();
  const auto frames = WalkerFrames(acc);
  float now = 100;
  std::size_t f = 0;
  long long frame = 0;
  // A packet of the walked metres every 60 frames (2 s at 5 km/h: 2.78 m).
  auto step = [&] {
    for (const auto& s : frames[f]) acc.Push(s);
    acc.BeginFrame();
    now += 1.0f / 30;
    if (++frame % 60 == 0) SpeedModes::ApplePacket(2.78f, now);
    SpeedModes::Tick(now);
    f = (f + 1) % frames.size();
  };
  SpeedModes::AppleReference(now);
  // Warm up: stride and stride line learned, the packet lists at their size.
  for (int i = 0; i < 30 * 120; ++i) step();
#ifdef QOR_COUNT_MALLOC
  const long long before = g_mallocs.load();
#endif
  long long count = 0;
  for (auto _ : state) {
    step();
    ++count;
  }
#ifdef QOR_COUNT_MALLOC
  state.counters["allocs/frame"] = static_cast<double>(g_mallocs.load() - before) / static_cast<double>(count);
#endif
  state.counters["speed_kmh"] = SpeedModes::Current() * 3.6;
  state.counters["stride_m"] = SpeedModes::Stride();
}
BENCHMARK(BM_PacketModesFrame);

void BM_MountainDetectorFrame(benchmark::State& state) {
  platform::World world;
  auto& acc = world.services().Emplace<platform::Accelerometer>();
  const auto frames = WalkerFrames(acc);
  PedometerMountainMotionDetector detector;
  detector.CreateDetector();
  float now = 100;
  detector.StartDetector(now);
  std::size_t f = 0, samples = 0;
  auto step = [&] {
    for (const auto& s : frames[f]) acc.Push(s);
    acc.BeginFrame();
    detector.DetectionTick(1.0f / 30, now += 1.0f / 30);
    samples += frames[f].size();
    f = (f + 1) % frames.size();
  };
  for (int i = 0; i < 300; ++i) step();
  samples = 0;
#ifdef QOR_COUNT_MALLOC
  const long long before = g_mallocs.load();
#endif
  long long count = 0;
  for (auto _ : state) {
    step();
    ++count;
  }
#ifdef QOR_COUNT_MALLOC
  state.counters["allocs/frame"] = static_cast<double>(g_mallocs.load() - before) / static_cast<double>(count);
#endif
  state.counters["samples/frame"] = static_cast<double>(samples) / static_cast<double>(count);
  state.counters["steps"] = detector.StepsFound;
}
BENCHMARK(BM_MountainDetectorFrame);

}  // namespace
