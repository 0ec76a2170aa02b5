#pragma once
// Stored settings: a key-value store of integers, floats and texts with delete and flush.
// A key holds one kind at a time; reading it as another kind gives the default.
#include <optional>
#include <string>

namespace qor::platform {

class Settings {
 public:
  virtual ~Settings() = default;
  virtual bool HasKey(const std::string& key) const = 0;
  virtual int GetInt(const std::string& key, int defaultValue = 0) const = 0;
  virtual float GetFloat(const std::string& key, float defaultValue = 0) const = 0;
  virtual std::string GetString(const std::string& key, const std::string& defaultValue = "") const = 0;
  virtual void SetInt(const std::string& key, int value) = 0;
  virtual void SetFloat(const std::string& key, float value) = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  virtual void DeleteKey(const std::string& key) = 0;
  virtual void DeleteAll() = 0;
  // Makes every change so far durable; returns false when the store could not be written.
  virtual bool Save() = 0;
};

}  // namespace qor::platform
