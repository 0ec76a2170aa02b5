#pragma once
// Multicast events of (sender, argument record).
//
// Subscribe returns a Subscription; the handler stays registered until the Subscription is
// reset or destroyed, so an object that owns its subscriptions takes them with it when it
// goes. Raising with no subscribers does nothing. A handler may unsubscribe itself or any
// other handler while the event is being raised; handlers added during a raise run from the
// next raise on.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qor::platform {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      Reset();
      cancel_ = std::exchange(o.cancel_, nullptr);
    }
    return *this;
  }
  ~Subscription() { Reset(); }

  void Reset() {
    if (cancel_) std::exchange(cancel_, nullptr)();
  }
  // Leave the handler registered for the life of the event.
  void Release() { cancel_ = nullptr; }
  bool Active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

// Keeps a set of subscriptions alive together; components hold one.
class SubscriptionBag {
 public:
  void Add(Subscription s) { subs_.push_back(std::move(s)); }
  void Clear() { subs_.clear(); }
  bool Empty() const { return subs_.empty(); }

 private:
  std::vector<Subscription> subs_;
};

struct EmptyEventArgs {};

template <class Args>
class Event {
 public:
  using Handler = std::function<void(const void* sender, const Args& args)>;

  Event() : state_(std::make_shared<State>()) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  [[nodiscard]] Subscription Subscribe(Handler handler) {
    const std::uint64_t id = ++state_->nextId;
    state_->entries.push_back({id, std::make_shared<Handler>(std::move(handler))});
    ++state_->live;
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto s = weak.lock()) s->Remove(id);
    });
  }

  // Adds a handler that stays for the life of the event.
  void Add(Handler handler) { Subscribe(std::move(handler)).Release(); }

  void Raise(const void* sender, const Args& args) const {
    if (state_->entries.empty()) return;
    auto keep = state_;  // the event may die inside a handler
    // Handlers added while raising run from the next raise on; removed ones are skipped.
    const std::size_t count = keep->entries.size();
    ++keep->raising;
    for (std::size_t i = 0; i < count && i < keep->entries.size(); ++i) {
      auto handler = keep->entries[i].handler;  // stays alive if it unsubscribes itself
      if (keep->entries[i].id != 0 && handler) (*handler)(sender, args);
    }
    if (--keep->raising == 0) keep->Compact();
  }

  bool HasSubscribers() const { return state_->live > 0; }
  std::size_t SubscriberCount() const { return state_->live; }
  void Clear() {
    for (auto& e : state_->entries) e.id = 0;
    state_->live = 0;
    if (state_->raising == 0) state_->Compact();
  }

 private:
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<Handler> handler;
  };
  struct State {
    std::uint64_t nextId = 0;
    std::vector<Entry> entries;
    std::size_t live = 0;
    int raising = 0;
    void Remove(std::uint64_t id) {
      for (auto& e : entries) {
        if (e.id == id) {
          e.id = 0;  // compacted once no raise is running
          --live;
          break;
        }
      }
      if (raising == 0) Compact();
    }
    void Compact() {
      std::erase_if(entries, [](const Entry& e) { return e.id == 0; });
    }
  };
  std::shared_ptr<State> state_;
};

// The listening side of an event: whoever holds a sink can subscribe but not raise, so the
// right to publish stays with the event's owner.
template <class Args>
class EventSink {
 public:
  explicit EventSink(Event<Args>& event) : event_(&event) {}
  [[nodiscard]] Subscription Subscribe(typename Event<Args>::Handler handler) {
    return event_->Subscribe(std::move(handler));
  }

 private:
  Event<Args>* event_;
};

}  // namespace qor::platform
