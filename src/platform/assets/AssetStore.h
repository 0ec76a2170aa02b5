#pragma once
// The asset store: records and audio clips read from one or more content roots.
//
// Roots are searched in order, so a later root can hold what an earlier one lacks (the
// authored records live in the content folder, the generated audio in the build tree). An
// asset path is relative, uses "/" and has no extension, e.g. "Stories/StoryData/Story1".
//
// A record asset is a JSON object in "<path>.json" whose "kind" field names its record kind
// ("StoryData", "NewMedia", ...); the file name without extension is the asset's name. An audio
// asset is "<path>.wav" or "<path>.ogg".
//
// A malformed record (bad JSON, no kind, a field of the wrong type) is skipped with a warning
// naming the file and the error; loading never throws. Only regular files are read, each up
// to the whole-file read limit of Files.
//
// Clips are shared: loading the same path again returns the same clip while it is loaded.
// The store keeps each loaded clip until ReleaseUnreferenced() finds that nothing else holds
// it any more.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio/AudioClip.h"
#include "platform/stage/Mesh.h"

namespace qor::platform {

class Log;

class AssetStore {
 public:
  struct Record {
    std::string name;            // file name without extension
    std::filesystem::path file;  // the file it was read from
    nlohmann::json data;         // the whole JSON object
  };

  // `log` receives the warnings about skipped assets; nullptr uses the current world's log.
  explicit AssetStore(std::vector<std::filesystem::path> roots, Log* log = nullptr);

  const std::vector<std::filesystem::path>& roots() const { return roots_; }

  // Every record of `kind` directly in `folder`, ordered by asset name (byte order). Where two
  // roots hold the same name, the earlier root's record is used. A missing folder gives an
  // empty list. Records of other kinds are left out silently.
  std::vector<Record> LoadAllRecords(std::string_view folder, std::string_view kind) const;
  // The record at `path` when it exists, is well formed and is of `kind`.
  std::optional<Record> LoadRecord(std::string_view path, std::string_view kind) const;

  // Typed forms: T has `static constexpr std::string_view AssetKind` and a from_json overload;
  // a `name` member, when T has one, receives the asset name. A record that fails to convert
  // is skipped with the same warning. When T has `ClampToRange(std::vector<std::string>&)`,
  // it runs after the conversion, and each note it gives (a field brought into its range) is
  // logged as "[Assets] Value out of range in asset <file>: <note>".
  template <class T>
  std::vector<T> LoadAll(std::string_view folder) const;
  template <class T>
  std::optional<T> Load(std::string_view path) const;

  // The clip at `path` (WAV or Ogg Vorbis), or nullptr when there is none or it cannot be
  // opened (the latter is logged).
  std::shared_ptr<AudioClip> LoadAudioClip(std::string_view path);
  // The clip file at `path`, or empty when none exists.
  std::filesystem::path FindAudioFile(std::string_view path) const;

  // The model at `path` ("<path>.obj", Wavefront with flat colours), shared like the clips;
  // nullptr when there is none or it is bad (the latter is logged with the reader's error).
  std::shared_ptr<const Mesh> LoadModel(std::string_view path);
  std::size_t loadedModelCount() const { return models_.size(); }

  // Frees the loaded assets that nothing outside the store references; returns how many.
  int ReleaseUnreferenced();
  // Clips the store holds right now.
  std::size_t loadedClipCount() const { return clips_.size(); }

  // Whether `path` is a usable asset path: relative, no "." or ".." parts, no backslash.
  static bool IsSafePath(std::string_view path);

 private:
  // The record in `file` when it is well formed (warns otherwise) and of `kind`.
  std::optional<Record> ReadRecord(const std::filesystem::path& file, std::string_view kind) const;
  template <class T>
  bool Convert(const Record& r, T& out) const;
  void Warn(const std::string& text) const;

  std::vector<std::filesystem::path> roots_;
  Log* log_;
  std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> clips_;
  std::map<std::string, std::shared_ptr<const Mesh>, std::less<>> models_;
};

template <class T>
bool AssetStore::Convert(const Record& r, T& out) const {
  try {
    r.data.get_to(out);
  } catch (const std::exception& e) {
    Warn("[Assets] Skipped malformed asset " + r.file.string() + ": " + e.what());
    return false;
  }
  if constexpr (requires { out.name = r.name; }) out.name = r.name;
  if constexpr (requires(std::vector<std::string>& notes) { out.ClampToRange(notes); }) {
    std::vector<std::string> notes;
    out.ClampToRange(notes);
    for (const std::string& note : notes) Warn("[Assets] Value out of range in asset " + r.file.string() + ": " + note);
  }
  return true;
}

template <class T>
std::vector<T> AssetStore::LoadAll(std::string_view folder) const {
  std::vector<T> out;
  for (const Record& r : LoadAllRecords(folder, T::AssetKind)) {
    T value{};
    if (Convert(r, value)) out.push_back(std::move(value));
  }
  return out;
}

template <class T>
std::optional<T> AssetStore::Load(std::string_view path) const {
  auto r = LoadRecord(path, T::AssetKind);
  if (!r) return std::nullopt;
  T value{};
  if (!Convert(*r, value)) return std::nullopt;
  return value;
}

}  // namespace qor::platform
