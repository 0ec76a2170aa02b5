/*
 * Takes the place of the quiz screen and answers on a timer. The presenter calls store what is
 * shown and set the time of the next tap; Update submits one answer to QuizRuntime once that real
 * time has passed. Whether the quiz shows feedback separates two paths: questions with feedback
 * become entries for Summary, while cards without it are answered with their first button and go
 * to the shared dialog list. ListQuiz stands apart and prints the catalogue's questions without
 * running a quiz.
 */
#include "QuizPupil.h"

#include <algorithm>
#include <cstdio>

#include "SimHost.h"
#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/text/Format.h"
#include "system/ClassSystem/QorScore.h"
#include "system/ClassSystem/QorSessionFlow.h"
#include "system/QuizSystem/QuizCatalog.h"
#include "system/QuizSystem/QuizRuntime.h"

namespace qor::sim {

using namespace platform;

namespace {


std::string Letter(StoryChoiceIndicator i) { return StoryChoiceIndicatorName(i); }

std::string Card(const StoryChoiceAnswer& a) { return Letter(a.indicator) + ") " + a.answer; }

// An empty list stands for the last chapter; {3, 4} gives "ch. 3,4".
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
  // Each blank line becomes a slash, so "a\n\nb" turns into "a / b". The search starts over after
  // each replacement and ends because the inserted text has no line break; a single line break
  // stays.
  for (std::size_t at; (at = text.find("\n\n")) != std::string::npos;) text.replace(at, 2, " / ");
  return text;
}

}  // namespace

// ---- the presenter and the pupil -------------------------------------------------------------

QuizPupil& QuizPupil::Install(World& world, int rightAnswers) {
  auto& pupil = world.scene().CreateObject("QuizPupil").AddComponent<QuizPupil>();
  pupil.rightAnswers = rightAnswers;
  QuizRuntime::SetPresenter(&pupil, pupil.AliveToken());
  return pupil;
}

std::optional<std::string> QuizPupil::StartQuizOverlay(const std::vector<StoryChoiceAnswer>& answers,
                                                       const std::string&, const platform::Color&) {
  Shown(answers);
  return std::nullopt;
}

void QuizPupil::ShowQuizQuestion(const std::vector<StoryChoiceAnswer>& answers, const std::string&,
                                 const platform::Color&) {
  Shown(answers);
}

// Shared by the first question and the later ones. The question text comes from the runtime's
// current question, not from the presenter's argument, so the runtime's index must already point
// at the question being shown.
void QuizPupil::Shown(const std::vector<StoryChoiceAnswer>& answers) {
  answers_ = answers;
  onFeedback_ = false;
  const QuizRuntime* quiz = QuizRuntime::Instance();
  if (!quiz) return;
  const QuizQuestion& q = quiz->questions()[static_cast<std::size_t>(quiz->index())];
  onCard_ = !quiz->showsFeedback();
  tapAt_ = world().clock().realtimeSinceStartup + (onCard_ ? CardSeconds : ReadSeconds);
  if (onCard_) {
    cardText_ = q.question;
    return;
  }
  // Only questions with feedback get an entry. Its given answer stays empty until Update taps,
  // which is how Summary recognises a question that was shown but not answered.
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
  // Makes the next tap a press on continue instead of an answer; Shown resets it for the next
  // question.
  onFeedback_ = true;
  tapAt_ = world().clock().realtimeSinceStartup + ContinueSeconds;
}

void QuizPupil::SetQuizCounter(const std::string& text) { counters_.push_back(text); }

std::optional<std::string> QuizPupil::EndQuizOverlay(bool) {
  // A negative time means that no tap is due, so Update stays idle until something new is shown.
  tapAt_ = -1;
  // The boost quiz's end (an abort has no runner any more): its count and result line.
  if (const QuizRuntime* quiz = QuizRuntime::Instance(); quiz && quiz->showsFeedback()) {
    quizDone_ = true;
    quizCorrect_ = quiz->correctCount();
    quizTotal_ = static_cast<int>(quiz->questions().size());
    quizResult_ = QuizRuntime::LastResult();
  }
  return std::nullopt;
}

