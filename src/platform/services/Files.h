#pragma once
// Whole-file access in the app's data folder. Writes are atomic and durable: a temporary
// file beside the target is written, flushed and renamed over it, then the folder is flushed
// so that the new name survives a power cut too; a crash leaves old or new, never half.
// Failures return false / nullopt with a reason in `error` when given.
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
  static std::optional<std::string> Read(const fs::path& path, std::string* error = nullptr);
  static bool CreateFolder(const fs::path& path, std::string* error = nullptr);
  static bool Delete(const fs::path& path, std::string* error = nullptr);
  // Flushes the folder itself, so that names renamed into it last through a power cut.
  static bool SyncFolder(const fs::path& folder, std::string* error = nullptr);
  // Names of regular files in a folder, sorted; empty when the folder is missing.
  static std::vector<std::string> List(const fs::path& folder);

  // The default per-user data folder: $XDG_DATA_HOME/qorvana or ~/.local/share/qorvana.
  static fs::path DefaultDataFolder();

 private:
  fs::path root_;
};

}  // namespace qor::platform
