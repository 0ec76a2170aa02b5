/*
 * Rasterises a draw list on the CPU into rgba_, four bytes a pixel, row by row from the top.
 * Commands are clipped to the target and blended over what earlier ones left there. Blend defines
 * the result; the blend table, the kept samples and the text terms are faster routes built on its
 * arithmetic. Text surfaces, bitmap samples and the last blend table are kept between commands and
 * frames, and each is matched against what it was made from before it is used again.
 */
#include "platform/ui/SoftwareRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/Fonts.h"
#include "platform/ui/Sprites.h"
#include "platform/ui/Text.h"

namespace qor::platform {

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Signed distance from `p` (relative to the centre) to a rounded box of half size `h`.
float RoundedBoxDistance(Vec2 p, Vec2 h, float r) {
  // qx and qy measure how far the point lies beyond the centre lines of the corner arcs. Past
  // both, the length to the arc counts; elsewhere the nearer straight edge does. The result is
  // negative inside: for h = (10, 10), r = 4 and p = (10, 0), qx is 4, qy is -6 and the distance
  // is 4 + 0 - 4 = 0, on the edge.
  const float qx = std::fabs(p.x) - h.x + r, qy = std::fabs(p.y) - h.y + r;
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The pixel bounds of a rectangle turned by `deg` about `pivot`, clipped to the target.
void Bounds(const DrawCmd& c, int w, int h, int& x0, int& y0, int& x1, int& y1) {
  float minx = c.rect.x, maxx = c.rect.Right(), miny = c.rect.y, maxy = c.rect.Bottom();
  if (c.rotation != 0) {
    const float a = c.rotation * kDegToRad, cs = std::cos(a), sn = std::sin(a);
    const Vec2 corners[4] = {{c.rect.x, c.rect.y}, {c.rect.Right(), c.rect.y}, {c.rect.x, c.rect.Bottom()},
                             {c.rect.Right(), c.rect.Bottom()}};
    minx = miny = 1e9f;
    maxx = maxy = -1e9f;
    for (auto p : corners) {
      const Vec2 d = p - c.pivot;
      const Vec2 q{c.pivot.x + d.x * cs - d.y * sn, c.pivot.y + d.x * sn + d.y * cs};
      minx = std::min(minx, q.x), maxx = std::max(maxx, q.x), miny = std::min(miny, q.y), maxy = std::max(maxy, q.y);
    }
  }
  // Rounding outwards keeps partly covered edge pixels. x1 and y1 are exclusive, and a rectangle
  // off the target gives x1 <= x0 or y1 <= y0, which the callers' loops take as empty.
  x0 = std::max(0, static_cast<int>(std::floor(minx)));
  y0 = std::max(0, static_cast<int>(std::floor(miny)));
  x1 = std::min(w, static_cast<int>(std::ceil(maxx)));
  y1 = std::min(h, static_cast<int>(std::ceil(maxy)));
}

// The point `p` seen in the rectangle's own (unturned) frame.
Vec2 Unturn(const DrawCmd& c, Vec2 p, float cs, float sn) {
  const Vec2 d = p - c.pivot;
  return {c.pivot.x + d.x * cs + d.y * sn, c.pivot.y - d.x * sn + d.y * cs};
}

}  // namespace

SoftwareRenderer::SoftwareRenderer(int width, int height, FontLibrary& fonts, SpriteStore& sprites)
    : width_(0), height_(0), fonts_(fonts), sprites_(sprites) {
  Resize(width, height);
}

SoftwareRenderer::~SoftwareRenderer() {
  for (auto& [k, s] : textCache_) SDL_FreeSurface(s);
}

void SoftwareRenderer::Resize(int width, int height) {
  // At least one pixel each way, so the buffer is never empty; the old picture is dropped.
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  rgba_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
}

std::uint32_t SoftwareRenderer::PixelAt(int x, int y) const {
  // There is no range check: x and y must lie inside the target. Opaque red comes out as
  // 0xFF0000FF.
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
  return (std::uint32_t{rgba_[i]} << 24) | (std::uint32_t{rgba_[i + 1]} << 16) | (std::uint32_t{rgba_[i + 2]} << 8) |
         rgba_[i + 3];
}

bool SoftwareRenderer::SavePng(const std::string& path) const { return WritePng(path, width_, height_, rgba_.data()); }

void SoftwareRenderer::Render(const std::vector<DrawCmd>& list, Color clear) {
  Clear(clear);
  for (const DrawCmd& c : list) {
    switch (c.kind) {
      case DrawKind::Shape:
        // The blur reads the pixels already in the target, so it has to run before the shape is
        // drawn over them.
        if (c.blur >= 0.5f) BlurBehind(c.rect, c.blur);
        Shape(c);
        break;
      case DrawKind::Sprite:
      case DrawKind::Texture:
        if (const Bitmap* b = c.name ? sprites_.Get(*c.name) : nullptr) Bitmapped(c, *b);
        else Shape(c);
        break;
      case DrawKind::Text: TextRun(c); break;
    }
  }
}

namespace {

// The colour as the four bytes of one pixel, in memory order.
std::uint32_t Packed(const Color& c) {
  const std::uint8_t px[4] = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
  std::uint32_t v;
  std::memcpy(&v, px, 4);
  return v;
}

// What Blend writes for a colour of alpha 1 at full coverage, whatever lay below.
std::uint32_t OpaqueBytes(const Color& c) {
  // The terms 1.0f and 0.0f are Blend's a and d * k at alpha 1, written out so the rounding agrees
  // to the byte. Unlike in Packed nothing is clamped, so channels are expected in 0..1.
  const std::uint8_t px[4] = {static_cast<std::uint8_t>(c.r * 255.0f * 1.0f + 0.0f + 0.5f),
                              static_cast<std::uint8_t>(c.g * 255.0f * 1.0f + 0.0f + 0.5f),
                              static_cast<std::uint8_t>(c.b * 255.0f * 1.0f + 0.0f + 0.5f), 255};
  std::uint32_t v;
  std::memcpy(&v, px, 4);
  return v;
}

}  // namespace

void SoftwareRenderer::FillSpan(int x0, int x1, int y, std::uint32_t packed) {
  // Spans are half open and not clipped here; callers clip x and y first.
  if (x1 <= x0) return;
  auto* row = rgba_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x0)) * 4;
  for (int x = x0; x < x1; ++x, row += 4) std::memcpy(row, &packed, 4);
}

