#include "QuizPupil.h"

#include <algorithm>
#include <cstdio>

#include "SimHost.h"
#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/text/Format.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorScore.h"
#include "system/ClassSystem/QorSessionFlow.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/QuizSystem/QuizCatalog.h"
#include "system/QuizSystem/QuizRuntime.h"

namespace qor::sim {

using namespace platform;

namespace {

constexpr float kFrameS = 1.0f / SimHost::kFps;
constexpr double kLongestQuizS = 600;


std::string Letter(StoryChoiceIndicator i) { return StoryChoiceIndicatorName(i); }

std::string Card(const StoryChoiceAnswer& a) { return Letter(a.indicator) + ") " + a.answer; }

std::string Tags(const std::vector<int>& chapters) {
  if (chapters.empty()) return "last chapter";
  std::string out = "ch. ";
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(chapters[i]);
  }
  return out;
}

// A feedback card on one line.
std::string OneLine(std::string text) {
  for (std::size_t at; (at = text.find("\n\n")) != std::string::npos;) text.replace(at, 2, " / ");
  return text;
}

platform::Color StoryColor(int storyIndex) {
  const auto& stories = ContentLoaderSystem::StoryList();
  return storyIndex >= 0 && storyIndex < static_cast<int>(stories.size())
             ? stories[static_cast<std::size_t>(storyIndex)].storyColor
             : platform::Color{};
}

}  // namespace

// ---- the presenter and the pupil -------------------------------------------------------------

std::optional<std::string> QuizPupil::StartQuizOverlay(const std::vector<StoryChoiceAnswer>& answers,
                                                       const std::string&, const platform::Color&) {
  Shown(answers);
  return std::nullopt;
}

void QuizPupil::ShowQuizQuestion(const std::vector<StoryChoiceAnswer>& answers, const std::string&,
                                 const platform::Color&) {
  Shown(answers);
}

void QuizPupil::Shown(const std::vector<StoryChoiceAnswer>& answers) {
  answers_ = answers;
  onFeedback_ = false;
  tapAt_ = world().clock().realtimeSinceStartup + ReadSeconds;
  const QuizRuntime* quiz = QuizRuntime::Instance();
  if (!quiz) return;
  const QuizQuestion& q = quiz->questions()[static_cast<std::size_t>(quiz->index())];
  Entry e;
  e.time = world().clock().realtimeSinceStartup;
  e.question = q.question;
  e.category = q.category.empty() ? "-" : q.category;
  e.chapters = q.chapters;
  for (const auto& a : answers)
    if (a.indicator == q.correct) e.correct = Card(a);
  entries_.push_back(std::move(e));
}

void QuizPupil::ShowQuizFeedback(const std::string& line, const platform::Color&) {
  if (!entries_.empty()) entries_.back().feedback = OneLine(line);
  onFeedback_ = true;
  tapAt_ = world().clock().realtimeSinceStartup + ContinueSeconds;
}

void QuizPupil::SetQuizCounter(const std::string& text) { counters_.push_back(text); }

std::optional<std::string> QuizPupil::EndQuizOverlay(bool) {
  tapAt_ = -1;
  return std::nullopt;
}

void QuizPupil::Update() {
  if (tapAt_ < 0 || world().clock().realtimeSinceStartup < tapAt_ || !QuizRuntime::IsActive()) return;
  tapAt_ = -1;
  if (onFeedback_) {
    QuizRuntime::SubmitAnswer(StoryChoiceIndicator::A);  // the continue button
    return;
  }
  if (entries_.empty() || answers_.empty()) return;
  Entry& e = entries_.back();
  const QuizQuestion& q =
      QuizRuntime::Instance()->questions()[static_cast<std::size_t>(QuizRuntime::Instance()->index())];
  const int answeredRight =
      static_cast<int>(std::count_if(entries_.begin(), entries_.end() - 1, [](const Entry& x) { return x.right; }));
  const bool right = answeredRight < rightAnswers;
  // A wrong answer: the card after the correct one.
  const std::size_t correctAt = static_cast<std::size_t>(q.correct);
  const std::size_t tapped = right ? correctAt : (correctAt + 1) % answers_.size();
  e.right = answers_[tapped].indicator == q.correct;
  e.given = Card(answers_[tapped]);
  QuizRuntime::SubmitAnswer(answers_[tapped].indicator);
}

