/*
 * Checks the saved-game XML form from both ends: Write must give two fixed texts exactly, and Read
 * must turn text back into an equal record. FixtureRecord and kFixtureText describe the same data,
 * so a change to one needs the matching change in the other. Read's result carries an optional
 * record, an error text, a list of bad field paths and a flag for a token found in the text, and
 * the tests look at the record only after has_value or an assertion. The later tests cover float
 * formatting and the removal of the token element, partly with random input from fixed seeds, so a
 * failure repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "system/SaveSystem/SavedDataXml.h"

using namespace qor;

namespace {

// A record with chapters, options and class data, and its text as the app stores it.
SavedData FixtureRecord() {
  SavedData d;
  d.openCount = 7;
  d.storyID = 0;
  SavedChapterData a;
  a.storyRef = 0;
  a.chapterID = 1;
  a.partID = 12;
  a.timeStamp = 93.25f;
  a.challengeOutcome = true;
  a.storyChoiceIndicator = StoryChoiceIndicator::C;
  a.mediaType = MediaType::StoryChoice;
  // This chapter leaves challengeOutcome and storyChoiceIndicator at their defaults. The text
  // still spells them out, as false and A, so defaults inside a chapter are written rather than
  // skipped.
  SavedChapterData b;
  b.storyRef = 1;
  b.chapterID = 0;
  b.partID = 3;
  // 0.1f has no exact binary value, unlike 93.25f above. It must come out as 0.1, not as a longer
  // run of digits.
  b.timeStamp = 0.1f;
  b.mediaType = MediaType::Part;
  b.chapterIsFinished = true;
  d.savedChapters = {a, b};
  d.savedOptionData.difficulty = 2;
  d.savedClassData.joined = true;
  // The non-ASCII letter has to pass through as plain bytes, not as a character reference.
  d.savedClassData.code = "7b-øst";
  d.savedClassData.participantId = 4711;
  // Holds the characters that matter to XML. In element text & and < are escaped, while the double
  // quotes stay as they are.
  d.savedClassData.username = "Ida & \"Bo\" <3";
  d.savedClassData.className = "7.B";
  d.savedClassData.schoolName = "Østre Skole";
  return d;
}

// Compared as a whole string, so the two-space indent, the plain line feeds and the lack of a
// final newline all count. The declaration says utf-16 although the text is held in a narrow char
// string, so Read must not take the encoding from it.
constexpr const char* kFixtureText = R"(<?xml version="1.0" encoding="utf-16"?>
<SavedData xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">
  <saveVersion>1</saveVersion>
  <openCount>7</openCount>
  <storyID>0</storyID>
  <savedChapters>
    <SavedChapterData>
      <storyRef>0</storyRef>
      <chapterID>1</chapterID>
      <partID>12</partID>
      <timeStamp>93.25</timeStamp>
      <challengeOutcome>true</challengeOutcome>
      <storyChoiceIndicator>C</storyChoiceIndicator>
      <mediaType>StoryChoice</mediaType>
      <chapterIsFinished>false</chapterIsFinished>
    </SavedChapterData>
    <SavedChapterData>
      <storyRef>1</storyRef>
      <chapterID>0</chapterID>
      <partID>3</partID>
      <timeStamp>0.1</timeStamp>
      <challengeOutcome>false</challengeOutcome>
      <storyChoiceIndicator>A</storyChoiceIndicator>
      <mediaType>Part</mediaType>
      <chapterIsFinished>true</chapterIsFinished>
    </SavedChapterData>
  </savedChapters>
  <savedOptionData>
    <difficulty>2</difficulty>
  </savedOptionData>
  <savedClassData>
    <joined>true</joined>
    <code>7b-øst</code>
    <participantId>4711</participantId>
    <username>Ida &amp; "Bo" &lt;3</username>
    <className>7.B</className>
    <schoolName>Østre Skole</schoolName>
  </savedClassData>
</SavedData>)";

// Shows how empty values are written: a record without chapters gives a self-closed savedChapters
// with a space before the slash, and empty class strings such as code and username leave out their
// elements. Numbers and flags are written even at 0 or false.
constexpr const char* kNewRecordText = R"(<?xml version="1.0" encoding="utf-16"?>
<SavedData xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">
  <saveVersion>1</saveVersion>
  <openCount>1</openCount>
  <storyID>0</storyID>
  <savedChapters />
  <savedOptionData>
    <difficulty>1</difficulty>
  </savedOptionData>
  <savedClassData>
    <joined>false</joined>
    <participantId>0</participantId>
  </savedClassData>
</SavedData>)";

}  // namespace

TEST(SavedDataXml, WritesTheDescribedFormByteForByte) {
  EXPECT_EQ(SavedDataXml::Write(FixtureRecord()), kFixtureText);
  SavedData fresh;
  // openCount starts at 0, so it is set to match the 1 in kNewRecordText; the other fields stay at
  // their defaults.
  fresh.openCount = 1;
  EXPECT_EQ(SavedDataXml::Write(fresh), kNewRecordText);
}

TEST(SavedDataXml, ReadsBackWhatItWrites) {
  auto r = SavedDataXml::Read(kFixtureText);
  // The fatal form is needed here, because the next line dereferences the optional. The error text
  // is printed to tell why the read was refused.
  ASSERT_TRUE(r.record) << r.error;
  EXPECT_EQ(*r.record, FixtureRecord());
  EXPECT_TRUE(r.badFields.empty());
  EXPECT_FALSE(r.hadReadableToken);
}

// XML parsers turn a raw carriage return, alone or before a line feed, into one line feed. A name
// like "Ida\r\nHansen" would then come back as "Ida\nHansen" unless Write stores the carriage
// return in escaped form.
TEST(SavedDataXml, TextsWithLineBreaksAndCarriageReturnsReadBackUnchanged) {
  for (const std::string name : {"Ida\rHansen", "Ida\r\nHansen", "Ida\nHansen"}) {
    SavedData d;
    d.savedClassData.username = name;
    auto r = SavedDataXml::Read(SavedDataXml::Write(d));
    ASSERT_TRUE(r.record) << r.error;
    EXPECT_EQ(r.record->savedClassData.username, name);
  }
}

TEST(SavedDataXml, TheTokenIsNeverWrittenButAReadableOneIsRead) {
  SavedData d = FixtureRecord();
  d.savedClassData.participantToken = "tok-9a8b7c";
  const std::string text = SavedDataXml::Write(d);
  // The fixture has no token, so equality with its text shows that setting one changes nothing in
  // the output.
  EXPECT_EQ(text, kFixtureText);
  EXPECT_EQ(text.find("tok-9a8b7c"), std::string::npos);

  // Reading is more lenient than writing: a token element in the text fills the field and raises
  // hadReadableToken, which lets the caller tell such a text from one without it.
  auto r = SavedDataXml::Read(
      "<SavedData><savedClassData><joined>true</joined><participantToken>tok-legacy</participantToken>"
      "</savedClassData></SavedData>");
  ASSERT_TRUE(r.record);
  EXPECT_TRUE(r.hadReadableToken);
  EXPECT_EQ(r.record->savedClassData.participantToken, "tok-legacy");
  EXPECT_TRUE(r.record->savedClassData.joined);
}

// Also covers the lenient side of reading: the blanks around 4 are trimmed, CRLF line ends are
// accepted, and unknown elements are skipped with their children, both in the root and inside a
// chapter, without an entry in badFields.
TEST(SavedDataXml, AbsentElementsKeepDefaultsAndUnknownOnesAreIgnored) {
  auto r = SavedDataXml::Read(
      "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<SavedData>\r\n  <openCount> 4 </openCount>\r\n"
      "  <futureField><x>1</x></futureField>\r\n  <savedChapters><SavedChapterData><chapterID>2</chapterID>"
      "<extra/></SavedChapterData></savedChapters>\r\n</SavedData>");
  ASSERT_TRUE(r.record) << r.error;
  const SavedData& d = *r.record;
  EXPECT_TRUE(r.badFields.empty());
  EXPECT_EQ(d.saveVersion, 1);
  EXPECT_EQ(d.openCount, 4);
  EXPECT_EQ(d.savedOptionData.difficulty, 1) << "no savedOptionData element reads as difficulty 1";
  EXPECT_FALSE(d.savedClassData.joined);
  ASSERT_EQ(d.savedChapters.size(), 1u);
  // Comparing with a default chapter that differs only in chapterID checks the absent fields as
  // well.
  SavedChapterData expected;
  expected.chapterID = 2;
  EXPECT_EQ(d.savedChapters[0], expected);
}

TEST(SavedDataXml, UnreadableTextOrValuesAreReported) {
  // Two outcomes are told apart. With record false the whole text is refused and error must be
  // set; with record true the text is usable and bad lists the paths of the values that were not.
  struct Case {
    const char* text;
    bool record;
    std::vector<std::string> bad;
  };
  // An unclosed root, another root name and text without markup are refused. 99999999999 is
  // well-formed but too large for a 32-bit integer, so only its field is reported. In the last
  // case mediaType comes first in the text but third in the list: bad paths follow the order in
  // which fields are written, not the order of the input. A comma is not accepted as the decimal
  // sign.
  const Case cases[] = {
      {"", false, {}},
      {"<SavedData><openCount>3</openCount>", false, {}},
      {"<OtherRecord/>", false, {}},
      {"just text", false, {}},
      {"<SavedData><openCount>many</openCount><storyID>1</storyID></SavedData>", true, {"openCount"}},
      {"<SavedData><openCount>99999999999</openCount></SavedData>", true, {"openCount"}},
      {"<SavedData><savedOptionData><difficulty>3</difficulty></savedOptionData></SavedData>", true,
       {"savedOptionData.difficulty"}},
      {"<SavedData><savedOptionData><difficulty>-1</difficulty></savedOptionData></SavedData>", true,
       {"savedOptionData.difficulty"}},
      {"<SavedData><savedChapters><SavedChapterData><mediaType>Video</mediaType><storyChoiceIndicator>E"
       "</storyChoiceIndicator><timeStamp>1,5</timeStamp><chapterIsFinished>yes</chapterIsFinished>"
       "</SavedChapterData></savedChapters></SavedData>",
       true,
       {"savedChapters[0].timeStamp", "savedChapters[0].storyChoiceIndicator", "savedChapters[0].mediaType",
        "savedChapters[0].chapterIsFinished"}},
  };
  for (const auto& c : cases) {
    auto r = SavedDataXml::Read(c.text);
    EXPECT_EQ(r.record.has_value(), c.record) << c.text;
    if (!c.record) {
      EXPECT_FALSE(r.error.empty()) << c.text;
    }
    EXPECT_EQ(r.badFields, c.bad) << c.text;
  }
  // One bad value does not stop the read: openCount keeps 0 and the storyID after it is still
  // taken.
  auto r = SavedDataXml::Read("<SavedData><openCount>many</openCount><storyID>1</storyID></SavedData>");
  EXPECT_EQ(r.record->openCount, 0);
  EXPECT_EQ(r.record->storyID, 1);
  r = SavedDataXml::Read("<SavedData><savedOptionData><difficulty>7</difficulty></savedOptionData></SavedData>");
  EXPECT_EQ(r.record->savedOptionData.difficulty, 1) << "a level that does not exist keeps the default";
  // 0 is a real level, distinct from the default 1, so it must not be treated as absent.
  r = SavedDataXml::Read("<SavedData><savedOptionData><difficulty>0</difficulty></savedOptionData></SavedData>");
  EXPECT_EQ(r.record->savedOptionData.difficulty, 0);
}

TEST(SavedDataXml, FloatsUseTheInvariantShortestForm) {
  // The pairs sit on both sides of the switch to exponent form: 0.0001 and 100000000 stay plain,
  // while 1E-05 and 1E+09 do not. Exponents carry a sign and at least two digits.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0"},        {90.0f, "90"},           {93.25f, "93.25"},     {0.1f, "0.1"},
      {-2.5f, "-2.5"},    {0.0001f, "0.0001"},     {1e-5f, "1E-05"},      {100000000.0f, "100000000"},
      {1e9f, "1E+09"},    {3.4028235e38f, "3.4028235E+38"},              {1234.5677f, "1234.5677"},
      {INFINITY, "INF"},  {-INFINITY, "-INF"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(SavedDataXml::FloatText(value), text) << value;
  EXPECT_EQ(SavedDataXml::FloatText(std::nanf("")), "NaN");
}

TEST(SavedDataXml, EveryFiniteFloatTimeStampReadsBackExactly) {
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    // Random bits reach tiny, huge and negative values alike, which a range of ordinary numbers
    // would not. They are copied with memcpy because reading an integer through a float pointer is
    // undefined behaviour.
    std::uint32_t bits = rng();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    // Infinities and NaN are left out; NaN would fail the equality check even when read correctly,
    // as it is unequal to itself.
    if (!std::isfinite(v)) continue;
    SavedData d;
    SavedChapterData c;
    c.timeStamp = v;
    d.savedChapters.push_back(c);
    auto r = SavedDataXml::Read(SavedDataXml::Write(d));
    ASSERT_TRUE(r.record);
    ASSERT_EQ(r.record->savedChapters.at(0).timeStamp, v) << SavedDataXml::FloatText(v);
    // -0 and 0 compare equal, so the lost sign of a negative zero would pass the line above.
    ASSERT_EQ(std::signbit(r.record->savedChapters.at(0).timeStamp), std::signbit(v));
  }
}

TEST(SavedDataXml, TheTokenElementIsTakenOutAndTheRestKeptByteForByte) {
  struct Case {
    std::string text;
    std::string kept;
    std::string token;
  };
  // Mixed line ends and the &amp; in the tail show that the rest is copied as it stands, not
  // parsed and written anew.
  const std::string head = "<?xml version=\"1.0\"?>\r\n<SavedData>\n  <savedClassData>\n    ";
  const std::string tail = "\n    <username>Bo &amp; Ida</username>\n  </savedClassData>\n</SavedData>";
  // A tag's end must be found outside quotes: in a='/>' the first /> is only an attribute value.
  // The token is the element's own decoded text, so T&amp;2 gives T&2, CDATA counts as literal
  // text, and the nested b element and the processing instruction add nothing. A namespace prefix
  // does not hide the element.
  const Case cases[] = {
      {head + "<participantToken>T1</participantToken>" + tail, head + tail, "T1"},
      {head + "<participantToken/>" + tail, head + tail, ""},
      {head + "<participantToken a='/>'  />" + tail, head + tail, ""},
      {head + "<participantToken x=\"</participantToken>\">T&amp;2</participantToken >" + tail, head + tail, "T&2"},
      {head + "<participantToken><![CDATA[T3</participantToken>]]></participantToken>" + tail, head + tail,
       "T3</participantToken>"},
      {head + "<participantToken><b>in</b>T4<?pi x?></participantToken>" + tail, head + tail, "T4"},
      {head + "<p:participantToken xmlns:p=\"urn:p\">T5</p:participantToken>" + tail, head + tail, "T5"},
      // Every element of that name goes; the first one's text is the token.
      {"<a><participantToken>T6</participantToken><b/><participantToken>T7</participantToken></a>", "<a><b/></a>", "T6"},
      // Elements of other names stay, a token in an attribute of another element is no token element.
      {"<a><participantTokens>x</participantTokens><b participantToken=\"y\"/></a>",
       "<a><participantTokens>x</participantTokens><b participantToken=\"y\"/></a>", ""},
      // Left open: it runs to the end of the text.
      {"<a><openCount>3</openCount><participantToken>T8<username>Bo", "<a><openCount>3</openCount>", "T8"},
      // Where the reader stops, nothing after the first mention of the name is kept.
      {"<a><openCount>3</openCount><1bad>x<participantToken>T9</participantToken><z/>", "<a><openCount>3</openCount><1bad>x",
       ""},
      {"no markup participantToken T10", "no markup ", ""},
      {"<a><b>1</b></a>", "<a><b>1</b></a>", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string token;
    EXPECT_EQ(SavedDataXml::WithoutToken(c.text, &token), c.kept) << c.text;
    EXPECT_EQ(token, c.token) << c.text;
  }
}

TEST(SavedDataXml, NoTextCutByTheTokenRuleStillHoldsAToken) {
  // Random mixes of the pieces a damaged record is made of: whatever the reader makes of
  // them, the token's text never survives.
  const std::vector<std::string> pieces = {
      "<SavedData>", "</SavedData>", "<savedClassData>", "</savedClassData>", "<participantToken>", "</participantToken>",
      "<participantToken a='>'>", "<![CDATA[", "]]>", "<!--", "-->", "<x/>", "<", ">", "\"", "'", " ", "SECRET", "&amp;",
      "<q:participantToken>", "</q:participantToken>", "<?p", "?>", "</"};
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // Between 1 and 12 pieces are joined, drawn with repeats.
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
    const std::string kept = SavedDataXml::WithoutToken(text);
    const auto read = SavedDataXml::Read(kept);
    // Many mixes are not well-formed and are refused, which leaves no record to check.
    if (read.record) {
      ASSERT_EQ(read.record->savedClassData.participantToken, "") << text << "\n->\n" << kept;
      ASSERT_FALSE(read.hadReadableToken) << text;
    }
    // Removal may shorten the text but must not add to it.
    ASSERT_LE(kept.size(), text.size());
    if (text.find("participantToken") == std::string::npos) {
      ASSERT_EQ(kept, text) << "nothing to take out";
    }
    // Wrapped into a record, what is left never forms a token element with the secret.
    const auto wrapped = SavedDataXml::Read("<SavedData><savedClassData>" + kept + "</savedClassData></SavedData>");
    if (wrapped.record) {
      ASSERT_EQ(wrapped.record->savedClassData.participantToken.find("SECRET"), std::string::npos) << text;
    }
  }
}
