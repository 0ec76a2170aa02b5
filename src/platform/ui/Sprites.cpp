/*
 * Keeps decoded pictures in a map from name to heap-allocated bitmap, and reads and writes PNG
 * files through stb. Get asks the map first and goes to the file only for a name without an entry,
 * while Put fills an entry straight from the app. Both raise the bitmap's version when its pixels
 * are set.
 */
#include "platform/ui/Sprites.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <filesystem>

#include "platform/core/World.h"

namespace qor::platform {

const Bitmap* SpriteStore::Get(const std::string& name) {
  if (auto it = items_.find(name); it != items_.end()) {
    if (it->second) it->second->wanted = true;
    return it->second.get();
  }
  auto bmp = std::make_unique<Bitmap>();
  if (!ReadPng(root_ + "/" + name + ".png", *bmp)) {
    std::fprintf(stderr, "[GUI] sprite missing: %s\n", name.c_str());
    bmp.reset();
  }
  auto* raw = bmp.get();
  // A failed load is stored as null, so later calls return null without trying the file again.
  items_[name] = std::move(bmp);
  return raw;
}

Bitmap& SpriteStore::Put(const std::string& name, int width, int height) {
  // An existing Bitmap is refilled in place, so pointers given out by Get stay valid and see the
  // new size and pixels.
  auto& slot = items_[name];
  if (!slot) slot = std::make_unique<Bitmap>();
  slot->width = width;
  slot->height = height;
  slot->rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  ++slot->version;
  return *slot;
}

SpriteStore& CurrentSprites() { return World::Current().Static<SpriteStore>(); }

bool ReadPng(const std::string& path, Bitmap& out) {
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) return false;
  out.width = w;
  out.height = h;
  out.rgba.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  ++out.version;
  stbi_image_free(data);
  return true;
}

bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgba) {
  const std::string tmp = path + ".tmp";
  if (!stbi_write_png(tmp.c_str(), width, height, 4, rgba, width * 4)) return false;
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp, ec);
  return !ec;
}

}  // namespace qor::platform