void SoftwareRenderer::Clear(Color c) {
  const std::uint32_t packed = Packed(c);
  for (int y = 0; y < height_; ++y) FillSpan(0, width_, y, packed);
}

void SoftwareRenderer::Blend(int x, int y, const Color& c, float coverage) {
  const float a = c.a * coverage;
  // Below about half a byte step (0.002 * 255 = 0.51) the colour is left out. Otherwise it goes
  // over the pixel by its alpha: white at alpha 0.5 over a byte of 100 gives 127.5 + 50 + 0.5,
  // stored as 178.
  if (a <= 0.002f) return;
  std::uint8_t* d = &rgba_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4];
  const float k = 1 - a;
  d[0] = static_cast<std::uint8_t>(c.r * 255.0f * a + static_cast<float>(d[0]) * k + 0.5f);
  d[1] = static_cast<std::uint8_t>(c.g * 255.0f * a + static_cast<float>(d[1]) * k + 0.5f);
  d[2] = static_cast<std::uint8_t>(c.b * 255.0f * a + static_cast<float>(d[2]) * k + 0.5f);
  d[3] = static_cast<std::uint8_t>(std::min(255.0f, a * 255.0f + static_cast<float>(d[3]) * k + 0.5f));
}

void SoftwareRenderer::MakeBlendTable(const Color& c, BlendTable& t) {
  // The same arithmetic as Blend at coverage 1, so a span blends to the same bytes.
  const float a = c.a, k = 1 - a;
  const float src[3] = {c.r * 255.0f * a, c.g * 255.0f * a, c.b * 255.0f * a};
  // For a fixed colour a result depends on the byte below alone, so 256 entries per channel hold
  // every outcome.
  for (int d = 0; d < 256; ++d) {
    const float below = static_cast<float>(d) * k;
    for (int ch = 0; ch < 3; ++ch) t.out[ch][d] = static_cast<std::uint8_t>(src[ch] + below + 0.5f);
    t.out[3][d] = static_cast<std::uint8_t>(std::min(255.0f, a * 255.0f + below + 0.5f));
  }
}

