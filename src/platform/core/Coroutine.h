#pragma once
// The coroutine vocabulary the routines are written in, from whichever header the standard
// library has: <coroutine> (GCC's libstdc++) or <experimental/coroutine> (the libc++ 13 of the
// WebAssembly build, whose clang still looks the traits up there). Code names them through
// qor::platform::co, so one source builds with both:
//   co::coroutine_handle<promise_type>, co::suspend_always, co::suspend_never
#if __has_include(<coroutine>)
#include <coroutine>
namespace qor::platform::co {
using std::coroutine_handle;
using std::noop_coroutine;
using std::suspend_always;
using std::suspend_never;
}  // namespace qor::platform::co
#else
#include <experimental/coroutine>
namespace qor::platform::co {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace qor::platform::co
#endif
