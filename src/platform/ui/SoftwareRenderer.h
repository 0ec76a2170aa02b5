#pragma once
// The software back end: renders into an 8-bit RGBA buffer of its own size (the view's
// window size), straight alpha blended over; PNG out. A blurring image blurs what is
// already drawn under it: a copy reduced by a factor that keeps the blur at a few pixels,
// two box passes each way (close to a Gaussian), scaled back up bilinearly.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/Renderer.h"

struct SDL_Surface;

namespace qor::platform {

class FontLibrary;
class SpriteStore;
struct Bitmap;

class SoftwareRenderer : public Renderer {
 public:
  SoftwareRenderer(int width, int height, FontLibrary& fonts, SpriteStore& sprites);
  ~SoftwareRenderer() override;
  SoftwareRenderer(const SoftwareRenderer&) = delete;
  SoftwareRenderer& operator=(const SoftwareRenderer&) = delete;

  void Resize(int width, int height);
  void Render(const std::vector<DrawCmd>& list, Color clear) override;
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return rgba_; }
  // RGBA of one pixel, packed 0xRRGGBBAA.
  std::uint32_t PixelAt(int x, int y) const;
  bool SavePng(const std::string& path) const;

 private:
  void Clear(Color c);
  // Blurs the pixels under the rectangle (turning not counted) with radius `radius` pixels.
  void BlurBehind(const Rect& rect, float radius);
  void Shape(const DrawCmd& c);
  void PlainRect(const DrawCmd& c);
  void Bitmapped(const DrawCmd& c, const Bitmap& b);
  void TextRun(const DrawCmd& c);
  void Blend(int x, int y, const Color& c, float coverage);
  // Pixels x0 .. x1-1 of row y set to one packed colour.
  void FillSpan(int x0, int x1, int y, std::uint32_t packed);
  SDL_Surface* Glyphs(const DrawCmd& c);

  int width_, height_;
  FontLibrary& fonts_;
  SpriteStore& sprites_;
  std::vector<std::uint8_t> rgba_;
  std::unordered_map<std::string, SDL_Surface*> textCache_;
  std::string key_;
  std::vector<float> small_, scratch_;  // the blur's reduced copy and its pass buffer
};

}  // namespace qor::platform
