#pragma once
// A world for the class membership tests: a save manager in the scene, in-memory settings and
// credentials (or, with Stored, the real ones on the data folder), and a join answer of the
// class 7.a.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/storage/MemoryCredentialStore.h"
#include "platform/storage/SodiumCredentialStore.h"
#include "platform/storage/SqliteSettings.h"
#include "support/TestWorld.h"
#include "system/ClassSystem/QorApiRecords.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor::test {

inline constexpr const char* kMemberToken = "9c1d7e0a5b3f48e2a6d4c8b0f1e2d3c4";

inline ClassJoinResponse JoinAnswerOf7a(const std::string& token = kMemberToken) {
  ClassJoinResponse r;
  r.participant_id = 4711;
  r.participant_token = token;
  r.accepted_username = "Ida";
  r.classInfo = ClassInfo{"7.a", "Kløverdalskolen"};
  r.event = EventInfo{"Løbeuge", "2026-10-19T21:59:59Z"};
  return r;
}

struct MembershipWorld {
  enum class Stores { Memory, Stored };

  explicit MembershipWorld(Stores stores = Stores::Memory, bool withSaveManager = true) {
    auto& services = w->services();
    if (stores == Stores::Stored) {
      sqlite = &static_cast<platform::SqliteSettings&>(services.Set<platform::Settings>(
          platform::SqliteSettings::Open((w.dataDir / "settings.db").string())));
      services.Set<platform::CredentialStore>(std::make_unique<platform::SodiumCredentialStore>(w.dataDir / "keys"));
    } else {
      credentials = &static_cast<platform::MemoryCredentialStore&>(
          services.Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>()));
    }
    if (withSaveManager) SaveGameManager::Instance();
  }

  platform::Settings& settings() { return w->Service<platform::Settings>(); }

  // Every line of the log and every byte under the data folder.
  bool LogHolds(const std::string& text) const {
    for (const auto& m : w.logs)
      if (m.text.find(text) != std::string::npos) return true;
    return false;
  }
  bool DataFolderHolds(const std::string& text) const {
    for (const auto& e : std::filesystem::recursive_directory_iterator(w.dataDir)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (bytes.find(text) != std::string::npos) return true;
    }
    return false;
  }

  TestWorld w;
  platform::MemoryCredentialStore* credentials = nullptr;
  platform::SqliteSettings* sqlite = nullptr;
};

}  // namespace qor::test
