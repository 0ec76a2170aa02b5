#include "platform/services/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qor::platform {

namespace {
void SetError(std::string* error, const std::string& what) {
  if (error) *error = what;
}
// The count belongs to the file system the process sees, not to one world: any writer, in
// any world, may move it.
std::atomic<std::uint64_t> durableChanges{0};
}  // namespace

std::uint64_t Files::DurableChanges() {
  return durableChanges.load(std::memory_order_relaxed);
}

void Files::NoteDurableChange() {
  durableChanges.fetch_add(1, std::memory_order_relaxed);
}

// A read limit as it is shown: whole mebibytes as "N MB", anything else in bytes.
std::string SizeText(std::size_t bytes) {
  constexpr std::size_t kMB = std::size_t{1} << 20;
  return bytes % kMB == 0 && bytes > 0 ? std::to_string(bytes / kMB) + " MB" : std::to_string(bytes) + " bytes";
}

// A rename lasts only once the folder that holds the name is on disk too. File systems that
// cannot sync a folder say so with EINVAL; the rename is then as durable as they make it.
bool Files::SyncFolder(const fs::path& folder, std::string* error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot open folder " + folder.string() + ": " + std::strerror(errno));
    return false;
  }
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  const int syncErrno = errno;
  ::close(fd);
  NoteDurableChange();  // even a flush that failed may follow a rename that went through
  if (!synced) SetError(error, "cannot flush folder " + folder.string() + ": " + std::strerror(syncErrno));
  return synced;
}

bool Files::WriteAtomic(const fs::path& path, const std::string& bytes, std::string* error) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  const fs::path tmp = path.string() + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetError(error, "cannot create " + tmp.string() + ": " + std::strerror(errno));
    return false;
  }
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, "cannot write " + tmp.string() + ": " + std::strerror(errno));
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    SetError(error, "cannot flush " + tmp.string() + ": " + std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    SetError(error, "cannot replace " + path.string() + ": " + std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  // The new contents are in place from here; a folder that cannot be flushed is still
  // reported, as the replacement may not survive a power cut.
  return SyncFolder(path.has_parent_path() ? path.parent_path() : fs::path("."), error);
}

std::optional<std::string> Files::Read(const fs::path& path, std::string* error, std::size_t limit) {
  // O_NONBLOCK: opening a pipe must not wait for a writer (it is refused below anyway); a
  // regular file reads as without it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    SetError(error, "cannot open " + path.string() + ": " + std::strerror(errno));
    return std::nullopt;
  }
  auto fail = [fd, error](const std::string& why) -> std::optional<std::string> {
    ::close(fd);
    SetError(error, why);
    return std::nullopt;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail("cannot read " + path.string() + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(path.string() + " is not a regular file");
  const std::string tooLarge = path.string() + " is larger than " + SizeText(limit);
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return fail(tooLarge);
  // The size may change while the file is read; the limit holds for what is really read.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const std::size_t room = limit - bytes.size();
    const ssize_t n = ::read(fd, buffer, room == 0 ? 1 : std::min(sizeof buffer, room));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot read " + path.string() + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    if (static_cast<std::size_t>(n) > room) return fail(tooLarge);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

bool Files::CreateFolder(const fs::path& path, std::string* error) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) {
    SetError(error, "cannot create folder " + path.string() + ": " + ec.message());
    return false;
  }
  return true;
}

bool Files::Delete(const fs::path& path, std::string* error) {
  std::error_code ec;
  const bool removed = fs::remove(path, ec);
  if (ec) {
    SetError(error, "cannot delete " + path.string() + ": " + ec.message());
    return false;
  }
  if (removed) NoteDurableChange();
  return true;
}

std::vector<std::string> Files::List(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

fs::path Files::DefaultDataFolder() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "qorvana";
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".local" / "share" / "qorvana";
  return fs::temp_directory_path() / "qorvana";
}

}  // namespace qor::platform
