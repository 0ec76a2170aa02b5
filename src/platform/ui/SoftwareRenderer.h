#pragma once
// The software back end: renders into an 8-bit RGBA buffer of its own size (the view's
// window size), straight alpha blended over; PNG out. A blurring image blurs what is
// already drawn under it: a copy reduced by a factor that keeps the blur at a few pixels,
// two box passes each way (close to a Gaussian), scaled back up bilinearly.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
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
  // A translucent colour at full coverage over a span: each channel's result depends only on
  // the byte below, so the per-pixel blend is worked out once for the 256 values it can meet.
  struct BlendTable {
    std::uint8_t out[4][256];
  };
  static void MakeBlendTable(const Color& c, BlendTable& t);
  void BlendSpan(int x0, int x1, int y, const BlendTable& t);
  // The same for a colour: by table (the last one is kept) or, when short, pixel by pixel.
  void BlendSpan(int x0, int x1, int y, const Color& c);
  const BlendTable& TableFor(const Color& c);
  // One row of an unturned rounded box clear of its straight band; false when no pixel of it
  // has the row's uniform coverage.
  bool UniformRowSpan(const DrawCmd& c, int y, int x0, int x1, Vec2 centre, Vec2 half, float r);
  SDL_Surface* Glyphs(const DrawCmd& c);

  // A bitmap drawn the same way as in an earlier frame (same pixels, place, size, tint and
  // target) samples to the same colours, so the samples are kept: opaque ones as their final
  // bytes, the others as the colour Blend takes.
  struct Sample {
    int x = 0, y = 0;
    bool opaque = false;
    std::uint32_t packed = 0;
    Color color;
  };
  struct Sampled {
    const Bitmap* bitmap = nullptr;
    std::uint32_t version = 0;
    int bitmapW = 0, bitmapH = 0;
    Rect rect;
    Color color;
    float rotation = 0;
    Vec2 pivot;
    std::vector<Sample> samples;
  };
  static constexpr std::size_t kMaxSampled = 32;
  static constexpr int kMaxSampledPixels = 128 * 128;
  std::vector<std::pair<const Bitmap*, std::uint32_t>> seen_;
  const Sampled* FindSampled(const DrawCmd& c, const Bitmap& b) const;
  std::vector<Sampled> sampled_;
  // Blend's terms for each glyph coverage of the run being drawn.
  struct Coverage {
    float a = 0, k = 0;
    float src[3] = {0, 0, 0};
  };
  Coverage coverage_[256];
  BlendTable table_;
  Color tableColor_;
  bool tableValid_ = false;

  int width_, height_;
  FontLibrary& fonts_;
  SpriteStore& sprites_;
  std::vector<std::uint8_t> rgba_;
  std::unordered_map<std::string, SDL_Surface*> textCache_;
  std::string key_;
  std::vector<float> small_, scratch_;  // the blur's reduced copy and its pass buffer
};

}  // namespace qor::platform
