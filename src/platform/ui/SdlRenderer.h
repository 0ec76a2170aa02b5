#pragma once
// The SDL2 back end: draws into an SDL_Renderer (a window). Shapes are triangle fans through
// SDL_RenderGeometry (rounded corners as arcs), sprites are textured quads, text runs are
// textures made from the view's font and kept while they are drawn.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/Renderer.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace qor::platform {

class FontLibrary;
class SpriteStore;

class SdlRenderer : public Renderer {
 public:
  SdlRenderer(SDL_Renderer* renderer, FontLibrary& fonts, SpriteStore& sprites);
  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  void Render(const std::vector<DrawCmd>& list, Color clear) override;

 private:
  void Shape(const DrawCmd& c, SDL_Texture* texture);
  void TextRun(const DrawCmd& c);
  SDL_Texture* SpriteTexture(const std::string& name);
  SDL_Renderer* renderer_;
  FontLibrary& fonts_;
  SpriteStore& sprites_;
  struct Uploaded {
    SDL_Texture* texture = nullptr;
    std::uint32_t version = 0;  // of the bitmap when it was uploaded
    int width = 0, height = 0;
  };
  std::unordered_map<std::string, Uploaded> sprites_cache_;
  std::unordered_map<std::string, SDL_Texture*> text_cache_;
  std::vector<SDL_Vertex> verts_;
  std::vector<int> indices_;
  std::string key_;
};

}  // namespace qor::platform