// ---- the chapter end -------------------------------------------------------------------------

std::vector<std::string> RunBoostQuiz(SimHost& host, int storyIndex, int chapter, const QuizOptions& options) {
  std::vector<std::string> lines;
  if (!ClassSession::IsJoined()) {
    if (options.given) lines.push_back("Quiz: none -- the pupil is not in a class.");
    return lines;
  }
  auto& w = host.world();
  const auto questions = QuizCatalog::ForStory(QorSessionFlow::StoryId(storyIndex), storyIndex, chapter);
  if (questions.empty()) {
    w.log().Warning("[QOR] No questions available -- skipping the quiz.");
    QorRun::SetQuiz(0, QuizCatalog::QuizLength);
    lines.push_back("Quiz: no questions available; the run records 0 of 10.");
    return lines;
  }
  auto& pupil = w.scene().CreateObject("QuizPupil").AddComponent<QuizPupil>();
  pupil.rightAnswers = options.correct;
  QuizRuntime::SetPresenter(&pupil, pupil.AliveToken());
  bool done = false;
  int correct = 0, total = 0;
  QuizRuntime::StartQuiz(questions, StoryColor(storyIndex), QorSessionFlow::StoryLabel(storyIndex), [&](int c, int t) {
    done = true;
    correct = c;
    total = t;
  });
  const double start = w.clock().realtimeSinceStartup;
  while (!done && QuizRuntime::IsActive() && w.clock().realtimeSinceStartup - start < kLongestQuizS) w.Frame(kFrameS);
  if (!done) {
    QuizRuntime::Abort();
    lines.push_back("Quiz: it did not end.");
    return lines;
  }
  QorRun::SetQuiz(correct, total);

  lines.push_back(Format("Quiz after chapter {0} (the pupil answers {1} right):", chapter, options.correct));
  int n = 0;
  for (const auto& e : pupil.entries()) {
    ++n;
    lines.push_back(Format("  {0}/{1} {2} ({3}): {4}", n, total, e.category, Tags(e.chapters), e.question));
    lines.push_back("       " + e.given + (e.right ? "  -- right" : "  -- wrong, right: " + e.correct));
    if (!e.feedback.empty()) lines.push_back("       \"" + e.feedback + "\"");
  }
  lines.push_back(Format("Quiz: {0} of {1} right, factor {2:F2} ({3}).", correct, total,
                         QorScore::QuizFactor(correct, total), QuizRuntime::LastResult()));
  w.scene().Destroy(&pupil.gameObject());
  return lines;
}

// ---- --list-quiz -----------------------------------------------------------------------------

int ListQuiz(SimHost& host, int story, int chapter) {
  auto& w = host.world();
  std::vector<std::string> counts;
  auto sub = w.log().Subscribe([&](const void*, const LogMessage& m) {
    if (m.text.rfind("[QOR] Quiz: ", 0) == 0) counts.push_back(m.text);
  });
  const int storyIndex = story - 1;
  const auto questions = QuizCatalog::ForStory(QorSessionFlow::StoryId(storyIndex), storyIndex, chapter);
  sub.Reset();
  std::printf("Quiz after chapter %d of story %d (%s):\n", chapter, story, QorSessionFlow::StoryId(storyIndex).c_str());
  for (const auto& line : counts) std::printf("  %s\n", line.c_str());
  int n = 0;
  for (const auto& q : questions) {
    std::printf("%2d. [%s, %s] %s\n", ++n, q.category.c_str(), Tags(q.chapters).c_str(), q.question.c_str());
    for (const auto& a : q.answers)
      std::printf("      %s%s\n", Card(a).c_str(), a.indicator == q.correct ? "  (right)" : "");
  }
  return questions.empty() ? 1 : 0;
}

}  // namespace qor::sim