void SoftwareRenderer::BlendSpan(int x0, int x1, int y, const BlendTable& t) {
  if (x1 <= x0) return;
  auto* d = rgba_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x0)) * 4;
  for (int x = x0; x < x1; ++x, d += 4) {
    d[0] = t.out[0][d[0]];
    d[1] = t.out[1][d[1]];
    d[2] = t.out[2][d[2]];
    d[3] = t.out[3][d[3]];
  }
}

const SoftwareRenderer::BlendTable& SoftwareRenderer::TableFor(const Color& c) {
  if (!tableValid_ || !(tableColor_ == c)) {
    MakeBlendTable(c, table_);
    tableColor_ = c;
    tableValid_ = true;
  }
  return table_;
}

void SoftwareRenderer::BlendSpan(int x0, int x1, int y, const Color& c) {
  // A table costs about as much as 256 blends: short spans blend pixel by pixel.
  if (x1 - x0 < 256 && !(tableValid_ && tableColor_ == c)) {
    for (int x = x0; x < x1; ++x) Blend(x, y, c, 1);
    return;
  }
  // The table has no cut-off for faint colours as Blend has, so callers test alpha against 0.002
  // before they come here.
  BlendSpan(x0, x1, y, TableFor(c));
}

void SoftwareRenderer::PlainRect(const DrawCmd& c) {
  // Edges snap to whole pixels, so there is no soft border and two rectangles with the same edge
  // value meet without gap or overlap: x = 10.4 and w = 5.2 fill pixels 10 to 15.
  const int x0 = std::max(0, static_cast<int>(std::lround(c.rect.x)));
  const int y0 = std::max(0, static_cast<int>(std::lround(c.rect.y)));
  const int x1 = std::min(width_, static_cast<int>(std::lround(c.rect.Right())));
  const int y1 = std::min(height_, static_cast<int>(std::lround(c.rect.Bottom())));
  if (c.color.a >= 0.999f) {
    const std::uint32_t packed = Packed({c.color.r, c.color.g, c.color.b, 1});
    for (int y = y0; y < y1; ++y) FillSpan(x0, x1, y, packed);
    return;
  }
  if (c.color.a <= 0.002f || x1 <= x0) return;  // Blend leaves such a colour out
  // The table serves all rows, so its cost is weighed against the whole area, not the width of a
  // row.
  if (static_cast<long>(x1 - x0) * (y1 - y0) < 256) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Blend(x, y, c.color, 1);
    return;
  }
  const BlendTable& table = TableFor(c.color);
  for (int y = y0; y < y1; ++y) BlendSpan(x0, x1, y, table);
}

