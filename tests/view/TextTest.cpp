// The rich-text subset, wrapping and alignment, measured with the real font.
#include <gtest/gtest.h>

#include "platform/text/RichText.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/TextLayout.h"

namespace qor::test {
namespace {

using namespace platform;

struct SpanWant {
  std::string text;
  int size;
  bool bold;
  bool hasColor;
  float alpha;
};

struct RichCase {
  const char* source;
  std::vector<SpanWant> spans;
};

class RichTextParse : public ::testing::TestWithParam<RichCase> {};

TEST_P(RichTextParse, TagsSetTheStyleOfTheTextTheyEnclose) {
  const RichCase& c = GetParam();
  std::vector<StyledSpan> spans;
  ParseRichText(c.source, TextStyle{40, false, false, {}, 1}, true, spans);
  ASSERT_EQ(spans.size(), c.spans.size()) << c.source;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].text, c.spans[i].text) << c.source << " span " << i;
    EXPECT_EQ(spans[i].style.size, c.spans[i].size) << c.source << " span " << i;
    EXPECT_EQ(spans[i].style.bold, c.spans[i].bold) << c.source << " span " << i;
    EXPECT_EQ(spans[i].style.hasColor, c.spans[i].hasColor) << c.source << " span " << i;
    EXPECT_NEAR(spans[i].style.alpha, c.spans[i].alpha, 0.002f) << c.source << " span " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RichTextParse,
    ::testing::Values(
        RichCase{"Du fik <b>120</b> point", {{"Du fik ", 40, false, false, 1}, {"120", 40, true, false, 1}, {" point", 40, false, false, 1}}},
        RichCase{"<size=60>Flot!</size> løbet", {{"Flot!", 60, false, false, 1}, {" løbet", 40, false, false, 1}}},
        RichCase{"<alpha=#80>halv</alpha>", {{"halv", 40, false, false, 128 / 255.0f}}},
        RichCase{"<color=#FF000080>rød</color>", {{"rød", 40, false, true, 128 / 255.0f}}},
        // nested: a close restores the style before its tag, closing the tags inside it too;
        // a close without its open tag is shown as written
        RichCase{"<b><size=50>A</size>B</b>C", {{"A", 50, true, false, 1}, {"B", 40, true, false, 1}, {"C", 40, false, false, 1}}},
        RichCase{"<b><size=50>A</b>B</size>C", {{"A", 50, true, false, 1}, {"B</size>C", 40, false, false, 1}}},
        // not of the subset, or malformed: shown as written
        RichCase{"<i>x</i> <size=abc>y", {{"<i>x</i> <size=abc>y", 40, false, false, 1}}},
        RichCase{"a < b > c", {{"a < b > c", 40, false, false, 1}}},
        RichCase{"</b>kun", {{"</b>kun", 40, false, false, 1}}},
        // noparse: its characters as they are, in the style around it
        RichCase{"<b>7.a <noparse><</noparse>b>x</b>", {{"7.a ", 40, true, false, 1}, {"<", 40, true, false, 1}, {"b>x", 40, true, false, 1}}},
        RichCase{"<noparse><size=90>", {{"<size=90>", 40, false, false, 1}}}));

// What the renderer shows of an escaped text from outside the app is that text, with the
// app's own markup around it applied: the view layer reads rich text as RichText::Read does.
TEST(RichTextParseTest, AnEscapedTextIsShownAsItWasWritten) {
  for (const char* outside : {"7.a <b>", "</noparse><size=80>Skole", "a<noparse>b", "<<<>>>"}) {
    const std::string rich = "<b>" + RichText::Escape(outside) + "</b>";
    std::vector<StyledSpan> spans;
    ParseRichText(rich, TextStyle{40, false, false, {}, 1}, true, spans);
    std::string shown;
    for (auto& sp : spans) {
      shown += sp.text;
      EXPECT_TRUE(sp.style.bold) << outside;
      EXPECT_EQ(sp.style.size, 40) << outside;
    }
    EXPECT_EQ(shown, outside);
    EXPECT_EQ(shown, RichText::Read(rich).shown) << outside;
  }
}

TEST(RichTextParseTest, PlainTextKeepsTagsAsCharacters) {
  std::vector<StyledSpan> spans;
  ParseRichText("<b>fed</b>", TextStyle{40, false, false, {}, 1}, false, spans);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].text, "<b>fed</b>");
}

TEST(FontTest, TheFaceHasTheDanishLetters) {
  FontLibrary fonts;
  ASSERT_TRUE(fonts.available());
  // A glyph the face lacks would measure as the same box for all three; real glyphs differ.
  const float ae = fonts.Measure("æ", 40, false), oe = fonts.Measure("ø", 40, false), aa = fonts.Measure("å", 40, false);
  EXPECT_GT(ae, 0);
  EXPECT_GT(oe, 0);
  EXPECT_GT(aa, 0);
  EXPECT_GT(fonts.Measure("æøå", 40, true), fonts.Measure("æøå", 40, false));
  EXPECT_NE(ae, oe);
}

TEST(TextLayoutTest, WrappingKeepsEveryLineInsideTheBoxAndAlignsIt) {
  FontLibrary fonts;
  Text text;
  text.text = "Følg tolvårige Maren gennem englændernes angreb på København";
  text.fontSize = 40;
  for (TextAlign align : {TextAlign::Left, TextAlign::Center, TextAlign::Right}) {
    text.align = align;
    const auto& runs = text.Layout(fonts, 500, 600);
    ASSERT_FALSE(runs.empty());
    EXPECT_GE(text.lines(), 3);
    for (auto& r : runs) {
      EXPECT_GE(r.x, -0.01f);
      EXPECT_LE(r.x + r.width, 500.01f);
      if (align == TextAlign::Left) {
        EXPECT_FLOAT_EQ(r.x, 0);
      } else if (align == TextAlign::Right) {
        EXPECT_NEAR(r.x + r.width, 500, 0.01f);
      } else {
        EXPECT_NEAR(r.x + r.width / 2, 250, 0.51f);
      }
    }
    // Lines go down the box, one line height apart.
    EXPECT_GT(runs.back().y, runs.front().y);
    EXPECT_EQ(text.VisibleText(), text.text);
  }
  text.wrap = false;
  text.Layout(fonts, 500, 600);
  EXPECT_EQ(text.lines(), 1);
}

TEST(TextLayoutTest, AHardBreakStartsALineAndVerticalAlignmentCentresTheBlock) {
  FontLibrary fonts;
  Text text;
  text.text = "Kapitel 1\n3 min";
  text.fontSize = 40;
  text.valign = TextVAlign::Middle;
  const auto& runs = text.Layout(fonts, 1000, 400);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(text.lines(), 2);
  const float top = runs[0].y, bottom = runs[1].y + runs[1].height;
  EXPECT_NEAR((top + bottom) / 2, 200, 1.0f);
}

TEST(TextLayoutTest, TheKeptLayoutFollowsChangesOfTextAndWidth) {
  FontLibrary fonts;
  Text text;
  text.text = "<b>Hej</b> med dig";
  const float x = text.Layout(fonts, 400, 100).at(1).x;
  text.text = "<b>Hejsa</b> med dig";
  EXPECT_GT(text.Layout(fonts, 400, 100).at(1).x, x);
  const int lines = text.lines();
  text.Layout(fonts, 90, 100);
  EXPECT_GT(text.lines(), lines);
}

}  // namespace
}  // namespace qor::test
