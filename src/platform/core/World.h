#pragma once
// One app run: the scene, the clocks, the routine scheduler, the log, the platform services
// and the process-wide state of the app's static units.
//
// The most recently created live world is the current one; static facades reach it through
// World::Current(). A test creates its own world, drives frames by hand and throws it away,
// so nothing leaks between tests.
#include <functional>
#include <memory>
#include <atomic>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Routine.h"
#include "platform/scene/Scene.h"

namespace qor::platform {

// A small dense number per type, handed out on first use.
class TypeIndex {
 public:
  template <class T>
  static std::size_t Of() {
    static const std::size_t index = Next();
    return index;
  }

 private:
  static std::size_t Next();
};

// Typed registry of owned objects, one per type; lookups are an index into a vector.
class TypedRegistry {
 public:
  TypedRegistry() = default;
  TypedRegistry(const TypedRegistry&) = delete;
  TypedRegistry& operator=(const TypedRegistry&) = delete;
  ~TypedRegistry() { Clear(); }

  template <class T>
  T& Set(std::unique_ptr<T> value) {
    T& ref = *value;
    const std::size_t i = TypeIndex::Of<T>();
    if (i >= items_.size()) items_.resize(i + 1);
    if (!items_[i]) order_.push_back(i);
    items_[i] = Erase(std::move(value));
    return ref;
  }
  template <class T, class... A>
  T& Emplace(A&&... args) {
    return Set<T>(std::make_unique<T>(std::forward<A>(args)...));
  }
  template <class T>
  T* Find() const {
    const std::size_t i = TypeIndex::Of<T>();
    return i < items_.size() ? static_cast<T*>(items_[i].get()) : nullptr;
  }
  template <class T>
  bool Has() const {
    return Find<T>() != nullptr;
  }
  template <class T>
  void Remove() {
    const std::size_t i = TypeIndex::Of<T>();
    if (i >= items_.size() || !items_[i]) return;
    items_[i].reset();
    std::erase(order_, i);
  }
  // Destroys in reverse order of registration.
  void Clear() {
    while (!order_.empty()) {
      const std::size_t i = order_.back();
      order_.pop_back();
      items_[i].reset();
    }
    items_.clear();
  }

 private:
  struct Deleter {
    void (*destroy)(void*) = nullptr;
    void operator()(void* p) const {
      if (destroy) destroy(p);
    }
  };
  using Holder = std::unique_ptr<void, Deleter>;
  template <class T>
  static Holder Erase(std::unique_ptr<T> v) {
    return Holder(v.release(), Deleter{[](void* p) { delete static_cast<T*>(p); }});
  }
  std::vector<Holder> items_;
  std::vector<std::size_t> order_;
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World& Current();
  static World* CurrentOrNull();

  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  Scene& scene() { return scene_; }
  Scheduler& scheduler() { return scheduler_; }
  Log& log() { return log_; }

  // Platform services (settings, files, device facts, audio, assets, sensors ...), set by
  // the host or the test before they are used.
  TypedRegistry& services() { return services_; }
  template <class T>
  T& Service() {
    T* s = services_.Find<T>();
    if (!s) MissingService(typeid(T).name());
    return *s;
  }

  // Process-wide state of a static unit: created on first use, gone with the world.
  template <class T>
  T& Static() {
    if (T* s = statics_.Find<T>()) return *s;
    return statics_.Emplace<T>();
  }
  TypedRegistry& statics() { return statics_; }

  // One frame of `realDt` real seconds: clocks, the hand-over of finished HTTP requests,
  // physics steps, Start/Update, routines, end-of-frame destruction.
  void Frame(float realDt);
  void RunFrames(int count, float fps = 30);
  void RunSeconds(double seconds, float fps = 30);
  // Runs frames until `done` holds (checked after each frame) or `maxSeconds` of real time
  // have been simulated; returns whether it held.
  bool RunUntil(const std::function<bool()>& done, double maxSeconds, float fps = 30);

  // The app gained or lost focus.
  void SetFocus(bool hasFocus);

  // Keep-awake and background-run requests of the app; hosts may honour them.
  int sleepTimeout = 0;
  bool runInBackground = false;

 private:
  [[noreturn]] static void MissingService(const char* name);

  Clock clock_;
  Log log_;
  TypedRegistry services_;
  TypedRegistry statics_;
  Scheduler scheduler_{clock_, log_};
  Scene scene_{*this};
  double fixedAccumulator_ = 0;
  World* previous_ = nullptr;
};

}  // namespace qor::platform
