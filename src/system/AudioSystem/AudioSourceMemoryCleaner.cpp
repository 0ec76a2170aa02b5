/*
 * Counts clock time from `Start` and, once that exceeds `delay`, asks AudioSystem a single time to
 * clean up its sources.
 */
#include "system/AudioSystem/AudioSourceMemoryCleaner.h"

#include "platform/core/World.h"
#include "system/AudioSystem/AudioSystem.h"

namespace qor {

void AudioSourceMemoryCleaner::Start() {
  timer_ = 0;
  rewind_ = AudioSystem::RewindCallback().Subscribe(
      [this](const void*, const RewindEventArgs& e) { Rewind(e); });
}

void AudioSourceMemoryCleaner::Rewind(const RewindEventArgs& e) { timer_ = RewindEventArgs::Apply(timer_, e.Seconds); }

void AudioSourceMemoryCleaner::Update() {
  if (done_) return;
  timer_ += world().clock().deltaTime;
  if (timer_ > delay) {
    done_ = true;
    // The timer has done its work, so later rewinds need not reach this component.
    rewind_.Reset();
    AudioSystem::CleanUpAudioSources();
    // The engine removes objects, not single components: the cleaner switches itself off.
    SetEnabled(false);
  }
}

}  // namespace qor
