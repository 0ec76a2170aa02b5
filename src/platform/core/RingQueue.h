#pragma once
// A queue over a ring of slots that grows when full and never shrinks, so a queue that
// stays within its size pushes and pops without touching the heap.
#include <cstddef>
#include <vector>

namespace qor::platform {

template <class T>
class RingQueue {
 public:
  explicit RingQueue(std::size_t capacity = 64) : slots_(capacity ? capacity : 1) {}

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  void clear() {
    head_ = 0;
    size_ = 0;
  }

  void push_back(const T& v) {
    if (size_ == slots_.size()) Grow();
    slots_[(head_ + size_) % slots_.size()] = v;
    ++size_;
  }
  void pop_front() {
    if (size_ == 0) return;
    head_ = (head_ + 1) % slots_.size();
    --size_;
  }
  const T& front() const { return slots_[head_]; }
  const T& back() const { return (*this)[size_ - 1]; }
  const T& operator[](std::size_t i) const { return slots_[(head_ + i) % slots_.size()]; }

 private:
  void Grow() {
    std::vector<T> bigger(slots_.size() * 2);
    for (std::size_t i = 0; i < size_; ++i) bigger[i] = (*this)[i];
    slots_.swap(bigger);
    head_ = 0;
  }
  std::vector<T> slots_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace qor::platform
