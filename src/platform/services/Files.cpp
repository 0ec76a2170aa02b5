#include "platform/services/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qor::platform {

namespace {
void SetError(std::string* error, const std::string& what) {
  if (error) *error = what;
}
}  // namespace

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

std::optional<std::string> Files::Read(const fs::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SetError(error, "cannot open " + path.string());
    return std::nullopt;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    SetError(error, "cannot read " + path.string());
    return std::nullopt;
  }
  return ss.str();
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
  fs::remove(path, ec);
  if (ec) {
    SetError(error, "cannot delete " + path.string() + ": " + ec.message());
    return false;
  }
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
