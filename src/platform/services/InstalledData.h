#pragma once
// Finds a program's read-only data folders (such as authored content and audio generated
// from it) relative to the program itself, so a built tree runs where it was built and an
// installed tree runs wherever its prefix is moved: a program installed as `<prefix>/bin/x`
// reads `<prefix>/share/<app>/<folder>`, a program still in its build folder reads the
// locations its build wrote. A folder the user chose wins over both. A failure names every
// folder that was tried.
#include <filesystem>
#include <optional>
#include <string>

namespace qor::platform {

class InstalledData {
 public:
  // `installedRoot`: where the data is installed, relative to the executable's folder (e.g.
  // "../share/qorvana"); `buildFolder`: the folder the executable was built into.
  InstalledData(std::filesystem::path executable, std::filesystem::path installedRoot,
                std::filesystem::path buildFolder);

  // The running program, from /proc/self/exe; empty when that cannot be read.
  static std::filesystem::path RunningExecutable();

  // The folder `name`: `chosen` when given; else `<installed root>/<name>` when it is a
  // folder; else `builtAt` when the executable runs from its build folder. nullopt, with the
  // folders tried in `error`, when none of them is a folder.
  std::optional<std::filesystem::path> Find(const std::string& name, const std::filesystem::path& chosen,
                                            const std::filesystem::path& builtAt, std::string* error = nullptr) const;

  // `<installed root>/<name>` beside the executable.
  std::filesystem::path Installed(const std::string& name) const;
  bool RunsFromBuildFolder() const;

 private:
  std::filesystem::path executable_;
  std::filesystem::path installedRoot_;
  std::filesystem::path buildFolder_;
};

}  // namespace qor::platform
