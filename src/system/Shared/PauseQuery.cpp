/*
 * Keeps borrowed pointers to the two pause flags in the current world's static storage and reads
 * through them on each query, so a change made by their owner shows without another Attach.
 */
#include "system/Shared/PauseQuery.h"

#include "platform/core/World.h"

namespace qor {

namespace {

struct AttachedFlags {
  const bool* paused = nullptr;
  const bool* manuallyPaused = nullptr;
  std::weak_ptr<void> alive;
};

bool Read(const bool* AttachedFlags::*flag) {
  platform::World* world = platform::World::CurrentOrNull();
  if (!world) return false;
  const auto* attached = world->statics().Find<AttachedFlags>();
  // Expiry is checked before a flag is read, because the pointers dangle once their owner is gone.
  if (!attached || attached->alive.expired()) return false;
  const bool* value = attached->*flag;
  return value && *value;
}

}  // namespace

bool PauseQuery::IsPaused() { return Read(&AttachedFlags::paused); }
bool PauseQuery::IsManuallyPaused() { return Read(&AttachedFlags::manuallyPaused); }

void PauseQuery::Attach(const bool* paused, const bool* manuallyPaused, std::weak_ptr<void> alive) {
  auto& attached = platform::World::Current().Static<AttachedFlags>();
  attached.paused = paused;
  attached.manuallyPaused = manuallyPaused;
  attached.alive = std::move(alive);
}

}  // namespace qor
