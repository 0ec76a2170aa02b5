#include "platform/storage/DataFolderStorage.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "platform/core/World.h"
#include "platform/services/Files.h"
#include "platform/storage/CredentialStore.h"
#include "platform/storage/OwnerOnly.h"
#include "platform/storage/SodiumCredentialStore.h"
#include "platform/storage/SqliteSettings.h"

namespace qor::platform {

namespace fs = std::filesystem;

namespace {

void SetError(std::string* error, const std::string& what) {
  if (error) *error = what;
}

// The settings hold the pupil's names and class: a missing database is made owner-only, and
// the files of one that exists lose what others could do with them (the log files SQLite
// makes beside it take its mode).
void OwnerOnlyDatabase(const fs::path& db) {
  const int fd = ::open(db.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  for (const char* suffix : SqliteSettings::kFileSuffixes) NarrowToOwner(db.string() + suffix);
}

bool IsEmptyFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && fs::file_size(p, ec) == 0 && !ec;
}

std::unique_ptr<SqliteSettings> OpenSettings(World& world, const fs::path& dbPath, std::string* why) {
  const bool wasEmpty = IsEmptyFile(dbPath);
  OwnerOnlyDatabase(dbPath);
  bool damaged = false;
  auto settings = SqliteSettings::Open(dbPath.string(), why, &damaged);
  std::error_code ec;
  if (!settings && damaged && fs::exists(dbPath, ec)) {
    std::string keptAs;
    std::size_t carried = 0;
    const std::string reason = *why;
    settings = SqliteSettings::Recover(dbPath.string(), &keptAs, why, &carried);
    if (settings) {
      world.log().Warning("Storage: the settings database cannot be read (" + reason + "); it is kept as " + keptAs +
                          " and a new one is started with the " + std::to_string(carried) +
                          " settings that could still be read");
    } else {
      *why = reason + "; no new database could be started: " + *why;
    }
  }
  if (settings && wasEmpty && settings->IsEmpty())
    world.log().Warning("Storage: the settings database " + dbPath.string() +
                        " was an empty file (0 bytes); the stored settings start afresh");
  return settings;
}

}  // namespace

bool DataFolderStorage::Install(World& world, const fs::path& dataFolder, std::string* error) {
  std::string why;
  if (!Files::CreateFolder(dataFolder, &why)) {
    SetError(error, why);
    return false;
  }
  // Owner-only whoever made the folder (the host may have made it with the umask's mode).
  NarrowToOwner(dataFolder);
  NarrowToOwner(CredentialsFolder(dataFolder));

  auto settings = OpenSettings(world, SettingsPath(dataFolder), &why);
  if (!settings) {
    SetError(error, why);
    return false;
  }
  settings->SetLog(&world.log());
  world.services().Set<Settings>(std::move(settings));
  world.services().Set<CredentialStore>(std::make_unique<SodiumCredentialStore>(CredentialsFolder(dataFolder)));
  if (!world.services().Has<Files>()) world.services().Emplace<Files>(dataFolder);
  return true;
}

}  // namespace qor::platform
