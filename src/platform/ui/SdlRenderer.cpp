/*
 * Plays a draw list into an SDL renderer, command by command in list order, so later commands
 * cover earlier ones. Shapes and pictures go through the same fan builder; text is copied from a
 * texture made once per string, size and weight. Both texture caches are filled on first use and
 * own their textures, while the SDL renderer itself is borrowed. The vertex, index and key buffers
 * are members so their storage is reused from one command to the next.
 */
#include "platform/ui/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/Fonts.h"
#include "platform/ui/Sprites.h"
#include "platform/ui/Text.h"

namespace qor::platform {

namespace {
constexpr float kPi = 3.14159265358979f;
Uint8 Byte(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, FontLibrary& fonts, SpriteStore& sprites)
    : renderer_(renderer), fonts_(fonts), sprites_(sprites) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// The SDL renderer must still exist at this point, since destroying it frees its textures too.
SdlRenderer::~SdlRenderer() {
  for (auto& [k, u] : sprites_cache_)
    if (u.texture) SDL_DestroyTexture(u.texture);
  for (auto& [k, t] : text_cache_)
    if (t) SDL_DestroyTexture(t);
}

void SdlRenderer::Render(const std::vector<DrawCmd>& list, Color clear) {
  SDL_SetRenderDrawColor(renderer_, Byte(clear.r), Byte(clear.g), Byte(clear.b), Byte(clear.a));
  SDL_RenderClear(renderer_);
  for (const DrawCmd& c : list) {
    switch (c.kind) {
      case DrawKind::Shape: Shape(c, nullptr); break;
      case DrawKind::Sprite:
      case DrawKind::Texture: Shape(c, c.name ? SpriteTexture(*c.name) : nullptr); break;
      case DrawKind::Text: TextRun(c); break;
    }
  }
}

SDL_Texture* SdlRenderer::SpriteTexture(const std::string& name) {
  auto it = sprites_cache_.find(name);
  const bool known = it != sprites_cache_.end();
  const Bitmap* b = sprites_.Get(name);
  // A texture the app draws into (a render target) is uploaded again when its pixels change.
  if (known && (!b || it->second.version == b->version)) return it->second.texture;
  Uploaded& u = sprites_cache_[name];
  if (!b) return nullptr;
  // A texture's size is fixed at creation, so a bitmap that changed size needs a new one.
  if (u.texture && (u.width != b->width || u.height != b->height)) {
    SDL_DestroyTexture(u.texture);
    u.texture = nullptr;
  }
  if (!u.texture) {
    u.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, b->width, b->height);
    if (u.texture) {
      SDL_SetTextureBlendMode(u.texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(u.texture, SDL_ScaleModeLinear);
    }
    u.width = b->width, u.height = b->height;
  }
  if (u.texture) SDL_UpdateTexture(u.texture, nullptr, b->rgba.data(), b->width * 4);
  u.version = b->version;
  return u.texture;
}

void SdlRenderer::Shape(const DrawCmd& c, SDL_Texture* texture) {
  verts_.clear();
  indices_.clear();
  const SDL_Color col{Byte(c.color.r), Byte(c.color.g), Byte(c.color.b), Byte(c.color.a)};
  // Half the shorter side is the most a corner can take before the arcs overlap; a picture keeps
  // square corners.
  const float r = texture ? 0 : std::min(c.radius, std::min(c.rect.w, c.rect.h) / 2);
  const float a = c.rotation * kPi / 180, cs = std::cos(a), sn = std::sin(a);
  auto add = [&](float x, float y) {
    const float dx = x - c.pivot.x, dy = y - c.pivot.y;
    SDL_Vertex v;
    v.position = {c.pivot.x + dx * cs - dy * sn, c.pivot.y + dx * sn + dy * cs};
    v.color = col;
    // SDL refuses the whole shape when a coordinate lies outside 0..1, and the far edge of a
    // rect at fractional pixels can round just past 1.
    v.tex_coord = {std::clamp((x - c.rect.x) / std::max(1.0f, c.rect.w), 0.0f, 1.0f),
                   std::clamp((y - c.rect.y) / std::max(1.0f, c.rect.h), 0.0f, 1.0f)};
    verts_.push_back(v);
  };
  const Vec2 ctr = c.rect.Center();
  add(ctr.x, ctr.y);
  if (r <= 0.5f) {
    add(c.rect.x, c.rect.y), add(c.rect.Right(), c.rect.y), add(c.rect.Right(), c.rect.Bottom()),
        add(c.rect.x, c.rect.Bottom());
  } else {
    const int seg = 8;
    const Vec2 centres[4] = {{c.rect.Right() - r, c.rect.y + r}, {c.rect.Right() - r, c.rect.Bottom() - r},
                             {c.rect.x + r, c.rect.Bottom() - r}, {c.rect.x + r, c.rect.y + r}};
    for (int q = 0; q < 4; ++q)
      for (int i = 0; i <= seg; ++i) {
        // Quarter 0 runs from -90 degrees (up) to 0 (right) round the top right centre, and the
        // next quarters follow clockwise in the order of centres, giving 36 outline points.
        const float t = (-90.0f + 90.0f * static_cast<float>(q) + 90.0f * static_cast<float>(i) / seg) * kPi / 180;
        add(centres[q].x + r * std::cos(t), centres[q].y + r * std::sin(t));
      }
  }
  const int n = static_cast<int>(verts_.size()) - 1;
  // Vertex 0 is the centre and i % n + 1 closes the ring: with n = 4 the last triangle is 0, 4, 1.
  for (int i = 1; i <= n; ++i) indices_.insert(indices_.end(), {0, i, i % n + 1});
  SDL_RenderGeometry(renderer_, texture, verts_.data(), static_cast<int>(verts_.size()), indices_.data(),
                     static_cast<int>(indices_.size()));
}

void SdlRenderer::TextRun(const DrawCmd& c) {
  const std::string_view text = c.text->RunText(*c.run);
  key_.clear();
  // The weight letter ends the number, so digits at the start of the text cannot run into it.
  key_ += std::to_string(c.fontPx);
  key_ += c.run->bold ? 'b' : 'r';
  key_ += text;
  SDL_Texture* t = nullptr;
  if (auto it = text_cache_.find(key_); it != text_cache_.end()) {
    t = it->second;
  } else {
    if (text_cache_.size() > 512) {
      for (auto& [k, old] : text_cache_)
        if (old) SDL_DestroyTexture(old);
      text_cache_.clear();
    }
    if (SDL_Surface* s = fonts_.Render(text, c.fontPx, c.run->bold)) {
      t = SDL_CreateTextureFromSurface(renderer_, s);
      SDL_FreeSurface(s);
    }
    // A null is stored as well, so text that failed to render is not tried again until the cache
    // is emptied.
    text_cache_[key_] = t;
  }
  if (!t) return;
  int w = 0, h = 0;
  SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
  // Colour is applied at draw time and left out of the key, so one texture serves a run in
  // different colours.
  SDL_SetTextureColorMod(t, Byte(c.color.r), Byte(c.color.g), Byte(c.color.b));
  SDL_SetTextureAlphaMod(t, Byte(c.color.a));
  // A whole-pixel position and the texture's own size keep glyphs from being resampled.
  const SDL_FRect dst{std::round(c.rect.x), std::round(c.rect.y), static_cast<float>(w), static_cast<float>(h)};
  SDL_RenderCopyF(renderer_, t, nullptr, &dst);
}

}  // namespace qor::platform
