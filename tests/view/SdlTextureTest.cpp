// The SDL back end and a texture the app draws into: each change of its pixels reaches the
// screen, also when its size changes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>

#include "platform/ui/Fonts.h"
#include "platform/ui/SdlRenderer.h"
#include "platform/ui/Sprites.h"

namespace qor::test {
namespace {

using namespace platform;

void Fill(Bitmap& b, std::uint8_t r, std::uint8_t g, std::uint8_t bl) {
  for (std::size_t i = 0; i < b.rgba.size(); i += 4) b.rgba[i] = r, b.rgba[i + 1] = g, b.rgba[i + 2] = bl, b.rgba[i + 3] = 255;
  ++b.version;
}

TEST(SdlTextureTest, ARenderTargetIsUploadedAgainWhenItsPixelsChange) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 40, 40, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_TRUE(surface);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  ASSERT_TRUE(sdl) << SDL_GetError();
  SpriteStore sprites;
  FontLibrary fonts;
  {
    SdlRenderer r(sdl, fonts, sprites);
    const std::string name = "LowPoly/Test";
    DrawCmd c;
    c.kind = DrawKind::Texture;
    c.rect = {0, 0, 40, 40};
    c.name = &name;
    auto centre = [&] {
      SDL_LockSurface(surface);
      const auto* px = static_cast<const std::uint8_t*>(surface->pixels) + 20 * surface->pitch + 20 * 4;
      const std::array<int, 3> rgb{px[0], px[1], px[2]};
      SDL_UnlockSurface(surface);
      return rgb;
    };
    Bitmap& target = sprites.Put(name, 8, 8);  // drawn into in place, as the model stage does
    Fill(target, 255, 0, 0);
    r.Render({c}, {0, 0, 0, 1});
    EXPECT_EQ(centre(), (std::array<int, 3>{255, 0, 0}));
    Fill(target, 0, 255, 0);
    r.Render({c}, {0, 0, 0, 1});
    EXPECT_EQ(centre(), (std::array<int, 3>{0, 255, 0}));
    Fill(sprites.Put(name, 16, 4), 0, 0, 255);  // a new size
    r.Render({c}, {0, 0, 0, 1});
    EXPECT_EQ(centre(), (std::array<int, 3>{0, 0, 255}));
    // At these fractional pixels the far edge's texture coordinate rounds to just above 1,
    // which SDL refuses for the whole shape.
    c.rect = {3.59000015f, 3.59000015f, 28.4769993f, 28.4769993f};
    Fill(target, 255, 255, 0);
    r.Render({c}, {0, 0, 0, 1});
    EXPECT_EQ(centre(), (std::array<int, 3>{255, 255, 0})) << SDL_GetError();
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
}

}  // namespace
}  // namespace qor::test
