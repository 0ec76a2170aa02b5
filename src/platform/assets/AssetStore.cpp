/*
 * Resolves relative asset paths against the content roots in order and reads what it finds as JSON
 * records, audio clips or models. Records are read afresh on each request, while clips and models
 * are kept in a map per path until ReleaseUnreferenced drops those nobody else holds. A non-empty
 * path must pass IsSafePath before it is joined to a root. Failures come back as an empty result,
 * with Warn reporting files that exist but cannot be used.
 */
#include "platform/assets/AssetStore.h"

#include <system_error>

#include "platform/core/World.h"
#include "platform/services/Files.h"

namespace qor::platform {

namespace fs = std::filesystem;

namespace {

// The order decides within one root: .wav beats .ogg. An earlier root's .ogg still beats a later
// root's .wav, because the roots form the outer loop.
constexpr const char* kAudioExtensions[] = {".wav", ".ogg"};

}  // namespace

AssetStore::AssetStore(std::vector<fs::path> roots, Log* log) : roots_(std::move(roots)), log_(log) {}

// The log given to the constructor comes first, then the current world's; with neither, the
// warning is dropped.
void AssetStore::Warn(const std::string& text) const {
  if (log_) {
    log_->Warning(text);
  } else if (World* w = World::CurrentOrNull()) {
    w->log().Warning(text);
  }
}

bool AssetStore::IsSafePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos)
    return false;
  size_t start = 0;
  // The `<=` lets a trailing slash be seen: "a/" leaves start equal to the size, which yields an
  // empty part and a refusal. For "a/b" start ends at 4, past the size of 3.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

namespace {

// Reads and parses one record file; nullopt (with `error`) when it is not a record.
std::optional<AssetStore::Record> ParseRecordFile(const fs::path& file, std::string& error) {
  std::string readError;
  auto text = Files::Read(file, &readError);
  if (!text) {
    error = readError.empty() ? "cannot read" : readError;
    return std::nullopt;
  }
  AssetStore::Record r;
  r.name = file.stem().string();
  r.file = file;
  try {
    r.data = nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
  if (!r.data.is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  // Checked here so that ReadRecord can take the kind as a string reference without testing its
  // type again.
  auto kind = r.data.find("kind");
  if (kind == r.data.end() || !kind->is_string()) {
    error = "no \"kind\" text naming the record kind";
    return std::nullopt;
  }
  return r;
}

}  // namespace

std::optional<AssetStore::Record> AssetStore::ReadRecord(const fs::path& file, std::string_view kind) const {
  std::string error;
  auto r = ParseRecordFile(file, error);
  if (!r) {
    Warn("[Assets] Skipped malformed asset " + file.string() + ": " + error);
    return std::nullopt;
  }
  if (r->data["kind"].get_ref<const std::string&>() != kind) return std::nullopt;
  return r;
}

std::vector<AssetStore::Record> AssetStore::LoadAllRecords(std::string_view folder, std::string_view kind) const {
  std::vector<Record> out;
  if (!folder.empty() && !IsSafePath(folder)) {
    Warn("[Assets] Refused asset folder outside the content roots: " + std::string(folder));
    return out;
  }
  // Asset name -> file, the first root holding a name wins; std::map keeps them by name.
  std::map<std::string, fs::path> files;
  for (const auto& root : roots_) {
    const fs::path dir = folder.empty() ? root : root / fs::path(std::string(folder));
    for (const std::string& fileName : Files::List(dir)) {
      fs::path p(fileName);
      if (p.extension() != ".json") continue;
      files.emplace(p.stem().string(), dir / fileName);
    }
  }
  // Names are settled before any file is opened, so an earlier root's file hides a later one of
  // the same name even when it is malformed or of another kind.
  for (const auto& [name, file] : files)
    if (auto r = ReadRecord(file, kind)) out.push_back(std::move(*r));
  return out;
}

std::optional<AssetStore::Record> AssetStore::LoadRecord(std::string_view path, std::string_view kind) const {
  if (!IsSafePath(path)) {
    Warn("[Assets] Refused asset path outside the content roots: " + std::string(path));
    return std::nullopt;
  }
  for (const auto& root : roots_) {
    fs::path file = root / fs::path(std::string(path) + ".json");
    // The error_code form reports a failed lookup as false instead of throwing.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
    // The first root that has the file decides; a bad record there does not fall back to the next
    // root.
    return ReadRecord(file, kind);
  }
  return std::nullopt;
}

fs::path AssetStore::FindAudioFile(std::string_view path) const {
  if (!IsSafePath(path)) return {};
  for (const auto& root : roots_) {
    for (const char* ext : kAudioExtensions) {
      fs::path file = root / fs::path(std::string(path) + ext);
      std::error_code ec;
      if (fs::is_regular_file(file, ec)) return file;
    }
  }
  return {};
}

std::shared_ptr<AudioClip> AssetStore::LoadAudioClip(std::string_view path) {
  if (path.empty()) return nullptr;
  // Looked up before the path check, which is sound because only paths that passed it are ever
  // stored. The map's transparent comparison spares building a string for the lookup.
  if (auto it = clips_.find(path); it != clips_.end()) return it->second;
  if (!IsSafePath(path)) {
    Warn("[Assets] Refused asset path outside the content roots: " + std::string(path));
    return nullptr;
  }
  fs::path file = FindAudioFile(path);
  if (file.empty()) return nullptr;
  std::string error;
  auto clip = AudioClip::FromFile(file, &error);
  if (!clip) {
    // Failures are not cached, so the next request for this path tries the file again and warns
    // again.
    Warn("[Assets] Skipped unreadable audio asset " + file.string() + ": " + error);
    return nullptr;
  }
  clips_.emplace(std::string(path), clip);
  return clip;
}

std::shared_ptr<const Mesh> AssetStore::LoadModel(std::string_view path) {
  if (path.empty()) return nullptr;
  if (auto it = models_.find(path); it != models_.end()) return it->second;
  if (!IsSafePath(path)) {
    Warn("[Assets] Refused asset path outside the content roots: " + std::string(path));
    return nullptr;
  }
  for (const auto& root : roots_) {
    const fs::path file = root / fs::path(std::string(path) + ".obj");
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
    auto mesh = std::make_shared<Mesh>();
    std::string error;
    if (!ReadObjFile(file.string(), *mesh, error)) {
      Warn("[Assets] Skipped malformed model " + error);
      return nullptr;
    }
    // Stored as a pointer to const, since all holders of the path share this one mesh.
    models_.emplace(std::string(path), mesh);
    return mesh;
  }
  return nullptr;
}

int AssetStore::ReleaseUnreferenced() {
  int freed = 0;
  for (auto it = models_.begin(); it != models_.end();) {
    // A count of 1 is the map's own reference. erase returns the following entry, so the iterator
    // advances only in the other branch.
    if (it->second.use_count() == 1) {
      it = models_.erase(it);
      ++freed;
    } else {
      ++it;
    }
  }
  for (auto it = clips_.begin(); it != clips_.end();) {
    if (it->second.use_count() == 1) {
      it = clips_.erase(it);
      ++freed;
    } else {
      ++it;
    }
  }
  return freed;
}

}  // namespace qor::platform
