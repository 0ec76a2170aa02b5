/*
 * Fills a QuizSetDto in one pass from the events of nlohmann's SAX parser. The parser calls
 * Builder for each token; Builder keeps a stack of the open containers, and the top frame with its
 * current key decides where a value lands. A question or answer is appended when its object opens,
 * so later events reach it as the last element. Read runs the parser, looks at Builder's error
 * flags first and at the kind of the top value after them, and moves the set out only when neither
 * objects.
 */
#include "system/QuizSystem/QuizSetReader.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace qor {

namespace {

using json = nlohmann::json;

// The comparison is made in 64 bits before the cast: 3000000000 becomes 2147483647 instead of
// wrapping.
int Clamped(std::int64_t v) {
  constexpr std::int64_t kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  return static_cast<int>(v > kMax ? kMax : v < kMin ? kMin : v);
}

// Unsigned values need their own overload: the largest 64-bit one would turn into -1 as a signed
// number and miss the upper bound.
int Clamped(std::uint64_t v) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
  return static_cast<int>(v > kMax ? kMax : v);
}

// Builds the set from the parser's events. Each open container is a frame; a value lands in
// the field its frame and key name, or nowhere (a frame of kind Skip swallows a container).
class Builder : public nlohmann::json_sax<json> {
 public:
  enum class Kind { Set, Questions, Question, Chapters, Answers, Answer, Skip };
  // Id and Text serve questions and answers alike; the frame on top tells which of the two is
  // meant.
  enum class Field { None, StoryId, Version, Questions, Id, Text, Category, Chapters, Answers, IsCorrect };

  QuizSetDto set;
  std::string topKind;  // what the text holds when it is not an object
  std::size_t errorAt = 0;
  bool syntaxError = false;
  bool otherError = false;

  bool null() override { return Scalar(); }
  bool boolean(bool v) override {
    // Target gives IsCorrect only inside an Answer frame, so there is an answer for Answer() to
    // return.
    if (Field f = Target(); f == Field::IsCorrect) Answer().is_correct = v;
    return Scalar("boolean");
  }
  bool number_integer(number_integer_t v) override { return Integer(Clamped(static_cast<std::int64_t>(v))); }
  bool number_unsigned(number_unsigned_t v) override { return Integer(Clamped(static_cast<std::uint64_t>(v))); }
  // A number written with a fraction is never rounded into a field: a version of 2.0 leaves 0, and
  // chapters [1, 2.5] keep only 1.
  bool number_float(number_float_t, const string_t&) override { return Scalar("number"); }
  bool string(string_t& v) override {
    switch (Target()) {
      case Field::StoryId:
        set.story_id = std::move(v);
        break;
      case Field::Id:
        Id() = std::move(v);
        break;
      case Field::Text:
        Text() = std::move(v);
        break;
      case Field::Category:
        Question().category = std::move(v);
        break;
      // A string where another kind belongs is dropped: chapters [1, "2", 3] read as 1 and 3.
      default:
        break;
    }
    return Scalar("string");
  }
  bool binary(binary_t&) override { return Scalar(); }

