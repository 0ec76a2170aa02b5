#pragma once
// Parsing of the rich-text subset and greedy word wrapping, kept apart from the component so
// the rules can be read and tested on their own.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Text.h"

namespace qor::platform {

struct TextStyle {
  int size = 0;
  bool bold = false;
  bool hasColor = false;
  Color color;
  float alpha = 1;
};

// A stretch of visible characters in one style; `text` points into the source string.
struct StyledSpan {
  std::string_view text;
  TextStyle style;
};

// Splits `source` into styled spans; with `rich` false the whole string is one span.
void ParseRichText(std::string_view source, const TextStyle& base, bool rich, std::vector<StyledSpan>& out);

struct LayoutBox {
  float width = 0, height = 0;
  bool wrap = true;
  TextAlign align = TextAlign::Left;
  TextVAlign valign = TextVAlign::Top;
};

// Lays out spans into runs (and their characters into `plain`); returns the line count.
int LayoutSpans(const std::vector<StyledSpan>& spans, const LayoutBox& box, FontLibrary& fonts,
                std::vector<TextRun>& runs, std::string& plain);

}  // namespace qor::platform
