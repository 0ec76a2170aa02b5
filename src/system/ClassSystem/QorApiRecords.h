#pragma once
// The records of the class competition server's three requests: the wire records (field names
// are the JSON keys; QorApiJson reads and writes them) and the result records that callers of
// IQorApi get in their completion callback.
//
// A result says ok or not, with a Danish message for the pupil on failure (the quiz set's
// messages are English and only reach the log). SessionResult.retryable tells the queue to
// keep the package and try again later; a failure that is not retryable makes it drop the
// package.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

// ---- Join ------------------------------------------------------------------------------------

struct JoinRequest {
  std::string code;      // trimmed, lower case
  std::string username;  // trimmed

  bool operator==(const JoinRequest&) const = default;
};

struct ClassInfo {
  std::string name;
  std::string school;

  bool operator==(const ClassInfo&) const = default;
};

struct EventInfo {
  std::string name;
  std::string ends_at;  // UTC time text; read, not used

  bool operator==(const EventInfo&) const = default;
};

struct ClassJoinResponse {
  int participant_id = 0;
  std::string participant_token;  // a credential: never logged
  std::string accepted_username;
  std::optional<ClassInfo> classInfo;  // key "class"; the join counts only when present
  std::optional<EventInfo> event;

  bool operator==(const ClassJoinResponse&) const = default;
};

// ---- Quiz set --------------------------------------------------------------------------------

struct QuizAnswerDto {
  std::string id;
  std::string text;
  bool is_correct = false;

  bool operator==(const QuizAnswerDto&) const = default;
};

struct QuizQuestionDto {
  std::string id;
  std::string text;
  std::string category;       // "story", "context" or "timeline"; empty when not given
  std::vector<int> chapters;  // empty: only after the story's last chapter
  std::vector<QuizAnswerDto> answers;

  bool operator==(const QuizQuestionDto&) const = default;
};

struct QuizSetDto {
  std::string story_id;
  int version = 0;
  std::vector<QuizQuestionDto> questions;

  bool operator==(const QuizSetDto&) const = default;
};

// ---- Session post ----------------------------------------------------------------------------

struct SessionResponse {
  std::string session_id;
  bool accepted = false;
  int points = 0;
  std::string message;  // shown to the pupil after a successful send

  bool operator==(const SessionResponse&) const = default;
};

// ---- Results ---------------------------------------------------------------------------------

struct JoinResult {
  bool ok = false;
  std::string message;
  ClassJoinResponse data;

  static JoinResult Ok(ClassJoinResponse data) { return {true, {}, std::move(data)}; }
  static JoinResult Fail(std::string message) { return {false, std::move(message), {}}; }
};

struct QuizSetResult {
  bool ok = false;
  bool notModified = false;  // the cached set is current; no data
  std::string message;
  QuizSetDto data;

  static QuizSetResult Ok(QuizSetDto data) { return {true, false, {}, std::move(data)}; }
  static QuizSetResult Current() { return {true, true, {}, {}}; }
  static QuizSetResult Fail(std::string message) { return {false, false, std::move(message), {}}; }
};

struct SessionResult {
  bool ok = false;
  bool retryable = false;
  std::string message;
  SessionResponse data;
  bool signedOut = false;  // the server no longer knows the token (401): keep the package for the next join

  static SessionResult Ok(SessionResponse data) { return {true, false, {}, std::move(data), false}; }
  static SessionResult Fail(std::string message, bool retryable) {
    return {false, retryable, std::move(message), {}, false};
  }
  static SessionResult SignedOut(std::string message) { return {false, false, std::move(message), {}, true}; }
};

}  // namespace qor
