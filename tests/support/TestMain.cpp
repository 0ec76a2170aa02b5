#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
// The loopback test server's library is not built with ThreadSanitizer, so the copies and
// compares it makes (through the intercepted memcpy and memcmp) on data it shares between its
// threads, such as its function-local statics, would be taken for races. They are left out;
// the server's worker pool and request log are built with the tests and stay checked.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
