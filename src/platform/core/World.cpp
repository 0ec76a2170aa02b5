#include "platform/core/World.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/audio/AudioDevice.h"
#include "platform/net/HttpService.h"
#include "platform/scene/NativeMessages.h"
#include "platform/services/Accelerometer.h"

namespace qor::platform {

namespace {
World* g_current = nullptr;
std::atomic<std::size_t> g_nextTypeIndex{0};
}  // namespace

std::size_t TypeIndex::Next() { return g_nextTypeIndex++; }

World::World() : previous_(g_current) {
  g_current = this;
  log_.SetTimeSource(&clock_.realtimeSinceStartup, &clock_.time);
}

World::~World() {
  scheduler_.CancelAll();
  scene_.DestroyAll();
  statics_.Clear();
  services_.Clear();
  if (g_current == this) g_current = previous_;
}

World& World::Current() {
  if (!g_current) {
    std::fputs("qor: no world is running\n", stderr);
    std::abort();
  }
  return *g_current;
}

World* World::CurrentOrNull() { return g_current; }

void World::MissingService(const char* name) {
  std::fprintf(stderr, "qor: platform service missing: %s\n", name);
  std::abort();
}

void World::Frame(float realDt) {
  if (realDt < 0) realDt = 0;
  clock_.frameCount += 1;
  clock_.unscaledDeltaTime = realDt;
  clock_.realtimeSinceStartup += realDt;
  const float dt = std::min(realDt, clock_.maximumDeltaTime) * clock_.timeScale;
  clock_.deltaTime = dt;

  if (auto* acc = services_.Find<Accelerometer>()) acc->BeginFrame();
  // Finished requests are handed over before the updates, so their callers see them this frame.
  if (auto* http = services_.Find<HttpService>()) http->Poll();
  // Messages of native plugins, on the main loop before the updates.
  if (auto* native = services_.Find<NativeMessages>()) native->Deliver(scene_, log_);

  // Physics steps catch up with game time, before the frame's updates.
  fixedAccumulator_ += dt;
  while (fixedAccumulator_ + 1e-9 >= clock_.fixedDeltaTime && clock_.fixedDeltaTime > 0) {
    fixedAccumulator_ -= clock_.fixedDeltaTime;
    clock_.deltaTime = clock_.fixedDeltaTime;
    scene_.RunFixedUpdate();
  }
  clock_.deltaTime = dt;
  clock_.time += dt;

  scene_.RunUpdate();
  scheduler_.Tick();
  // Audio sources move on with the frame's game time, after this frame's plays and fades.
  if (auto* audio = services_.Find<AudioDevice>()) audio->Advance(dt);
  scene_.EndOfFrame(clock_.time);
}

void World::RunFrames(int count, float fps) {
  const float dt = fps > 0 ? 1.0f / fps : 0;
  for (int i = 0; i < count; ++i) Frame(dt);
}

void World::RunSeconds(double seconds, float fps) {
  RunFrames(static_cast<int>(std::lround(seconds * fps)), fps);
}

bool World::RunUntil(const std::function<bool()>& done, double maxSeconds, float fps) {
  const double end = clock_.realtimeSinceStartup + maxSeconds;
  while (clock_.realtimeSinceStartup < end - 1e-9) {
    Frame(1.0f / fps);
    if (done()) return true;
  }
  return done();
}

void World::SetFocus(bool hasFocus) { scene_.BroadcastFocus(hasFocus); }

}  // namespace qor::platform
