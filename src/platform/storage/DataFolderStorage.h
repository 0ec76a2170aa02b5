#pragma once
// The stores of the app's data folder: the stored settings ("settings.sqlite3") and the
// protected credentials ("credentials/"). Hosts and tests call Install with the folder
// (Files::DefaultDataFolder() for the per-user default) to register them as the world's
// Settings and CredentialStore services (and Files, when none is registered yet).
#include <filesystem>
#include <string>

namespace qor::platform {

class World;

class DataFolderStorage {
 public:
  static std::filesystem::path SettingsPath(const std::filesystem::path& dataFolder) {
    return dataFolder / "settings.sqlite3";
  }
  static std::filesystem::path CredentialsFolder(const std::filesystem::path& dataFolder) {
    return dataFolder / "credentials";
  }

  // Creates the folder when missing and opens both stores. The folder and the database are
  // made owner-only by taking group and other rights away, whoever made them; a mode the
  // owner narrowed further stays. A settings file that is not a whole database is kept aside
  // under a numbered ".damaged" name with a warning, and a new one is started with every
  // setting that can still be read; an empty (0-byte) file is reported with a warning; a
  // database that is only locked or out of reach is left as it is. False with a reason in
  // `error` when the stores cannot be opened.
  static bool Install(World& world, const std::filesystem::path& dataFolder, std::string* error = nullptr);
};

}  // namespace qor::platform
