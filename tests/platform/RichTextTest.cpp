// Rich text: what the renderer reads as markup, and the escape that keeps a text from outside
// the app from becoming markup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/RichText.h"

using qor::platform::RichText;
using Tags = std::vector<std::string>;

TEST(RichText, TheRendererAppliesOnlyItsTagsAndShowsTheRest) {
  struct Case {
    const char* text;
    const char* shown;
    Tags tags;
  };
  const Case cases[] = {
      {"<size=38><b>7.a</b></size>", "7.a", {"size=38", "b", "/b", "/size"}},
      {"<alpha=#cc>Ida", "Ida", {"alpha=#cc"}},
      {"<color=#ff0000>rød</color>", "rød", {"color=#ff0000", "/color"}},
      {"<i>x</i>", "<i>x</i>", {}},             // not in the subset
      {"<size=>x", "<size=>x", {}},             // a value is needed
      {"a < b > c", "a < b > c", {}},
      {"<b", "<b", {}},                         // never closed
      {"<noparse><b></noparse>x", "<b>x", {}},  // shown as it is
      {"<noparse><b>", "<b>", {}},              // to the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = RichText::Read(c.text);
    EXPECT_EQ(r.shown, c.shown);
    EXPECT_EQ(r.tags, c.tags);
  }
}

TEST(RichText, AnEscapedTextIsShownAsItIsAndAppliesNoTag) {
  const char* texts[] = {
      "<b>fed</b>",
      "<size=200>stor",
      "</size></b><color=#f00>",
      "</noparse><b>",           // cannot end an escape
      "<noparse><size=9></noparse>",
      "<<b>>",
      "Ida & Bo > 3 <",
      "",
      "Kløverdalskolen",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    const auto r = RichText::Read(RichText::Escape(t));
    EXPECT_EQ(r.shown, t);
    EXPECT_TRUE(r.tags.empty());
  }
}

TEST(RichText, EscapedTextInsideAuthoredMarkupLeavesTheMarkupAsWritten) {
  const std::string text = "<b>" + RichText::Escape("</b><size=99>") + "</b> " + RichText::Escape("a<b");
  const auto r = RichText::Read(text);
  EXPECT_EQ(r.shown, "</b><size=99> a<b");
  EXPECT_EQ(r.tags, (Tags{"b", "/b"}));
  EXPECT_EQ(RichText::Escape("a<b"), "a<noparse><</noparse>b") << "the documented form";
  EXPECT_EQ(RichText::Escape("Ida > Bo & co"), "Ida > Bo & co") << "only '<' changes";
}
