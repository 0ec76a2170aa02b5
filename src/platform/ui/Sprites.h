#pragma once
// Sprites and textures by name: PNG files under a root folder ("Icons/play" reads
// <root>/Icons/play.png), decoded to 8-bit RGBA on first use and kept; a texture made by the
// app (a render target) can be put in under a name of its own. A missing file gives none,
// logged once per name.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qor::platform {

struct Bitmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom
  std::uint32_t version = 0;       // changes when the pixels change (render targets)
  bool wanted = false;             // looked up for drawing since its producer last cleared it
};

class SpriteStore {
 public:
  void SetRoot(std::string root) { root_ = std::move(root); }
  const std::string& root() const { return root_; }
  // The bitmap of `name`, or null; marks it `wanted`, so a texture the app draws into knows
  // that something shows it.
  const Bitmap* Get(const std::string& name);
  // Puts (or replaces) a bitmap made by the app.
  Bitmap& Put(const std::string& name, int width, int height);

 private:
  std::string root_;
  std::unordered_map<std::string, std::unique_ptr<Bitmap>> items_;
};

// The sprite store of the current world (created on first use, without a root): the one the
// host's renderer draws from and the app asks whether a picture exists.
SpriteStore& CurrentSprites();

// Writes 8-bit RGBA rows as a PNG file, atomically (a temporary file renamed into place).
bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgba);
// Reads a PNG file into `out`; false when it cannot.
bool ReadPng(const std::string& path, Bitmap& out);

}  // namespace qor::platform
