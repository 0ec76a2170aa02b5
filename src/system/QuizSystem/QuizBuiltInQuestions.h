#pragma once
// The question sets built into the app, one per story, for when no downloaded set is cached
// or it is too short: history for pupils aged 10 to 14, in Danish. Story questions ask about
// what the chapter just heard tells; context questions about the background of the story's
// events; timeline questions place the story in the wider history of the period.
//
// The sets are authored content ("Quiz/1807" and "Quiz/1943", record kind "QuizSet"), read
// through the asset store once per app run. Each question has four answers, the correct one
// first (`correct` is A); the catalogue shuffles them when it draws. A set that cannot be read
// is logged once and gives no questions.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "system/QuizSystem/QuizQuestion.h"

namespace qor {

// One authored set as it is read from its content file.
struct QuizContentSet {
  static constexpr std::string_view AssetKind = "QuizSet";
  std::string name;   // asset name
  std::string story;  // the story's wire id
  std::vector<QuizQuestion> questions;
};

void from_json(const nlohmann::json& j, QuizContentSet& out);

class QuizBuiltInQuestions {
 public:
  static constexpr const char* Story1807Path = "Quiz/1807";
  static constexpr const char* Story1943Path = "Quiz/1943";

  // Story index 0 ("qor-1807", 3 chapters) and 1 ("qor-1943", 2 chapters); a fresh copy each call.
  static std::vector<QuizQuestion> Story1807();
  static std::vector<QuizQuestion> Story1943();

 private:
  struct Loaded {
    bool looked = false;
    std::vector<QuizQuestion> questions;
  };
  struct State {
    Loaded story1807;
    Loaded story1943;
  };
  static const std::vector<QuizQuestion>& Get(Loaded& loaded, const char* path);
};

}  // namespace qor
