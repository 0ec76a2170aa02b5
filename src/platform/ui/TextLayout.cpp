/*
 * Turns a tagged string into styled spans, then into positioned runs. ParseRichText keeps a stack
 * of open tags and cuts a span wherever the style changes; LayoutSpans splits the spans into
 * words, fills lines greedily, and aligns them in a second pass, once line widths and heights are
 * known. Spans and words are views into the source string, so it must stay unchanged until
 * LayoutSpans returns.
 */
#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <charconv>

#include "platform/ui/Fonts.h"

namespace qor::platform {

namespace {

// The whole string has to be digits: "1G" stops at the G and is refused.
bool Hex(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 16);
  return ec == std::errc() && p == s.data() + s.size();
}

// "#RRGGBB" or "#RRGGBBAA".
bool ParseColor(std::string_view v, Color& c) {
  if (v.size() != 7 && v.size() != 9) return false;
  if (v[0] != '#') return false;
  int parts[4] = {0, 0, 0, 255};
  // With 7 characters i runs from 0 to 2 and reads the pairs at 1, 3 and 5; with 9 it also reads
  // the one at 7. Without that pair the alpha stays 255.
  for (std::size_t i = 0; i * 2 + 1 < v.size(); ++i)
    if (!Hex(v.substr(1 + i * 2, 2), parts[i])) return false;
  c = {parts[0] / 255.0f, parts[1] / 255.0f, parts[2] / 255.0f, parts[3] / 255.0f};
  return true;
}

// Applies an opening tag "name=value" (or "b") to `style`; false when it is not one.
bool ApplyTag(std::string_view name, std::string_view value, TextStyle& style) {
  if (name == "b" && value.empty()) {
    style.bold = true;
    return true;
  }
  if (name == "size") {
    int size = 0;
    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
    // Trailing characters are refused, so "12px" is no size and the tag shows as written.
    if (ec != std::errc() || p != value.data() + value.size() || size <= 0 || size > 1000) return false;
    style.size = size;
    return true;
  }
  if (name == "alpha") {
    int a = 0;
    if (value.size() != 3 || value[0] != '#' || !Hex(value.substr(1), a)) return false;
    // Alpha replaces the current value here, while a colour tag multiplies it: <alpha=#80> and
    // then <color=#FF000080> gives 128/255 twice over, about 0.25.
    style.alpha = a / 255.0f;
    return true;
  }
  if (name == "color") {
    Color c;
    if (!ParseColor(value, c)) return false;
    style.hasColor = true;
    // The tag's alpha goes into style.alpha alone; leaving it in the colour as well would invite
    // counting it twice.
    style.color = {c.r, c.g, c.b, 1};
    style.alpha *= c.a;
    return true;
  }
  return false;
}

// An open tag with the style that was in force before it, which its closing tag restores.
struct Open {
  std::string_view name;
  TextStyle before;
};

// Handles the tag `body` (between < and >); false when it is not a tag of the subset.
bool Tag(std::string_view body, TextStyle& style, std::vector<Open>& stack) {
  if (!body.empty() && body[0] == '/') {
    const std::string_view name = body.substr(1);
    // The innermost open tag of that name is closed, and those opened after it are dropped too. In
    // "<b><size=20>x</b>" the size ends with the bold, and a later </size> finds no partner and is
    // shown as text.
    for (std::size_t i = stack.size(); i-- > 0;) {
      if (stack[i].name != name) continue;
      style = stack[i].before;
      stack.resize(i);
      return true;
    }
    return false;
  }
  const auto eq = body.find('=');
  const std::string_view name = body.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? std::string_view{} : body.substr(eq + 1);
  TextStyle next = style;
  if (!ApplyTag(name, value, next)) return false;
  stack.push_back({name, style});
  style = next;
  return true;
}

}  // namespace

void ParseRichText(std::string_view source, const TextStyle& base, bool rich, std::vector<StyledSpan>& out) {
  out.clear();
  if (!rich) {
    if (!source.empty()) out.push_back({source, base});
    return;
  }
  std::vector<Open> stack;
  TextStyle style = base;
  std::size_t start = 0, i = 0;
  // Emits the pending characters from `start` up to `end` in the current style; an empty stretch
  // adds no span.
  auto flush = [&](std::size_t end) {
    if (end > start) out.push_back({source.substr(start, end - start), style});
  };
  while (i < source.size()) {
    // A '<' with no '>' after it is an ordinary character.
    const auto close = source[i] == '<' ? source.find('>', i) : std::string_view::npos;
    if (close == std::string_view::npos) {
      ++i;
      continue;
    }
    if (source.substr(i + 1, close - i - 1) == "noparse") {
      // Up to the next "</noparse>" (or the end) every character is shown as it is: the
      // form an escaped text from outside the app takes.
      constexpr std::string_view kClose = "</noparse>";
      flush(i);
      const auto end = source.find(kClose, close + 1);
      start = close + 1;
      flush(end == std::string_view::npos ? source.size() : end);
      start = i = end == std::string_view::npos ? source.size() : end + kClose.size();
      continue;
    }
    // Tag changes `style` at once, but the text before the tag still belongs to the old one, so
    // the two are swapped around the flush.
    TextStyle before = style;
    if (Tag(source.substr(i + 1, close - i - 1), style, stack)) {
      std::swap(before, style);
      flush(i);
      std::swap(before, style);
      start = i = close + 1;
    } else {
      // Only the '<' is stepped over, so a tag inside the rejected stretch is still found: "<<b>"
      // shows one '<' and then turns bold.
      ++i;
    }
  }
  flush(source.size());
}

