#pragma once
// Whole-file access in the app's data folder. Writes are atomic and durable: a temporary
// file beside the target is written, flushed and renamed over it, then the folder is flushed
// so that the new name survives a power cut too; a crash leaves old or new, never half.
// Reads take regular files only and up to a size limit, so that a device, a pipe or an
// enormous file given where a file is expected fails with a reason instead of reading
// without end. Failures return false / nullopt with a reason in `error` when given.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qor::platform {

namespace fs = std::filesystem;

class Files {
 public:
  explicit Files(fs::path dataFolder) : root_(std::move(dataFolder)) {}
  const fs::path& persistentDataPath() const { return root_; }
  fs::path Resolve(const std::string& relative) const { return root_ / relative; }

  static bool WriteAtomic(const fs::path& path, const std::string& bytes, std::string* error = nullptr);
  // The most a whole-file read takes unless the caller says otherwise; every file the app
  // and the simulator read whole (records, scripts, recordings, sealed secrets) is far smaller.
  static constexpr std::size_t kReadLimit = std::size_t{64} << 20;

  // The whole of the regular file at `path` (symbolic links are followed); fails for anything
  // else ("... is not a regular file") and for a file of more than `limit` bytes ("... is
  // larger than 64 MB").
  static std::optional<std::string> Read(const fs::path& path, std::string* error = nullptr,
                                         std::size_t limit = kReadLimit);
  static bool CreateFolder(const fs::path& path, std::string* error = nullptr);
  static bool Delete(const fs::path& path, std::string* error = nullptr);
  // Flushes the folder itself, so that names renamed into it last through a power cut.
  static bool SyncFolder(const fs::path& folder, std::string* error = nullptr);
  // How many changes to files this process has made durable so far: files written or
  // deleted, folders flushed, databases committed (their writers note theirs). A host whose
  // file system lives in memory until it copies it out (a browser page's data folder, kept in
  // IndexedDB) copies it when the count has moved.
  static std::uint64_t DurableChanges();
  static void NoteDurableChange();
  // Names of regular files in a folder, sorted; empty when the folder is missing.
  static std::vector<std::string> List(const fs::path& folder);

  // The default per-user data folder: $XDG_DATA_HOME/qorvana or ~/.local/share/qorvana.
  static fs::path DefaultDataFolder();

 private:
  fs::path root_;
};

}  // namespace qor::platform
