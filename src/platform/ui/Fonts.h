#pragma once
// The view layer's typeface: DejaVu Sans (regular and bold, with æ, ø and å) opened through
// SDL_ttf at whole pixel sizes on first use and kept for the world's life. It measures text
// for layout and renders runs of text to 32-bit surfaces for both renderers. Without the
// font files every measure is 0 and nothing renders; the first failure is logged once.
#include <string>
#include <string_view>
#include <unordered_map>

struct _TTF_Font;
struct SDL_Surface;

namespace qor::platform {

class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // Width in pixels of `text` at `sizePx`; 0 when the font is missing.
  float Measure(std::string_view text, int sizePx, bool bold);
  // Height of a line and distance from its top to the baseline, in pixels.
  float LineHeight(int sizePx, bool bold);
  float Ascent(int sizePx, bool bold);
  // `text` in white on a transparent surface (ARGB8888), owned by the caller
  // (SDL_FreeSurface); nullptr when nothing renders.
  SDL_Surface* Render(std::string_view text, int sizePx, bool bold);
  bool available() const { return ok_; }

  // Where the regular and bold faces are read from.
  static std::string RegularPath();
  static std::string BoldPath();

 private:
  _TTF_Font* Font(int sizePx, bool bold);
  const char* Terminated(std::string_view text);
  std::unordered_map<int, _TTF_Font*> fonts_;  // key: size * 2 + bold
  std::string scratch_;
  bool ok_ = false;
  bool reported_ = false;
};

}  // namespace qor::platform