namespace {

// A stretch without white space inside one span. `style` points into the span vector, which must
// not change while tokens are in use.
struct Token {
  std::string_view text;
  const TextStyle* style;
  bool spaceBefore;
  bool breakBefore;
};

// The two flags outlive a span, so white space before a tag counts for the word after it. Any
// stretch of white space becomes one space or one break: two newlines leave no blank line, and
// trailing white space leaves nothing.
void Tokenize(const std::vector<StyledSpan>& spans, std::vector<Token>& tokens) {
  bool space = false, brk = false;
  for (auto& span : spans) {
    std::size_t i = 0;
    const auto s = span.text;
    while (i < s.size()) {
      if (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r') {
        if (s[i] == '\n') brk = true;
        space = true;
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\n' && s[j] != '\r') ++j;
      tokens.push_back({s.substr(i, j - i), &span.style, space && !brk, brk});
      space = brk = false;
      i = j;
    }
  }
}

// The colours are compared only when a tag set them; otherwise the field is not used for drawing.
bool SameStyle(const TextRun& r, const TextStyle& s) {
  return r.size == s.size && r.bold == s.bold && r.hasColor == s.hasColor && r.alpha == s.alpha &&
         (!s.hasColor || r.color == s.color);
}

// A line owns the runs from `firstRun` up to the next line's `firstRun`, or to the end for the
// last line.
struct Line {
  std::size_t firstRun = 0;
  float width = 0, height = 0, ascent = 0;
};

}  // namespace

int LayoutSpans(const std::vector<StyledSpan>& spans, const LayoutBox& box, FontLibrary& fonts,
                std::vector<TextRun>& runs, std::string& plain) {
  runs.clear();
  plain.clear();
  thread_local std::vector<Token> tokens;
  thread_local std::vector<Line> lines;
  tokens.clear();
  lines.clear();
  Tokenize(spans, tokens);
  if (tokens.empty()) return 0;
  lines.push_back({});
  for (auto& t : tokens) {
    const TextStyle& st = *t.style;
    const float w = fonts.Measure(t.text, st.size, st.bold);
    const float space = t.spaceBefore ? fonts.Measure(" ", st.size, st.bold) : 0;
    Line* line = &lines.back();
    // A line without runs takes its word whatever the width, so a word wider than the box
    // overflows instead of leaving an empty line. It also makes a leading newline harmless.
    const bool empty = line->firstRun == runs.size();
    // In a box of width 100, a line at 60 with a space of 5 and a word of 40 makes 105, so the
    // word starts a new line.
    if (!empty && (t.breakBefore || (box.wrap && line->width + space + w > box.width))) {
      lines.push_back({runs.size(), 0, 0, 0});
      line = &lines.back();
    }
    const bool lineStart = line->firstRun == runs.size();
    const float gap = lineStart ? 0 : space;
    // Words of the same style extend the line's last run. In a new run the gap only moves x, and
    // no space is written to `plain`.
    if (!lineStart && SameStyle(runs.back(), st)) {
      if (gap > 0) plain.push_back(' ');
      plain.append(t.text);
      runs.back().length = static_cast<std::uint32_t>(plain.size() - runs.back().begin);
      runs.back().width += gap + w;
    } else {
      TextRun r;
      r.begin = static_cast<std::uint32_t>(plain.size());
      plain.append(t.text);
      r.length = static_cast<std::uint32_t>(t.text.size());
      r.x = line->width + gap;
      r.width = w;
      r.size = st.size;
      r.bold = st.bold;
      r.hasColor = st.hasColor;
      r.color = st.color;
      r.alpha = st.alpha;
      r.height = fonts.LineHeight(st.size, st.bold);
      runs.push_back(r);
    }
    line->width += gap + w;
    line->height = std::max(line->height, fonts.LineHeight(st.size, st.bold));
    line->ascent = std::max(line->ascent, fonts.Ascent(st.size, st.bold));
  }
  float total = 0;
  for (auto& l : lines) total += l.height;
  // Text taller than a middle-aligned box gets a negative shift and overflows equally above and
  // below.
  const float vshift = box.valign == TextVAlign::Top ? 0
                       : box.valign == TextVAlign::Middle ? (box.height - total) / 2
                                                           : box.height - total;
  float top = vshift;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const auto& l = lines[li];
    const std::size_t end = li + 1 < lines.size() ? lines[li + 1].firstRun : runs.size();
    const float hshift = box.align == TextAlign::Left ? 0
                         : box.align == TextAlign::Center ? (box.width - l.width) / 2
                                                          : box.width - l.width;
    for (std::size_t r = l.firstRun; r < end; ++r) {
      runs[r].x += hshift;
      // Runs of a line share a baseline: with a line ascent of 40, a run whose ascent is 20 starts
      // 20 below the line's top.
      runs[r].y = top + l.ascent - fonts.Ascent(runs[r].size, runs[r].bold);
    }
    top += l.height;
  }
  return static_cast<int>(lines.size());
}

}  // namespace qor::platform
