#pragma once
// The result package of one run: what is queued on the phone and posted to the class
// competition server. Plain records whose field names are the JSON keys, in the order they
// are written (SessionPackageJson). A new package already holds an empty instance of every
// block and an empty challenge list; no block is ever absent.
#include <string>
#include <vector>

namespace qor {

struct SessionBlock {
  std::string id;          // the run's session id
  std::string started_at;  // UTC, "yyyy-MM-ddTHH:mm:ssZ"
  std::string ended_at;    // when the package was built, same form
  std::string story_id;    // story wire name
  bool chapter_completed = false;
  std::string difficulty;  // "easy", "medium", "hard"
  std::string status;      // SessionBlock::Final or SessionBlock::InProgress
  int chapter = 0;         // 1-based, 0 when unknown

  static constexpr const char* Final = "final";
  static constexpr const char* InProgress = "in_progress";
};

struct ActivityBlock {
  float distance_m = 0;  // one decimal, ties to even
  int steps = 0;
  int duration_s = 0;    // counted (unpaused) seconds
  int stops = 0;
};

struct ChallengeBlock {
  std::string type;  // "SpeedUp", "SlowDown", "KeepPace", "Choice", or "Challenge"
  bool passed = false;

  bool operator==(const ChallengeBlock&) const = default;
};

struct QuizBlock {
  int correct = 0;
  int total = 0;
};

struct ScoreBlock {
  float base_points = 0;
  float quiz_factor = 0;
  int points = 0;
};

struct ClientBlock {
  std::string app_version;
  std::string platform;  // the operating system's description, "unknown" when it gives none
  std::string network;   // "mobil", "wifi", "ingen" or "?"
};

struct SessionPackage {
  SessionBlock session;
  ActivityBlock activity;
  std::vector<ChallengeBlock> challenges;
  QuizBlock quiz;
  ScoreBlock score;
  ClientBlock client;
};

}  // namespace qor