void SoftwareRenderer::Shape(const DrawCmd& c) {
  if (c.rotation == 0 && c.radius <= 0) return PlainRect(c);
  int x0, y0, x1, y1;
  Bounds(c, width_, height_, x0, y0, x1, y1);
  const float a = c.rotation * kDegToRad, cs = std::cos(a), sn = std::sin(a);
  const Vec2 centre = c.rect.Center();
  const Vec2 half{c.rect.w / 2, c.rect.h / 2};
  const float r = std::min(c.radius, std::min(half.x, half.y));
  const bool opaque = c.color.a >= 0.999f;
  const std::uint32_t packed = Packed({c.color.r, c.color.g, c.color.b, 1});
  // Pixels wholly inside the straight part of the shape, on rows clear of the corners.
  const int in0 = static_cast<int>(std::ceil(c.rect.x + 1)), in1 = static_cast<int>(std::floor(c.rect.Right() - 1));
  for (int y = y0; y < y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    // One pixel of margin past the corners leaves rows where coverage varies near the left and
    // right edges only, so the middle can be written without the distance function.
    const bool band = c.rotation == 0 && py > c.rect.y + r + 1 && py < c.rect.Bottom() - r - 1;
    if (band && opaque) {
      const int a0 = std::max(x0, in0), a1 = std::min(x1, in1);
      for (int x = x0; x < a0; ++x) {
        const float d = RoundedBoxDistance(Vec2{static_cast<float>(x) + 0.5f, py} - centre, half, r);
        // Coverage falls from 1 to 0 over one pixel across the edge: a centre half a pixel inside
        // has d = -0.5 and counts in full, one on the edge (d = 0) counts half.
        Blend(x, y, c.color, std::clamp(0.5f - d, 0.0f, 1.0f));
      }
      FillSpan(a0, a1, y, packed);
      for (int x = std::max(a1, x0); x < x1; ++x) {
        const float d = RoundedBoxDistance(Vec2{static_cast<float>(x) + 0.5f, py} - centre, half, r);
        Blend(x, y, c.color, std::clamp(0.5f - d, 0.0f, 1.0f));
      }
      continue;
    }
    if (band) {
      // Translucent: the pixels whose centres lie inside the straight part blend as a span.
      const int s0 = std::clamp(static_cast<int>(std::floor(c.rect.x + 1 - 0.5f)) + 1, x0, x1);
      // With the shape from 10 to 20 the span is pixels 11 to 18: s0 = floor(10.5) + 1 = 11 and s1
      // = ceil(18.5) = 19. Starting this clamp at s0 leaves an empty span on a narrow shape, so
      // the two edge loops never touch the same pixel.
      const int s1 = std::clamp(static_cast<int>(std::ceil(c.rect.Right() - 1 - 0.5f)), s0, x1);
      for (int x = x0; x < s0; ++x) {
        const float d = RoundedBoxDistance(Vec2{static_cast<float>(x) + 0.5f, py} - centre, half, r);
        Blend(x, y, c.color, std::clamp(0.5f - d, 0.0f, 1.0f));
      }
      if (c.color.a > 0.002f) BlendSpan(s0, s1, y, c.color);
      for (int x = s1; x < x1; ++x) {
        const float d = RoundedBoxDistance(Vec2{static_cast<float>(x) + 0.5f, py} - centre, half, r);
        Blend(x, y, c.color, std::clamp(0.5f - d, 0.0f, 1.0f));
      }
      continue;
    }
    if (c.rotation == 0 && UniformRowSpan(c, y, x0, x1, centre, half, r)) continue;
    for (int x = x0; x < x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const Vec2 q = c.rotation == 0 ? Vec2{px, py} : Unturn(c, {px, py}, cs, sn);
      const float d = RoundedBoxDistance(q - centre, half, r);
      Blend(x, y, c.color, std::clamp(0.5f - d, 0.0f, 1.0f));
    }
  }
}

const SoftwareRenderer::Sampled* SoftwareRenderer::FindSampled(const DrawCmd& c, const Bitmap& b) const {
  // Samples hold target positions and finished colours, so the placement and tint have to match
  // too. The address alone is not enough for the bitmap: a change of version or size must miss.
  for (const Sampled& e : sampled_)
    if (e.bitmap == &b && e.version == b.version && e.bitmapW == b.width && e.bitmapH == b.height && e.rect == c.rect &&
        e.color == c.color && e.rotation == c.rotation && e.pivot == c.pivot)
      return &e;
  return nullptr;
}

