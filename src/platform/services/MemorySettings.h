/*
 * Implements the Settings interface over one map from key to a variant of int, float or text. The
 * setters replace whatever the key held, its kind included, and the typed getters all go through
 * Get, which falls back to the default. Save writes nothing and just counts its calls.
 */
#pragma once
// Settings kept in memory only: for tests about something else than storage.
#include <map>
#include <variant>

#include "platform/services/Settings.h"

namespace qor::platform {

class MemorySettings : public Settings {
 public:
  bool HasKey(const std::string& key) const override { return values_.count(key) != 0; }
  int GetInt(const std::string& key, int d = 0) const override { return Get<int>(key, d); }
  float GetFloat(const std::string& key, float d = 0) const override { return Get<float>(key, d); }
  std::string GetString(const std::string& key, const std::string& d = "") const override {
    return Get<std::string>(key, d);
  }
  void SetInt(const std::string& key, int v) override { values_[key] = v; }
  void SetFloat(const std::string& key, float v) override { values_[key] = v; }
  void SetString(const std::string& key, const std::string& v) override { values_[key] = v; }
  void DeleteKey(const std::string& key) override { values_.erase(key); }
  void DeleteAll() override { values_.clear(); }
  bool Save() override {
    ++saves;
    return true;
  }
  int saves = 0;

 private:
  template <class T>
  T Get(const std::string& key, const T& d) const {
    auto it = values_.find(key);
    if (it == values_.end()) return d;
    // get_if gives null when the key holds another kind, so after SetInt("a", 1), GetFloat("a", 5)
    // returns 5 although HasKey("a") is true.
    if (auto* v = std::get_if<T>(&it->second)) return *v;
    return d;
  }
  std::map<std::string, std::variant<int, float, std::string>> values_;
};

}  // namespace qor::platform
