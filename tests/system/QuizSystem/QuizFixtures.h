#pragma once
// Shared pieces of the quiz tests: downloaded sets made to measure, a content root holding a
// built-in set of the test's own, and a presenter that records every call of the runtime.
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/AssetStore.h"
#include "support/TestWorld.h"
#include "system/ClassSystem/QorApiRecords.h"
#include "system/QuizSystem/IQuizPresenter.h"
#include "system/QuizSystem/QuizQuestion.h"

namespace qor::test {

// A usable server question: four answers, the one at `correct` right.
inline QuizQuestionDto Dto(const std::string& id, const std::string& category, std::vector<int> chapters,
                           int correct = 0) {
  QuizQuestionDto q;
  q.id = id;
  q.text = "Spørgsmål " + id;
  q.category = category;
  q.chapters = std::move(chapters);
  for (int i = 0; i < 4; ++i)
    q.answers.push_back({id + "-" + std::to_string(i), "Svar " + id + "/" + std::to_string(i), i == correct});
  return q;
}

// `count` usable questions of one category and chapter tags, ids prefix0, prefix1, ...
inline std::vector<QuizQuestionDto> Dtos(const std::string& prefix, int count, const std::string& category,
                                         std::vector<int> chapters) {
  std::vector<QuizQuestionDto> out;
  for (int i = 0; i < count; ++i) out.push_back(Dto(prefix + std::to_string(i), category, chapters, i % 4));
  return out;
}

inline QuizSetDto Set(const std::string& storyId, int version, std::vector<QuizQuestionDto> questions) {
  return QuizSetDto{storyId, version, std::move(questions)};
}

// A content root with built-in sets written by the test, installed as the world's asset store.
struct BuiltInRoot {
  explicit BuiltInRoot(TestWorld& w) : root(w.dataDir / "content") {
    std::filesystem::create_directories(root / "Quiz");
    w->services().Set<platform::AssetStore>(
        std::make_unique<platform::AssetStore>(std::vector<std::filesystem::path>{root}, &w->log()));
  }
  // Writes Quiz/<name>.json with `count` story questions after each chapter in `chapters`.
  void Write(const std::string& name, const std::vector<QuizQuestion>& questions) const {
    nlohmann::json set = {{"kind", "QuizSet"}, {"story", "qor-" + name}, {"questions", nlohmann::json::array()}};
    for (const auto& q : questions) {
      nlohmann::json answers = nlohmann::json::array();
      for (const auto& a : q.answers) answers.push_back(a.answer);
      set["questions"].push_back(
          {{"category", q.category}, {"chapters", q.chapters}, {"question", q.question}, {"answers", answers}});
    }
    std::ofstream(root / "Quiz" / (name + ".json")) << set.dump();
  }
  std::filesystem::path root;
};

inline std::vector<QuizQuestion> Questions(const std::string& prefix, int count, const std::string& category,
                                           std::vector<int> chapters) {
  std::vector<QuizQuestion> out;
  for (int i = 0; i < count; ++i) {
    const std::string id = prefix + std::to_string(i);
    out.push_back(QuizQuestion(category, "Spørgsmål " + id, StoryChoiceIndicator::A,
                               {"Rigtigt " + id, "Forkert 1 " + id, "Forkert 2 " + id, "Forkert 3 " + id})
                      .After(chapters));
  }
  return out;
}

// Every call of the runtime, in order, as text: "start <question>", "question <question>",
// "feedback <line>", "counter <text>", "end hold" / "end".
class RecordingPresenter : public IQuizPresenter {
 public:
  std::optional<std::string> StartQuizOverlay(const std::vector<StoryChoiceAnswer>& a, const std::string& question,
                                              const platform::Color&) override {
    calls.push_back("start " + question);
    answers = a;
    return failStart;
  }
  void ShowQuizQuestion(const std::vector<StoryChoiceAnswer>& a, const std::string& question,
                        const platform::Color&) override {
    calls.push_back("question " + question);
    answers = a;
  }
  void ShowQuizFeedback(const std::string& line, const platform::Color&) override {
    calls.push_back("feedback " + line);
    feedback.push_back(line);
  }
  void SetQuizCounter(const std::string& text) override {
    calls.push_back("counter " + text);
    counters.push_back(text);
  }
  std::optional<std::string> EndQuizOverlay(bool holdForNext) override {
    calls.push_back(holdForNext ? "end hold" : "end");
    return failEnd;
  }

  std::vector<std::string> calls;
  std::vector<std::string> counters;
  std::vector<std::string> feedback;
  std::vector<StoryChoiceAnswer> answers;  // of the card shown last
  std::optional<std::string> failStart;
  std::optional<std::string> failEnd;
};

}  // namespace qor::test
