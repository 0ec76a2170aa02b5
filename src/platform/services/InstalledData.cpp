/*
 * Locates a data folder by trying candidates in order and returning the first that exists. Find
 * does the choosing, with Installed building the path beside the executable and
 * RunsFromBuildFolder deciding whether the build's location may be used. File system errors count
 * as "not found" rather than throwing.
 */
#include "platform/services/InstalledData.h"

namespace qor::platform {

namespace fs = std::filesystem;

namespace {
void SetError(std::string* error, const std::string& what) {
  if (error) *error = what;
}
}  // namespace

InstalledData::InstalledData(fs::path executable, fs::path installedRoot, fs::path buildFolder)
    : executable_(std::move(executable)), installedRoot_(std::move(installedRoot)), buildFolder_(std::move(buildFolder)) {}

fs::path InstalledData::RunningExecutable() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self;
}

// Works on the path text alone: `/opt/x/bin/prog` with `../share/qorvana` and `audio` gives
// `/opt/x/share/qorvana/audio`.
fs::path InstalledData::Installed(const std::string& name) const {
  return (executable_.parent_path() / installedRoot_ / name).lexically_normal();
}

bool InstalledData::RunsFromBuildFolder() const {
  std::error_code ec;
  // fs::equivalent compares the folders themselves, so two spellings of one folder match.
  return !buildFolder_.empty() && fs::equivalent(executable_.parent_path(), buildFolder_, ec);
}

std::optional<fs::path> InstalledData::Find(const std::string& name, const fs::path& chosen, const fs::path& builtAt,
                                            std::string* error) const {
  std::error_code ec;
  // A chosen folder that does not exist fails at once, without falling back to the others.
  if (!chosen.empty()) {
    if (fs::is_directory(chosen, ec)) return chosen;
    SetError(error, "the " + name + " folder " + chosen.string() + " does not exist");
    return std::nullopt;
  }
  const fs::path installed = Installed(name);
  if (fs::is_directory(installed, ec)) return installed;
  // Kept for the message below, which names `builtAt` only if it was tried.
  const bool fromBuild = RunsFromBuildFolder();
  if (fromBuild && fs::is_directory(builtAt, ec)) return builtAt;
  SetError(error, "no " + name + " folder at " + installed.string() + (fromBuild ? " or " + builtAt.string() : ""));
  return std::nullopt;
}

}  // namespace qor::platform
