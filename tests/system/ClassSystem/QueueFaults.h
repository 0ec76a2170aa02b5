#pragma once
// File-system faults for the queue tests, made in the test process and undone at scope end:
// a full disk (a file-size limit, so that writes past it fail as they do on a full disk) and
// folder permissions that hold even for root (the effective rights to override file
// permissions are dropped for the scope).
#include <csignal>
#include <cstdint>
#include <filesystem>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qor::test {

// Writes beyond `bytes` in any file fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

// Permission bits are obeyed for the scope, also when the tests run as root.
class PermissionsObeyed {
 public:
  PermissionsObeyed() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    constexpr std::uint32_t kOverrides =
        (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    reduced[0].effective &= ~kOverrides;
    changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~PermissionsObeyed() {
    if (changed_) ::syscall(SYS_capset, &header_, saved_);
  }
  PermissionsObeyed(const PermissionsObeyed&) = delete;
  PermissionsObeyed& operator=(const PermissionsObeyed&) = delete;

  // Whether a new file in `folder` is refused now (false: this test cannot make the fault).
  // Tried for real: access() grants root everything whatever its effective rights.
  static bool WriteRefused(const std::filesystem::path& folder) {
    const auto probe = folder / ".probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }
  // Whether opening `path` (a file or a folder) for reading is refused now.
  static bool ReadRefused(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    ::close(fd);
    return false;
  }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool changed_ = false;
};

}  // namespace qor::test
