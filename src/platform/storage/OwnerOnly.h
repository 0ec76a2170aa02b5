#pragma once
// Narrowing of file modes for the stores of the data folder: what others could read or
// write is taken away, and nothing else is changed, so a mode the owner chose (a read-only
// 0400 file, a 0500 folder) stays as it is.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace qor::platform {

// Clears the group and other bits of `path` when any is set; true when none is left set (or
// the path does not exist).
inline bool NarrowToOwner(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  const mode_t mode = st.st_mode & 07777;
  if ((mode & 077) == 0) return true;
  return ::chmod(path.c_str(), mode & ~static_cast<mode_t>(077)) == 0;
}

}  // namespace qor::platform
