#pragma once
// Single-producer single-consumer ring of floats: the main loop writes mixed samples, the
// device thread reads them. Lock-free; neither side ever allocates after construction.
#include <atomic>
#include <cstddef>
#include <memory>

namespace qor::platform {

class AudioRingBuffer {
 public:
  // Capacity is rounded up to a power of two.
  explicit AudioRingBuffer(std::size_t capacity);

  // Producer: copies up to `count` floats; returns how many fitted.
  std::size_t Write(const float* data, std::size_t count);
  // Consumer: copies up to `count` floats; returns how many were there.
  std::size_t Read(float* out, std::size_t count);

  std::size_t Available() const;  // floats ready to read
  std::size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<float[]> data_;
  std::size_t capacity_;
  std::size_t mask_;
  std::atomic<std::size_t> head_{0};  // next write position (producer)
  std::atomic<std::size_t> tail_{0};  // next read position (consumer)
};

}  // namespace qor::platform
