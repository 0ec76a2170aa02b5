#pragma once
// One app run on a data folder for the save-game tests: its world with the real stores of the
// data folder, and what it logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/World.h"
#include "platform/storage/DataFolderStorage.h"
#include "system/SaveSystem/SavedDataXml.h"

namespace qor::test {

using platform::LogLevel;
using platform::LogMessage;

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One app run on a data folder: its world, the real stores, and its log.
struct AppRun {
  std::unique_ptr<platform::World> world = std::make_unique<platform::World>();
  std::vector<LogMessage> log;
  platform::Subscription sub;

  explicit AppRun(const std::filesystem::path& data) {
    sub = world->log().Subscribe([this](const void*, const LogMessage& m) { log.push_back(m); });
    std::string error;
    if (!platform::DataFolderStorage::Install(*world, data, &error)) ADD_FAILURE() << error;
  }
  platform::Settings& settings() { return world->Service<platform::Settings>(); }
  SavedData Stored() {
    auto r = SavedDataXml::Read(settings().GetString("Save"));
    EXPECT_TRUE(r.record) << r.error;
    return r.record.value_or(SavedData{});
  }
  bool Logged(LogLevel level, const std::string& text) const {
    for (const auto& m : log)
      if (m.level == level && m.text == text) return true;
    return false;
  }
  // The first line of the level that contains `text`, or "".
  std::string Line(LogLevel level, const std::string& text) const {
    for (const auto& m : log)
      if (m.level == level && m.text.find(text) != std::string::npos) return m.text;
    return "";
  }
  std::string AllLogText() const {
    std::string all;
    for (const auto& m : log) all += m.text + "\n";
    return all;
  }
};

}  // namespace qor::test