void QuizPupil::Update() {
  if (tapAt_ < 0 || world().clock().realtimeSinceStartup < tapAt_ || !QuizRuntime::IsActive()) return;
  // Cleared before submitting, so that a tap time set by a presenter call during SubmitAnswer is
  // not overwritten afterwards.
  tapAt_ = -1;
  if (onFeedback_) {
    QuizRuntime::SubmitAnswer(StoryChoiceIndicator::A);  // the continue button
    return;
  }
  if (answers_.empty()) return;
  if (onCard_) {
    // A message or yes/no card: the first button ("OK", "Start", the yes).
    if (cards) {
      std::string buttons;
      for (const auto& a : answers_) buttons += (buttons.empty() ? "" : " / ") + a.answer;
      cards->push_back({world().clock().time, "Card", cardText_ + "\n[" + buttons + "]", answers_.front().answer});
    }
    QuizRuntime::SubmitAnswer(answers_.front().indicator);
    return;
  }
  if (entries_.empty()) return;
  Entry& e = entries_.back();
  const QuizQuestion& q =
      QuizRuntime::Instance()->questions()[static_cast<std::size_t>(QuizRuntime::Instance()->index())];
  // Counts the right answers before the current question, whose entry is the last one and is left
  // out. With rightAnswers at 7, the first seven questions of a quiz are answered right; the
  // eighth finds 7 already counted and is answered wrong.
  const int answeredRight =
      static_cast<int>(std::count_if(entries_.begin(), entries_.end() - 1, [](const Entry& x) { return x.right; }));
  const bool right = answeredRight < rightAnswers;
  // A wrong answer: the card after the correct one.
  const std::size_t correctAt = static_cast<std::size_t>(q.correct);
  // Uses the indicator's numeric value as the position in the answer list, so the answers must be
  // in indicator order. The modulo wraps around: with four answers and the correct one at 3, the
  // wrong tap is (3 + 1) % 4 = 0.
  const std::size_t tapped = right ? correctAt : (correctAt + 1) % answers_.size();
  e.right = answers_[tapped].indicator == q.correct;
  e.given = Card(answers_[tapped]);
  QuizRuntime::SubmitAnswer(answers_[tapped].indicator);
}

// ---- the summary -----------------------------------------------------------------------------

std::vector<std::string> QuizPupil::Summary(int chapter, const QuizOptions& options, bool joined) const {
  std::vector<std::string> lines;
  if (!joined) {
    if (options.given) lines.push_back("Quiz: none -- the pupil is not in a class.");
    return lines;
  }
  if (entries_.empty()) return lines;
  lines.push_back(Format("Quiz after chapter {0} (the pupil answers {1} right):", chapter, options.correct));
  int n = 0;
  for (const auto& e : entries_) {
    ++n;
    lines.push_back(Format("  {0}/{1} {2} ({3}): {4}", n, quizTotal_, e.category, Tags(e.chapters), e.question));
    if (e.given.empty()) continue;  // shown, not answered: the quiz ended before
    lines.push_back("       " + e.given + (e.right ? "  -- right" : "  -- wrong, right: " + e.correct));
    if (!e.feedback.empty()) lines.push_back("       \"" + e.feedback + "\"");
  }
  if (quizDone_)
    lines.push_back(Format("Quiz: {0} of {1} right, factor {2:F2} ({3}).", quizCorrect_, quizTotal_,
                           QorScore::QuizFactor(quizCorrect_, quizTotal_), quizResult_));
  else
    lines.push_back("Quiz: it did not end.");
  return lines;
}

// ---- --list-quiz -----------------------------------------------------------------------------

int ListQuiz(SimHost& host, int story, int chapter) {
  auto& w = host.world();
  std::vector<std::string> counts;
  // Has to be subscribed before the questions are drawn, since the catalogue logs its counts
  // during that call. Only lines that begin with the quiz prefix are kept.
  auto sub = w.log().Subscribe([&](const void*, const LogMessage& m) {
    if (m.text.rfind("[QOR] Quiz: ", 0) == 0) counts.push_back(m.text);
  });
  // The story number is 1-based on the command line and 0-based from here on; the chapter is
  // passed on unchanged.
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
  // Drawing no question counts as failure, so the exit code alone tells whether the chapter has a
  // quiz.
  return questions.empty() ? 1 : 0;
}

}  // namespace qor::sim
