#include "platform/storage/DataFolderStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/core/World.h"
#include "platform/services/Files.h"
#include "platform/storage/CredentialStore.h"
#include "platform/storage/SodiumCredentialStore.h"
#include "platform/storage/SqliteSettings.h"

namespace qor::platform {

namespace fs = std::filesystem;

namespace {

void SetError(std::string* error, const std::string& what) {
  if (error) *error = what;
}

// The database file and the log files SQLite keeps beside it.
constexpr const char* kDatabaseFileSuffixes[] = {"", "-wal", "-shm"};

// Moves the database and its journal files aside; the original bytes stay for inspection.
bool MoveAside(const fs::path& db) {
  bool ok = true;
  for (const char* suffix : kDatabaseFileSuffixes) {
    const fs::path from = db.string() + suffix;
    std::error_code ec;
    if (!fs::exists(from, ec)) continue;
    fs::rename(from, db.string() + ".damaged" + suffix, ec);
    if (ec) ok = false;
  }
  return ok;
}

// The settings hold the pupil's names and class: the database is owner-only whoever made
// the folder, and the log files SQLite makes beside it take its mode.
void OwnerOnlyDatabase(const fs::path& db) {
  const int fd = ::open(db.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  for (const char* suffix : kDatabaseFileSuffixes) ::chmod((db.string() + suffix).c_str(), 0600);
}

}  // namespace

bool DataFolderStorage::Install(World& world, const fs::path& dataFolder, std::string* error) {
  std::string why;
  std::error_code ec;
  const bool existed = fs::exists(dataFolder, ec);
  if (!Files::CreateFolder(dataFolder, &why)) {
    SetError(error, why);
    return false;
  }
  if (!existed) ::chmod(dataFolder.c_str(), 0700);

  const fs::path dbPath = SettingsPath(dataFolder);
  OwnerOnlyDatabase(dbPath);
  bool damaged = false;
  auto settings = SqliteSettings::Open(dbPath.string(), &why, &damaged);
  if (!settings && damaged && fs::exists(dbPath, ec)) {
    world.log().Warning("Storage: the settings database cannot be read (" + why + "); it is kept as " +
                        dbPath.string() + ".damaged and a new one is started");
    if (MoveAside(dbPath)) {
      OwnerOnlyDatabase(dbPath);
      settings = SqliteSettings::Open(dbPath.string(), &why);
    }
  }
  if (!settings) {
    SetError(error, why);
    return false;
  }
  world.services().Set<Settings>(std::move(settings));
  world.services().Set<CredentialStore>(std::make_unique<SodiumCredentialStore>(CredentialsFolder(dataFolder)));
  if (!world.services().Has<Files>()) world.services().Emplace<Files>(dataFolder);
  return true;
}

}  // namespace qor::platform
