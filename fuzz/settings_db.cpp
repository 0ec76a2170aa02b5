// The settings database from a file of any bytes, as a damaged or crafted settings.sqlite3
// would be. Opening either refuses the file with a reason or gives a store whose values can
// be read; a value that a successful save kept is there when the file is opened again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/storage/SqliteSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qor::platform::SqliteSettings;
  using qor::fuzz::Check;
  static const auto file = qor::fuzz::ScratchFolder() / "settings.sqlite3";
  std::error_code ec;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) std::filesystem::remove(file.string() + suffix, ec);
  qor::fuzz::WriteFile(file, qor::fuzz::Bytes(data, size));

  std::string error;
  bool damaged = false;
  auto settings = SqliteSettings::Open(file.string(), &error, &damaged);
  if (!settings) {
    Check(!error.empty(), "a refused database says why");
    return 0;
  }
  (void)settings->GetString("Save");
  (void)settings->GetInt("lastCueID;1;1");
  (void)settings->GetFloat("lastStartingPoint;1;1");
  settings->SetString("Save", "kept");
  settings->SetInt("openCount", 3);
  const bool saved = settings->Save();
  Check(saved || !settings->lastError().empty(), "a failed save says why");
  settings.reset();
  if (!saved) return 0;
  auto again = SqliteSettings::Open(file.string(), &error);
  Check(again != nullptr, "a database that took a save opens again");
  Check(again->GetString("Save") == "kept" && again->GetInt("openCount") == 3, "a saved value is kept");
  return 0;
}
