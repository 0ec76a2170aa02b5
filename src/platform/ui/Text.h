#pragma once
// Text of the view layer: a string drawn inside its element's rectangle with a colour, a
// size (reference units), an alignment, optional word wrapping and a small rich-text
// subset: <b>…</b>, <size=N>…</size>, <alpha=#AA>…</alpha> and <color=#RRGGBB[AA]>…</color>
// (nested in any order; an unknown or malformed tag is shown as written), and
// <noparse>…</noparse>, whose characters are shown as they are (RichText::Escape). The laid-out
// runs are kept until the text, its style or the width changes, so a still screen lays out
// nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace qor::platform {

class FontLibrary;

enum class TextAlign : std::uint8_t { Left, Center, Right };
enum class TextVAlign : std::uint8_t { Top, Middle, Bottom };

// One piece of a line in one style, placed relative to the element's top-left corner.
struct TextRun {
  std::uint32_t begin = 0, length = 0;  // bytes of the laid-out plain text
  float x = 0, y = 0, width = 0, height = 0;
  int size = 0;
  bool bold = false;
  bool hasColor = false;  // a <color> tag sets the run's colour in place of the text's
  Color color;            // the tag's colour (when hasColor)
  float alpha = 1;        // multiplies the run's alpha (<alpha> and the tag colour's alpha)
};

class Text : public Component {
 public:
  std::string text;
  Color color;
  int fontSize = 48;
  bool bold = false;
  TextAlign align = TextAlign::Left;
  TextVAlign valign = TextVAlign::Top;
  bool wrap = true;
  bool richText = true;
  bool raycastTarget = false;

  // Lays the text out for a rectangle of `width` x `height` reference units when anything
  // it depends on changed since the last call; returns the runs.
  const std::vector<TextRun>& Layout(FontLibrary& fonts, float width, float height);
  const std::vector<TextRun>& runs() const { return runs_; }
  // The characters of a run.
  std::string_view RunText(const TextRun& r) const { return std::string_view(plain_).substr(r.begin, r.length); }
  // The run texts joined with a space per line break: what a reader of the screen sees.
  std::string VisibleText() const;
  int lines() const { return lines_; }

 private:
  struct Key {
    std::string text;
    int fontSize = 0;
    bool bold = false, wrap = false, rich = false;
    TextAlign align{};
    TextVAlign valign{};
    float width = -1, height = -1;
    bool operator==(const Key&) const = default;
  };
  Key key_;
  std::vector<TextRun> runs_;
  std::string plain_;
  int lines_ = 0;
};

}  // namespace qor::platform