bool SoftwareRenderer::UniformRowSpan(const DrawCmd& c, int y, int x0, int x1, Vec2 centre, Vec2 half, float r) {
  // A row through the top or bottom corners of an unturned rounded box: between the corners
  // the distance to the edge is the row's distance to the top or bottom edge alone, the same
  // for every pixel, so that part is one coverage blended as a span. The pixels where that
  // holds are found with the distance function's own terms.
  const float py = static_cast<float>(y) + 0.5f;
  // qy is the same term as in RoundedBoxDistance. Where qx is no greater than both qy and 0, it
  // drops out of that function and the distance is qy - r. With half = (50, 20), r = 8 and a row
  // 15.5 from the centre, qy is 3.5, limit is 0, and pixels within 42 of centre.x share the
  // distance -4.5.
  const float qy = std::fabs(py - centre.y) - half.y + r;
  const float limit = std::min(qy, 0.0f);
  auto uniform = [&](int x) { return std::fabs(static_cast<float>(x) + 0.5f - centre.x) - half.x + r <= limit; };
  int s0 = x0;
  while (s0 < x1 && !uniform(s0)) ++s0;
  // The row has no uniform part; leaving before any pixel is blended lets the caller draw it
  // without doubling.
  if (s0 >= x1) return false;
  int s1 = x1;
  while (s1 > s0 && !uniform(s1 - 1)) --s1;
  auto edge = [&](int x) {
    const float d = RoundedBoxDistance(Vec2{static_cast<float>(x) + 0.5f, py} - centre, half, r);
    Blend(x, y, c.color, std::clamp(0.5f - d, 0.0f, 1.0f));
  };
  for (int x = x0; x < s0; ++x) edge(x);
  const float d = RoundedBoxDistance(Vec2{static_cast<float>(s0) + 0.5f, py} - centre, half, r);
  const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
  const Color span{c.color.r, c.color.g, c.color.b, c.color.a * coverage};
  if (span.a > 0.002f) BlendSpan(s0, s1, y, span);
  for (int x = s1; x < x1; ++x) edge(x);
  return true;
}

