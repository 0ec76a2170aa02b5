/*
 * Turns Wavefront OBJ text into a coloured triangle mesh in one pass over the lines, then measures
 * its bounds. ReadObjFile loads the file and passes its text and folder to ParseObj, which
 * receives the statements through EachLine; an mtllib line runs ParseMtl over each file it names
 * in the same way. Statements take effect in file order: a face can use only vertices above it,
 * and usemtl only materials already loaded. The first bad line stops the reading.
 */
#include "platform/stage/Mesh.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/text/NumberText.h"

namespace qor::platform {

namespace {

// Whitespace-separated words of one line.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The whole word must be a number, so "1.5x" is refused; the finite check keeps infinities and NaN
// out of positions, colours and bounds.
bool Number(std::string_view word, float& out) {
  const char* end = word.data() + word.size();
  auto [p, ec] = FromChars(word.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

bool ReadText(const std::string& path, std::string& out) {
  std::error_code ec;
  // The error-code overload reports a missing path without throwing, and a folder is refused here
  // because some systems let one be opened as a stream.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Calls `line(number, words)` for each non-empty, non-comment line; stops at the first false.
template <class F>
bool EachLine(std::string_view text, F&& line) {
  int number = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t nl = text.find('\n', pos);
    std::string_view l = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Counted before blank and comment lines are skipped, so errors give the true line; skipping
    // them also means that w[0] exists in every callback.
    ++number;
    if (const std::size_t hash = l.find('#'); hash != std::string_view::npos) l = l.substr(0, hash);
    const auto words = Words(l);
    if (!words.empty() && !line(number, words)) return false;
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return true;
}

std::string At(const std::string& file, int line, const std::string& what) {
  return file + ":" + std::to_string(line) + ": " + what;
}

bool ParseMtl(std::string_view text, const std::string& name, std::map<std::string, Vec3, std::less<>>& out,
              std::string& error) {
  std::string current;
  return EachLine(text, [&](int n, const std::vector<std::string_view>& w) {
    if (w[0] == "newmtl") {
      // The comma expression stores the message and yields false, which ends EachLine at this
      // line; the other error returns work the same way.
      if (w.size() != 2) return error = At(name, n, "newmtl needs one name"), false;
      current = std::string(w[1]);
      // A material with no Kd line keeps this grey.
      out[current] = {0.7f, 0.7f, 0.7f};
    } else if (w[0] == "Kd") {
      Vec3 c;
      if (current.empty()) return error = At(name, n, "Kd before any newmtl"), false;
      if (w.size() != 4 || !Number(w[1], c.x) || !Number(w[2], c.y) || !Number(w[3], c.z))
        return error = At(name, n, "Kd needs three numbers"), false;
      if (c.x < 0 || c.y < 0 || c.z < 0 || c.x > 1 || c.y > 1 || c.z > 1)
        return error = At(name, n, "Kd colour outside 0..1"), false;
      out[current] = c;
    }
    return true;  // the other material fields (Ka, Ks, Ns, illum, d, ...) play no part here
  });
}

}  // namespace

bool ParseObj(std::string_view text, const std::string& folder, const std::string& name, Mesh& out,
              std::string& error) {
  out = Mesh{};
  std::vector<Vec3> colors;
  std::vector<bool> colored;
  std::map<std::string, Vec3, std::less<>> materials;
  // Points into `materials`. A std::map does not move its entries when others are added, so the
  // pointer stays valid after a later mtllib.
  const Vec3* material = nullptr;
  const bool ok = EachLine(text, [&](int n, const std::vector<std::string_view>& w) {
    const std::string_view key = w[0];
    if (key == "v") {
      Vec3 p, c;
      if ((w.size() != 4 && w.size() != 7) || !Number(w[1], p.x) || !Number(w[2], p.y) || !Number(w[3], p.z))
        return error = At(name, n, "a vertex needs three numbers (and optionally an r g b colour)"), false;
      if (w.size() == 7 && (!Number(w[4], c.x) || !Number(w[5], c.y) || !Number(w[6], c.z)))
        return error = At(name, n, "a vertex colour needs three numbers"), false;
      // The three lists grow together, one entry per vertex, so one corner index fits them all.
      out.positions.push_back(p);
      colors.push_back(c);
      colored.push_back(w.size() == 7);
    } else if (key == "f") {
      if (w.size() < 4) return error = At(name, n, "a face needs at least three corners"), false;
      std::vector<std::uint32_t> corners;
      for (std::size_t i = 1; i < w.size(); ++i) {
        // Only the part before the first slash counts: "7/2/5" gives "7". Without a slash, find
        // returns npos and substr keeps the whole word.
        const std::string_view ref = w[i].substr(0, w[i].find('/'));
        long index = 0;
        auto [p, ec] = std::from_chars(ref.data(), ref.data() + ref.size(), index);
        if (ec != std::errc() || p != ref.data() + ref.size() || index == 0)
          return error = At(name, n, "bad vertex reference '" + std::string(w[i]) + "'"), false;
        const long count = static_cast<long>(out.positions.size());
        // OBJ counts vertices from 1, and negative references from the latest one: with 8 vertices
        // so far, 3 becomes 2 and -1 becomes 7. Zero names no vertex and was refused above.
        const long resolved = index > 0 ? index - 1 : count + index;
        if (resolved < 0 || resolved >= count)
          return error = At(name, n, "vertex " + std::to_string(index) + " does not exist (" + std::to_string(count) +
                                         " so far)"),
                 false;
        corners.push_back(static_cast<std::uint32_t>(resolved));
      }
      Vec3 color{0.7f, 0.7f, 0.7f};
      if (material) {
        color = *material;
      } else if (colored[corners[0]]) {
        Vec3 sum;
        for (auto c : corners) sum = sum + colors[c];
        color = sum * (1.0f / static_cast<float>(corners.size()));
      }
      // Every triangle starts at the first corner: five corners give (0,1,2), (0,2,3) and (0,3,4),
      // so n corners make n - 2 triangles. The fan is sure to match the outline only for convex
      // faces.
      for (std::size_t i = 1; i + 1 < corners.size(); ++i)
        out.triangles.push_back({{corners[0], corners[i], corners[i + 1]}, color});
    } else if (key == "mtllib") {
      if (w.size() < 2) return error = At(name, n, "mtllib needs a file name"), false;
      for (std::size_t i = 1; i < w.size(); ++i) {
        const std::string file = (std::filesystem::path(folder) / std::string(w[i])).string();
        std::string mtl;
        if (!ReadText(file, mtl)) return error = At(name, n, "cannot read material file " + file), false;
        if (!ParseMtl(mtl, file, materials, error)) return false;
      }
    } else if (key == "usemtl") {
      if (w.size() != 2) return error = At(name, n, "usemtl needs one name"), false;
      auto it = materials.find(w[1]);
      if (it == materials.end()) return error = At(name, n, "unknown material '" + std::string(w[1]) + "'"), false;
      material = &it->second;
    } else if (key != "vt" && key != "vn" && key != "o" && key != "g" && key != "s" && key != "l") {
      return error = At(name, n, "unknown statement '" + std::string(key) + "'"), false;
    }
    return true;
  });
  if (ok && out.triangles.empty()) error = name + ": no faces";
  // Drops what was read before the error, so a caller does not get half a model.
  if (!ok || out.triangles.empty()) {
    out = Mesh{};
    return false;
  }
  bool first = true;
  for (const Triangle& t : out.triangles)
    for (auto i : t.v) {
      const Vec3 p = out.positions[i];
      // The first corner starts both bounds; starting from zero would pull the origin into the box
      // of a model that lies away from it.
      if (first) out.boundsMin = out.boundsMax = p, first = false;
      out.boundsMin = {std::min(out.boundsMin.x, p.x), std::min(out.boundsMin.y, p.y), std::min(out.boundsMin.z, p.z)};
      out.boundsMax = {std::max(out.boundsMax.x, p.x), std::max(out.boundsMax.y, p.y), std::max(out.boundsMax.z, p.z)};
    }
  return true;
}

bool ReadObjFile(const std::string& path, Mesh& out, std::string& error) {
  std::string text;
  if (!ReadText(path, text)) {
    out = Mesh{};
    error = path + ": cannot read the file";
    return false;
  }
  return ParseObj(text, std::filesystem::path(path).parent_path().string(), path, out, error);
}

}  // namespace qor::platform
