/*
 * Turns a posted package into the run record to store and, when it breaks a rule, the reason for
 * refusing it. Judge works on its own copy: it first corrects the quiz, difficulty and score, and
 * only then runs ServerRule and QorRun::Validate, so the checks see the server's points. The
 * record is filled in for a refused package too, so callers must look at rejection before they
 * store it. CleanName is separate and prepares names for joining.
 */
#include "Scoring.h"

#include <algorithm>

#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorScore.h"
#include "system/ClassSystem/SessionPackageJson.h"

namespace qor::server {

namespace {

bool IdCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The server's own rules, checked before the app's.
std::optional<std::string> ServerRule(const SessionPackage& p) {
  const auto& id = p.session.id;
  if (id.empty()) return std::nullopt;  // the app's first rule words it
  if (id.size() > Scoring::kMaxSessionIdLength || !std::ranges::all_of(id, IdCharacter))
    return std::string("Pakkens session-id er ikke gyldigt.");
  if (p.session.status != SessionBlock::Final && p.session.status != SessionBlock::InProgress)
    return std::string("Pakkens status er ukendt.");
  if (p.session.story_id.size() > Scoring::kMaxStoryIdLength) return std::string("Pakkens historie er ukendt.");
  const auto& a = p.activity;
  // Written as !(x >= 0) because NaN fails every comparison: distance_m < 0 would let it through.
  if (!(a.distance_m >= 0) || a.steps < 0 || a.duration_s < 0 || a.stops < 0 || p.session.chapter < 0)
    return std::string("Pakkens måledata er ikke gyldige.");
  return std::nullopt;
}

}  // namespace

// Dropped control characters do not count towards the limit, but outer spaces do, since they are
// trimmed last.
std::string Scoring::CleanName(std::string_view raw) {
  std::string kept;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < raw.size() && characters < kMaxNameCharacters;) {
    // Unsigned is needed where char is signed: bytes from 0x80 up would be negative and be dropped
    // as control characters. In "Zoë" the ë starts with 0xC3, so its two bytes count as one
    // character.
    const auto c = static_cast<unsigned char>(raw[i]);
    // The length of the UTF-8 sequence this byte starts (a stray byte counts as one).
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    len = std::min(len, raw.size() - i);
    if (!(c < 0x20 || c == 0x7F)) {
      kept.append(raw.substr(i, len));
      ++characters;
    }
    i += len;
  }
  const auto b = kept.find_first_not_of(' ');
  if (b == std::string::npos) return "Elev";
  // "  Ida " has b = 2 and its last letter at 4, so 3 characters are kept.
  return kept.substr(b, kept.find_last_not_of(' ') - b + 1);
}

int Scoring::DifficultyIndex(const std::string& name) {
  if (name == "hard") return 2;
  if (name == "medium") return 1;
  return 0;
}

ScoredPackage Scoring::Judge(SessionPackage p, std::int64_t receivedMs) {
  ScoredPackage out;
  // As the app records a quiz: a total of at least 0, correct answers within it.
  p.quiz.total = std::clamp(p.quiz.total, 0, kMaxQuizQuestions);
  // The total must be clamped first, as it is the upper bound here: 11 correct of 12 becomes 10 of
  // 10.
  p.quiz.correct = std::clamp(p.quiz.correct, 0, p.quiz.total);
  const int won = static_cast<int>(std::ranges::count(p.challenges, true, &ChallengeBlock::passed));
  const int difficulty = DifficultyIndex(p.session.difficulty);
  p.session.difficulty = QorScore::DifficultyName(difficulty);
  p.score = QorScore::Calculate(p.session.chapter_completed, std::max(0.0f, p.activity.distance_m), won, difficulty,
                                p.quiz.correct, p.quiz.total);
  out.rejection = ServerRule(p);
  if (!out.rejection) out.rejection = QorRun::Validate(p);

  RunRecord& r = out.run;
  r.sessionId = p.session.id;
  r.final = p.session.status == SessionBlock::Final;
  r.storyId = p.session.story_id;
  r.chapter = p.session.chapter;
  r.completed = p.session.chapter_completed;
  r.difficulty = p.session.difficulty;
  r.startedAt = p.session.started_at;
  r.endedAt = p.session.ended_at;
  r.distanceM = p.activity.distance_m;
  r.durationS = p.activity.duration_s;
  r.steps = p.activity.steps;
  r.challengesWon = won;
  r.challenges = static_cast<int>(p.challenges.size());
  r.quizCorrect = p.quiz.correct;
  r.quizTotal = p.quiz.total;
  r.points = p.score.points;
  r.receivedMs = receivedMs;
  // Written from the corrected copy, so the stored JSON agrees with the record's points and quiz
  // figures.
  r.packageJson = SessionPackageJson::Write(p);
  return out;
}

}  // namespace qor::server