void SoftwareRenderer::Bitmapped(const DrawCmd& c, const Bitmap& b) {
  // Kept samples are already clipped, filtered and tinted, so replay needs no geometry. An opaque
  // one is copied, the rest are blended with what is below now.
  if (const Sampled* kept = FindSampled(c, b)) {
    for (const Sample& p : kept->samples) {
      if (p.opaque)
        std::memcpy(&rgba_[(static_cast<std::size_t>(p.y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(p.x)) * 4],
                    &p.packed, 4);
      else
        Blend(p.x, p.y, p.color, 1);
    }
    return;
  }
  int x0, y0, x1, y1;
  Bounds(c, width_, height_, x0, y0, x1, y1);
  if (c.rect.w <= 0 || c.rect.h <= 0 || b.width == 0) return;
  // Kept: small drawings of a bitmap whose pixels were the same at an earlier draw (not a
  // render target that changes every frame, nor a large picture).
  const bool small = (x1 - x0) * (y1 - y0) <= kMaxSampledPixels;
  const auto seen = std::find(seen_.begin(), seen_.end(), std::make_pair(&b, b.version));
  // The first draw of a bitmap version only notes it in seen_, the second stores samples, and a
  // third with the same placement and colour replays them. A picture whose version changes at each
  // draw is therefore not stored.
  const bool keepIt = small && seen != seen_.end();
  if (small && seen == seen_.end()) {
    if (seen_.size() >= kMaxSampled) seen_.clear();
    seen_.emplace_back(&b, b.version);
  }
  // A full store is emptied in one go, before the new entry is added, so the reference taken next
  // stays valid.
  if (keepIt && sampled_.size() >= kMaxSampled) sampled_.clear();
  Sampled scratch;
  Sampled& keep = keepIt ? sampled_.emplace_back() : scratch;
  keep.bitmap = &b;
  keep.version = b.version;
  keep.bitmapW = b.width;
  keep.bitmapH = b.height;
  keep.rect = c.rect;
  keep.color = c.color;
  keep.rotation = c.rotation;
  keep.pivot = c.pivot;
  const float a = c.rotation * kDegToRad, cs = std::cos(a), sn = std::sin(a);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Vec2 q = Unturn(c, {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}, cs, sn);
      const float u = (q.x - c.rect.x) / c.rect.w, v = (q.y - c.rect.y) / c.rect.h;
      if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
      // Bilinear sample.
      const float sx = u * static_cast<float>(b.width) - 0.5f, sy = v * static_cast<float>(b.height) - 0.5f;
      // Texel centres sit at half positions, hence the 0.5 taken off. A bitmap 2 wide drawn 4 wide
      // has, at pixel 1, u = 0.375, sx = 0.25, ix = 0 and fx = 0.25: three quarters of texel 0 and
      // a quarter of texel 1.
      const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
      const float fx = sx - static_cast<float>(ix), fy = sy - static_cast<float>(iy);
      float acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const int tx = std::clamp(ix + (k & 1), 0, b.width - 1), ty = std::clamp(iy + (k >> 1), 0, b.height - 1);
        const float wgt = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
        const std::uint8_t* s = &b.rgba[(static_cast<std::size_t>(ty) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(tx)) * 4];
        const float sa = static_cast<float>(s[3]) / 255.0f;
        // Colours are weighted by alpha so that clear texels lend no tint, and the division by
        // acc[3] below undoes it: opaque red and clear black in equal parts give (0.5, 0, 0, 0.5),
        // then red at alpha 0.5.
        for (int ch = 0; ch < 3; ++ch) acc[ch] += static_cast<float>(s[ch]) / 255.0f * sa * wgt;
        acc[3] += sa * wgt;
      }
      if (acc[3] <= 0) continue;
      const Color px{acc[0] / acc[3] * c.color.r, acc[1] / acc[3] * c.color.g, acc[2] / acc[3] * c.color.b,
                     acc[3] * c.color.a};
      if (px.a <= 0.002f) continue;  // Blend leaves it out
      if (!keepIt) {
        Blend(x, y, px, 1);
        continue;
      }
      Sample& out = keep.samples.emplace_back();
      out.x = x;
      out.y = y;
      out.color = px;
      if (px.a == 1.0f) {  // Blend at full opacity: what lay below counts for nothing
        out.packed = OpaqueBytes(px);
        out.opaque = true;
      }
      Blend(x, y, px, 1);
    }
}

namespace {

// One box pass of radius r along rows (stride 1) or columns, on 4-channel float pixels.
void BoxPass(const float* in, float* out, int w, int h, int r, bool rows) {
  const int n = rows ? w : h, lines = rows ? h : w;
  const std::size_t step = rows ? 4 : static_cast<std::size_t>(w) * 4;
  const float k = 1.0f / static_cast<float>(2 * r + 1);
  for (int line = 0; line < lines; ++line) {
    const std::size_t base = rows ? static_cast<std::size_t>(line) * static_cast<std::size_t>(w) * 4 : static_cast<std::size_t>(line) * 4;
    auto at = [&](int i) { return base + static_cast<std::size_t>(std::clamp(i, 0, n - 1)) * step; };
    // The border pixel repeats beyond the ends through the clamp in at. The sum slides along the
    // line, one pixel in and one out, so the cost per pixel does not grow with r. For r = 1 and
    // the values 0, 0, 9 the sums are 0, 9, 18 and the output is 0, 3, 6.
    float sum[4] = {0, 0, 0, 0};
    for (int i = -r; i <= r; ++i)
      for (int ch = 0; ch < 4; ++ch) sum[ch] += in[at(i) + static_cast<std::size_t>(ch)];
    for (int i = 0; i < n; ++i) {
      const std::size_t o = base + static_cast<std::size_t>(i) * step;
      for (int ch = 0; ch < 4; ++ch) {
        out[o + static_cast<std::size_t>(ch)] = sum[ch] * k;
        // The pixel leaving the window is read again here after earlier outputs were written, so
        // in and out must be different buffers.
        sum[ch] += in[at(i + r + 1) + static_cast<std::size_t>(ch)] - in[at(i - r) + static_cast<std::size_t>(ch)];
      }
    }
  }
}

}  // namespace

