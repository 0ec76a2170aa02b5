/*
 * Feeds the component's string through the tag parser and the line layout, and keeps the runs with
 * a copy of the inputs they came from. VisibleText reads the runs of the last Layout call.
 */
#include "platform/ui/Text.h"

#include "platform/ui/Fonts.h"
#include "platform/ui/TextLayout.h"

namespace qor::platform {

const std::vector<TextRun>& Text::Layout(FontLibrary& fonts, float width, float height) {
  // The text's own colour is not compared, since runs carry only tag colours.
  if (key_.text == text && key_.fontSize == fontSize && key_.bold == bold && key_.wrap == wrap &&
      key_.rich == richText && key_.align == align && key_.valign == valign && key_.width == width &&
      key_.height == height)
    return runs_;
  key_.text = text;
  key_.fontSize = fontSize;
  key_.bold = bold;
  key_.wrap = wrap;
  key_.rich = richText;
  key_.align = align;
  key_.valign = valign;
  key_.width = width;
  key_.height = height;
  thread_local std::vector<StyledSpan> spans;
  TextStyle base;
  base.size = fontSize;
  base.bold = bold;
  ParseRichText(text, base, richText, spans);
  lines_ = LayoutSpans(spans, {width, height, wrap, align, valign}, fonts, runs_, plain_);
  return runs_;
}

std::string Text::VisibleText() const {
  std::string out;
  const TextRun* prev = nullptr;
  for (auto& r : runs_) {
    // A run ending at x 40 followed by one at 52 on the same line gets a space (52 > 40.5); one at
    // 40 continues the word.
    if (prev && (r.y != prev->y || r.x > prev->x + prev->width + 0.5f)) out += ' ';
    out += RunText(r);
    prev = &r;
  }
  return out;
}

}  // namespace qor::platform
