// Loading the saved progress from a stored "Save" value of any text, as a damaged or crafted
// settings file would hold it. After the load the stored record reads back, and a text that
// was no record is kept under a backup key, with no participant token left readable in it.
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "FuzzSupport.h"
#include "platform/core/World.h"
#include "platform/services/Files.h"
#include "platform/services/MemorySettings.h"
#include "platform/storage/MemoryCredentialStore.h"
#include "system/SaveSystem/SaveGameManager.h"
#include "system/SaveSystem/SavedDataXml.h"

namespace {

// A participantToken element with anything in it, in a text that reads as XML.
bool HoldsTokenElement(const std::string& text) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size())) return false;
  return static_cast<bool>(doc.find_node([](pugi::xml_node n) {
    return std::string_view(n.name()) == "participantToken" && n.first_child();
  }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qor;
  using fuzz::Check;
  const std::string text(fuzz::Bytes(data, size));
  platform::World world;
  world.services().Emplace<platform::Files>(fuzz::ScratchFolder());
  auto& settings = static_cast<platform::MemorySettings&>(
      world.services().Set<platform::Settings>(std::make_unique<platform::MemorySettings>()));
  world.services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
  settings.SetString(SaveGameManager::SaveKey, text);

  SaveGameManager::LoadGame();

  const auto stored = SavedDataXml::Read(settings.GetString(SaveGameManager::SaveKey));
  Check(stored.record.has_value() && stored.badFields.empty(), "the stored record reads back after a load");
  Check(!HoldsTokenElement(settings.GetString(SaveGameManager::SaveKey)), "the stored record holds no token");
  const auto before = SavedDataXml::Read(text);
  const bool wasRecord = before.record.has_value();
  const int opened = wasRecord ? before.record->openCount : 0;
  const int counted = stored.record->openCount;
  Check(counted > opened || (opened == std::numeric_limits<int>::max() && counted == opened),
        "a load counts the start, up to the largest count");
  Check(wasRecord || settings.HasKey(SaveGameManager::BackupKey), "an unreadable record is kept as a backup");
  std::string key = SaveGameManager::BackupKey;
  for (int n = 2; settings.HasKey(key); ++n) {
    Check(!HoldsTokenElement(settings.GetString(key)), "a backup holds no readable token");
    key = std::string(SaveGameManager::BackupKey) + ";" + std::to_string(n);
  }
  return 0;
}