void SoftwareRenderer::BlurBehind(const Rect& rect, float radius) {
  const int x0 = std::max(0, static_cast<int>(std::lround(rect.x))), y0 = std::max(0, static_cast<int>(std::lround(rect.y)));
  const int x1 = std::min(width_, static_cast<int>(std::lround(rect.Right())));
  const int y1 = std::min(height_, static_cast<int>(std::lround(rect.Bottom())));
  if (x1 - x0 < 2 || y1 - y0 < 2) return;
  // Reduce so the box radius stays near 3 pixels of the copy.
  const int f = std::max(1, static_cast<int>(radius / 3));
  // Rounded up, so a partial block at the right or bottom still gets a pixel: 10 wide at f = 4
  // gives 3.
  const int sw = (x1 - x0 + f - 1) / f, sh = (y1 - y0 + f - 1) / f;
  const int r = std::max(1, static_cast<int>(std::lround(radius / static_cast<float>(f) / 2)));
  small_.assign(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh) * 4, 0.0f);
  scratch_.resize(small_.size());
  for (int sy = 0; sy < sh; ++sy)
    for (int sx = 0; sx < sw; ++sx) {
      float acc[4] = {0, 0, 0, 0};
      int count = 0;
      for (int y = y0 + sy * f; y < std::min(y1, y0 + (sy + 1) * f); ++y)
        for (int x = x0 + sx * f; x < std::min(x1, x0 + (sx + 1) * f); ++x, ++count) {
          const std::uint8_t* p = &rgba_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4];
          for (int ch = 0; ch < 4; ++ch) acc[ch] += p[ch];
        }
      float* d = &small_[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(sx)) * 4];
      for (int ch = 0; ch < 4; ++ch) d[ch] = acc[ch] / static_cast<float>(count);
    }
  // Rows go into scratch_ and columns come back, so small_ holds the result after each pass. The
  // second pass softens the hard edge of a single box average.
  for (int pass = 0; pass < 2; ++pass) {
    BoxPass(small_.data(), scratch_.data(), sw, sh, r, true);
    BoxPass(scratch_.data(), small_.data(), sw, sh, r, false);
  }
  for (int y = y0; y < y1; ++y) {
    // Maps the pixel centre into the copy: with f = 4, row 5 of the area gives 5.5 / 4 - 0.5 =
    // 0.875, most of the way from copy row 0 to row 1. The clamp holds the value steady at the
    // borders.
    const float fy = std::clamp((static_cast<float>(y - y0) + 0.5f) / static_cast<float>(f) - 0.5f, 0.0f, static_cast<float>(sh - 1));
    const int iy = std::min(static_cast<int>(fy), sh - 1), jy = std::min(iy + 1, sh - 1);
    const float ty = fy - static_cast<float>(iy);
    std::uint8_t* row = &rgba_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x0)) * 4];
    for (int x = x0; x < x1; ++x, row += 4) {
      const float fx = std::clamp((static_cast<float>(x - x0) + 0.5f) / static_cast<float>(f) - 0.5f, 0.0f, static_cast<float>(sw - 1));
      const int ix = std::min(static_cast<int>(fx), sw - 1), jx = std::min(ix + 1, sw - 1);
      const float tx = fx - static_cast<float>(ix);
      auto px = [&](int sx, int sy) { return &small_[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(sx)) * 4]; };
      const float *a = px(ix, iy), *b = px(jx, iy), *c = px(ix, jy), *d = px(jx, jy);
      for (int ch = 0; ch < 4; ++ch) {
        const float top = a[ch] + (b[ch] - a[ch]) * tx, bottom = c[ch] + (d[ch] - c[ch]) * tx;
        row[ch] = static_cast<std::uint8_t>(std::clamp(top + (bottom - top) * ty + 0.5f, 0.0f, 255.0f));
      }
    }
  }
}

