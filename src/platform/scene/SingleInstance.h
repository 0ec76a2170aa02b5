#pragma once
// The "single scene object" pattern: a cached instance per world that, when none is cached
// (or the cached one is gone), looks the one instance up in the loaded scenes.
#include <memory>

#include "platform/core/World.h"

namespace qor::platform {

template <class T>
class SingleInstance {
 public:
  // The cached or found instance; nullptr when the scene holds none.
  static T* Get() {
    World* w = World::CurrentOrNull();
    if (!w) return nullptr;
    auto& cache = w->Static<Cache>();
    if (cache.instance && !cache.alive.expired()) return cache.instance;
    cache.instance = w->scene().FindObjectOfType<T>();
    cache.alive = cache.instance ? cache.instance->AliveToken() : std::weak_ptr<void>{};
    return cache.instance;
  }
  // An instance registering itself on creation.
  static void Register(T* instance) {
    auto& cache = World::Current().Static<Cache>();
    cache.instance = instance;
    cache.alive = instance ? instance->AliveToken() : std::weak_ptr<void>{};
  }

 private:
  struct Cache {
    T* instance = nullptr;
    std::weak_ptr<void> alive;
  };
};

}  // namespace qor::platform