  bool start_object(std::size_t) override {
    if (frames_.empty()) return Push(Kind::Set);
    const Kind parent = frames_.back().kind;
    // An object counts only as an element of questions or answers; anywhere else, such as under a
    // text key, it is swallowed with all it holds. An empty object still adds a question or answer
    // with default fields.
    if (parent == Kind::Questions) {
      set.questions.emplace_back();
      return Push(Kind::Question);
    }
    if (parent == Kind::Answers) {
      Question().answers.emplace_back();
      return Push(Kind::Answer);
    }
    return Push(Kind::Skip);
  }
  bool key(string_t& k) override {
    // A key comes only inside an open object, so the stack has a frame here. In a Skip frame
    // FieldOf gives None and nothing is reset.
    Frame& top = frames_.back();
    top.field = FieldOf(top.kind, k);
    // The last of a repeated key counts: the field starts again from its default.
    switch (top.field) {
      case Field::StoryId:
        set.story_id.clear();
        break;
      case Field::Version:
        // The reset holds even when the new value is of the wrong kind: version 3 followed by
        // version "x" ends at 0.
        set.version = 0;
        break;
      case Field::Questions:
        set.questions.clear();
        break;
      case Field::Id:
        Id().clear();
        break;
      case Field::Text:
        Text().clear();
        break;
      case Field::Category:
        Question().category.clear();
        break;
      case Field::Chapters:
        Question().chapters.clear();
        break;
      case Field::Answers:
        Question().answers.clear();
        break;
      case Field::IsCorrect:
        Answer().is_correct = false;
        break;
      case Field::None:
        break;
    }
    return true;
  }
  bool end_object() override { return Pop(); }
  bool start_array(std::size_t) override {
    if (frames_.empty()) {
      // Parsing goes on through a Skip frame, so a syntax error further on is still found, and
      // Read reports it before the wrong kind.
      topKind = "array";
      return Push(Kind::Skip);
    }
    if (!InObject()) return Push(Kind::Skip);  // an array in an array
    switch (Target()) {
      case Field::Questions:
        return Push(Kind::Questions);
      case Field::Chapters:
        return Push(Kind::Chapters);
      case Field::Answers:
        return Push(Kind::Answers);
      default:
        return Push(Kind::Skip);
    }
  }
  bool end_array() override { return Pop(); }
  // A syntax error says where; another failure (a number too large for any type) only that
  // the text is not JSON, as the document parser's exception does.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    constexpr int kFirstParseError = 100, kFirstOtherError = 200;
    // nlohmann numbers its syntax errors from 101 and its range errors from 401, so a number
    // overflow, 406, lands in otherError. Returning false ends the parse.
    syntaxError = ex.id >= kFirstParseError && ex.id < kFirstOtherError;
    otherError = !syntaxError;
    errorAt = position;
    return false;
  }

 private:
  struct Frame {
    Kind kind;
    Field field = Field::None;  // of the key being read (objects)
  };

  static Field FieldOf(Kind kind, std::string_view k) {
    switch (kind) {
      case Kind::Set:
        return k == "story_id"    ? Field::StoryId
               : k == "version"   ? Field::Version
               : k == "questions" ? Field::Questions
                                  : Field::None;
      case Kind::Question:
        return k == "id"         ? Field::Id
               : k == "text"     ? Field::Text
               : k == "category" ? Field::Category
               : k == "chapters" ? Field::Chapters
               : k == "answers"  ? Field::Answers
                                 : Field::None;
      case Kind::Answer:
        return k == "id" ? Field::Id : k == "text" ? Field::Text : k == "is_correct" ? Field::IsCorrect : Field::None;
      default:
        return Field::None;
    }
  }

  // The field the next value belongs to; None for an element of an array other than chapters.
  Field Target() const {
    if (frames_.empty()) return Field::None;
    const Frame& top = frames_.back();
    if (top.kind == Kind::Chapters) return Field::Chapters;
    if (top.kind == Kind::Set || top.kind == Kind::Question || top.kind == Kind::Answer) return top.field;
    return Field::None;
  }
  bool InObject() const {
    // Needs a frame on the stack; start_array has dealt with the empty stack before it asks.
    const Kind k = frames_.back().kind;
    return k == Kind::Set || k == Kind::Question || k == Kind::Answer;
  }
  bool InAnswer() const { return !frames_.empty() && frames_.back().kind == Kind::Answer; }
  // Holds only while a question's object is open, as questions then has at least the element added
  // when it opened.
  QuizQuestionDto& Question() { return set.questions.back(); }
  QuizAnswerDto& Answer() { return Question().answers.back(); }
  std::string& Id() { return InAnswer() ? Answer().id : Question().id; }
  std::string& Text() { return InAnswer() ? Answer().text : Question().text; }

  bool Integer(int v) {
    if (frames_.empty()) return Scalar("number");
    // Each whole number is kept in the order read, repeats included.
    if (frames_.back().kind == Kind::Chapters) {
      Question().chapters.push_back(v);
    } else if (Target() == Field::Version) {
      set.version = v;
    }
    return Scalar("number");
  }
  // A scalar at the top: the text is not an object.
  bool Scalar(const char* kind = "null") {
    if (frames_.empty()) topKind = kind;
    return true;
  }
  bool Push(Kind kind) {
    frames_.push_back({kind});
    return true;
  }
  bool Pop() {
    frames_.pop_back();
    return true;
  }

  std::vector<Frame> frames_;
};

}  // namespace

std::optional<QuizSetDto> QuizSetReader::Read(std::string_view text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<QuizSetDto> {
    // The caller's error text is written only on failure; a successful read leaves it as it was.
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.empty()) return fail("empty body");
  Builder builder;
  bool parsed = false;
  try {
    // The parser accepts nothing but white space after the top value, so an object followed by
    // more text is a syntax error.
    parsed = json::sax_parse(text, &builder);
  } catch (const std::exception&) {
    // The exception's own message is held back because nlohmann's messages can contain pieces of
    // the input.
    return fail("not JSON");
  }
  // Asked before parsed, which is false in this case too, because this failure is reported without
  // a position.
  if (builder.otherError) return fail("not JSON");
  if (!parsed || builder.syntaxError)
    return fail("not JSON (syntax error at byte " + std::to_string(builder.errorAt) + " of " +
                std::to_string(text.size()) + ")");
  if (!builder.topKind.empty()) return fail("not a JSON object but " + builder.topKind);
  return std::move(builder.set);
}

}  // namespace qor
