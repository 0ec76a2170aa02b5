/*
 * Passes floats from one writer to one reader through two running counters, which are masked to an
 * index only when the array is touched.
 */
#include "platform/audio/AudioRingBuffer.h"

#include <algorithm>

namespace qor::platform {

AudioRingBuffer::AudioRingBuffer(std::size_t capacity) {
  // A request for 1000 gives 1024 and mask 1023; 0 gives 1.
  std::size_t c = 1;
  while (c < capacity) c <<= 1;
  capacity_ = c;
  mask_ = c - 1;
  data_ = std::make_unique<float[]>(c);
}

std::size_t AudioRingBuffer::Write(const float* data, std::size_t count) {
  const std::size_t head = head_.load(std::memory_order_relaxed);
  const std::size_t tail = tail_.load(std::memory_order_acquire);
  // Unsigned subtraction keeps the fill level right even when the counters wrap.
  const std::size_t n = std::min(count, capacity_ - (head - tail));
  for (std::size_t i = 0; i < n; ++i) data_[(head + i) & mask_] = data[i];
  // Published after the copy, so a reader that sees the new head also sees its samples.
  head_.store(head + n, std::memory_order_release);
  return n;
}

std::size_t AudioRingBuffer::Read(float* out, std::size_t count) {
  const std::size_t tail = tail_.load(std::memory_order_relaxed);
  const std::size_t head = head_.load(std::memory_order_acquire);
  const std::size_t n = std::min(count, head - tail);
  for (std::size_t i = 0; i < n; ++i) out[i] = data_[(tail + i) & mask_];
  tail_.store(tail + n, std::memory_order_release);
  return n;
}

std::size_t AudioRingBuffer::Available() const {
  return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
}

}  // namespace qor::platform
