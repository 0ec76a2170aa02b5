/*
 * Opens fonts on demand and answers measuring and rendering calls from one cache. Measure,
 * LineHeight, Ascent and Render first ask Font for the handle and have their own fallback when it
 * is null, so callers need no check of their own before measuring. Text reaches SDL_ttf through a
 * shared scratch buffer, which makes even measuring a call that changes the object.
 */
#include "platform/ui/Fonts.h"

#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>

namespace qor::platform {

FontLibrary::FontLibrary() { ok_ = TTF_WasInit() > 0 || TTF_Init() == 0; }

FontLibrary::~FontLibrary() {
  // Fonts are closed before TTF_Quit, as they need the library still running. Sizes that failed to
  // open are held as null and skipped.
  for (auto& [key, font] : fonts_)
    if (font) TTF_CloseFont(font);
  // SDL_ttf counts its initialisations; each library takes one.
  if (ok_) TTF_Quit();
}

// QOR_FONT_DIR replaces just the directory; the file name stays the same.
std::string FontLibrary::RegularPath() {
  if (const char* dir = std::getenv("QOR_FONT_DIR")) return std::string(dir) + "/DejaVuSans.ttf";
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

std::string FontLibrary::BoldPath() {
  if (const char* dir = std::getenv("QOR_FONT_DIR")) return std::string(dir) + "/DejaVuSans-Bold.ttf";
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

_TTF_Font* FontLibrary::Font(int sizePx, bool bold) {
  if (!ok_ || sizePx <= 0) return nullptr;
  // Size and weight share one integer without clashes: 24 regular is 48, 24 bold is 49, 25 regular
  // is 50.
  const int key = sizePx * 2 + (bold ? 1 : 0);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  TTF_Font* font = TTF_OpenFont((bold ? BoldPath() : RegularPath()).c_str(), sizePx);
  if (!font && !reported_) {
    reported_ = true;
    std::fprintf(stderr, "[GUI] font missing (%s): install fonts-dejavu-core\n", TTF_GetError());
  }
  if (font) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  // A failed open is stored as well, so a missing file is not tried again at that size and weight
  // on later calls.
  fonts_[key] = font;
  return font;
}

// A string_view need not end in a zero byte, but SDL_ttf expects one. The pointer is good until
// the next call, which overwrites the buffer.
const char* FontLibrary::Terminated(std::string_view text) {
  scratch_.assign(text.data(), text.size());
  return scratch_.c_str();
}

float FontLibrary::Measure(std::string_view text, int sizePx, bool bold) {
  TTF_Font* font = Font(sizePx, bold);
  if (!font || text.empty()) return 0;
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font, Terminated(text), &w, &h) != 0) return 0;
  return static_cast<float>(w);
}

float FontLibrary::LineHeight(int sizePx, bool bold) {
  TTF_Font* font = Font(sizePx, bold);
  // Without a font the pixel size stands in for the height, so lines still take up room although
  // their width measures 0.
  return font ? static_cast<float>(TTF_FontLineSkip(font)) : static_cast<float>(sizePx);
}

float FontLibrary::Ascent(int sizePx, bool bold) {
  TTF_Font* font = Font(sizePx, bold);
  return font ? static_cast<float>(TTF_FontAscent(font)) : static_cast<float>(sizePx);
}

SDL_Surface* FontLibrary::Render(std::string_view text, int sizePx, bool bold) {
  TTF_Font* font = Font(sizePx, bold);
  if (!font || text.empty()) return nullptr;
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, Terminated(text), SDL_Color{255, 255, 255, 255});
  if (!s) return nullptr;
  if (s->format->format == SDL_PIXELFORMAT_ARGB8888) return s;
  // The first surface is freed whether or not the conversion works; if it fails, the caller gets
  // null.
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  return c;
}

}  // namespace qor::platform
