#pragma once
// Flat-coloured triangle meshes for the small 3-D stage, and their Wavefront OBJ reader.
//
// A mesh is a list of positions and triangles, each triangle with one colour of its own
// (the low-poly look: no textures, no smooth normals). The reader takes the common subset of
// OBJ: `v` (optionally with an r g b colour after the position), `f` with any number of
// corners (fanned into triangles; `v`, `v/vt`, `v//vn`, `v/vt/vn`, negative indices count
// back from the last vertex), `mtllib` and `usemtl` with the `Kd` colour of a .mtl file next
// to the model. Texture coordinates, normals, groups and smoothing are read past. A face
// takes its material's colour; without one, the mean of its corners' vertex colours; without
// those, a neutral grey. Anything else is an error that names the file and line.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stage/Vec3.h"

namespace qor::platform {

struct Triangle {
  std::array<std::uint32_t, 3> v{};  // indices into Mesh::positions
  Vec3 color{0.7f, 0.7f, 0.7f};      // linear 0..1
};

struct Mesh {
  std::vector<Vec3> positions;
  std::vector<Triangle> triangles;
  Vec3 boundsMin, boundsMax;  // of the positions the triangles use
};

// Reads the OBJ file at `path` (and the .mtl files it names, relative to its folder).
// False with `error` set ("<file>:<line>: <what>") when the file cannot be read or is bad;
// `out` is then left empty.
bool ReadObjFile(const std::string& path, Mesh& out, std::string& error);

// The same from text; `folder` is where `mtllib` files are looked for; `name` is the file
// name the errors give.
bool ParseObj(std::string_view text, const std::string& folder, const std::string& name, Mesh& out,
              std::string& error);

}  // namespace qor::platform
