#pragma once
// Counts the heap allocations a piece of work makes on the calling thread, by replacing the
// global allocation functions. Include it in exactly one file of a test binary (the
// replacements are definitions); CountAllocations(work) gives the number.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

namespace qor::test::counting_allocator {
inline thread_local bool counting = false;
inline std::atomic<long> allocations{0};

inline void* Alloc(std::size_t n) noexcept {
  if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
}  // namespace qor::test::counting_allocator

void* operator new(std::size_t n) {
  if (void* p = qor::test::counting_allocator::Alloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = qor::test::counting_allocator::Alloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return qor::test::counting_allocator::Alloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return qor::test::counting_allocator::Alloc(n); }
// The replaced new takes from malloc, so free is the matching release; optimised builds that
// inline both ends would call that a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace qor::test {

// The allocations `work` makes on this thread.
inline long CountAllocations(const std::function<void()>& work) {
  namespace c = counting_allocator;
  c::allocations.store(0);
  c::counting = true;
  work();
  c::counting = false;
  return c::allocations.load();
}

}  // namespace qor::test