SDL_Surface* SoftwareRenderer::Glyphs(const DrawCmd& c) {
  const std::string_view text = c.text->RunText(*c.run);
  key_.clear();
  key_ += std::to_string(c.fontPx);
  key_ += c.run->bold ? 'b' : 'r';
  key_ += text;
  if (auto it = textCache_.find(key_); it != textCache_.end()) return it->second;
  // The map holds raw pointers that it owns, so the surfaces are freed before it is emptied. A
  // surface returned by an earlier call is gone after this.
  if (textCache_.size() > 512) {
    for (auto& [k, s] : textCache_) SDL_FreeSurface(s);
    textCache_.clear();
  }
  SDL_Surface* s = fonts_.Render(text, c.fontPx, c.run->bold);
  textCache_[key_] = s;
  return s;
}

void SoftwareRenderer::TextRun(const DrawCmd& c) {
  SDL_Surface* s = Glyphs(c);
  if (!s) return;
  SDL_LockSurface(s);
  const int ox = static_cast<int>(std::lround(c.rect.x)), oy = static_cast<int>(std::lround(c.rect.y));
  const bool opaque = c.color.a == 1.0f;
  const std::uint32_t solid = OpaqueBytes(c.color);
  // coverage_ outlives the call and may hold terms of another colour; filled marks the entries
  // worked out for this run.
  bool filled[256] = {};
  for (int y = 0; y < s->h; ++y) {
    const int ty = oy + y;
    if (ty < 0 || ty >= height_) continue;
    // Rows start pitch bytes apart, which can be more than w pixels. The top byte of a pixel
    // serves as its coverage and its colour bits are ignored.
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      const int tx = ox + x;
      if (tx < 0 || tx >= width_) continue;
      const std::uint32_t byte = row[x] >> 24;
      if (byte == 255 && opaque) {
        // Blend at full opacity: the pixel below counts for nothing.
        std::memcpy(&rgba_[(static_cast<std::size_t>(ty) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(tx)) * 4],
                    &solid, 4);
        continue;
      }
      if (byte == 0) continue;
      // Blend's terms for this coverage, worked out once per run.
      Coverage& k = coverage_[byte];
      if (!filled[byte]) {
        filled[byte] = true;
        k.a = c.color.a * (static_cast<float>(byte) / 255.0f);
        k.k = 1 - k.a;
        k.src[0] = c.color.r * 255.0f * k.a;
        k.src[1] = c.color.g * 255.0f * k.a;
        k.src[2] = c.color.b * 255.0f * k.a;
      }
      // Same cut-off and rounding as Blend, so a glyph pixel matches what Blend would write.
      if (k.a <= 0.002f) continue;
      std::uint8_t* d =
          &rgba_[(static_cast<std::size_t>(ty) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(tx)) * 4];
      d[0] = static_cast<std::uint8_t>(k.src[0] + static_cast<float>(d[0]) * k.k + 0.5f);
      d[1] = static_cast<std::uint8_t>(k.src[1] + static_cast<float>(d[1]) * k.k + 0.5f);
      d[2] = static_cast<std::uint8_t>(k.src[2] + static_cast<float>(d[2]) * k.k + 0.5f);
      d[3] = static_cast<std::uint8_t>(std::min(255.0f, k.a * 255.0f + static_cast<float>(d[3]) * k.k + 0.5f));
    }
  }
  SDL_UnlockSurface(s);
}

}  // namespace qor::platform
