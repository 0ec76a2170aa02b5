/*
 * Acts out a pupil's reaction to speed challenges and records how each one went for the
 * simulator's report. Story events drive it: a start opens an entry, the frame updates change the
 * walker's pace once and average the speed, and the end closes the entry and restores the pace.
 * While active_ is set, the last entry is the running challenge, and the handlers rely on that.
 * The challenge itself is not owned and is read only while its alive token holds.
 */
#include "ChallengePupil.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/World.h"
#include "platform/sensors/Walker.h"
#include "platform/text/Format.h"
#include "system/ChallengeSystem/RuntimeChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/ChoiceChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/DistanceChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/KeepPaceChallenge.h"
#include "system/EventSystem/EventSystem.h"
#include "system/EventSystem/StoryEvents.h"

namespace qor::sim {

using platform::Format;

namespace {

// From m/s to km/h: 1.5 m/s prints as 5.4.
constexpr float Kmh = 3.6f;

const char* KindText(ChallengeType t) {
  switch (t) {
    case ChallengeType::SlowDown: return "slow-down";
    case ChallengeType::KeepPace: return "keep-pace";
    case ChallengeType::SpeedUp: return "speed-up";
  }
  return "?";
}

}  // namespace

// Compares with the names ChallengeReactionName gives, so the spelling lives in one place. A new
// reaction must also join this list, and `out` stays untouched when nothing matches.
bool ParseChallengeReaction(const std::string& text, ChallengeReaction& out) {
  for (auto r : {ChallengeReaction::Ignore, ChallengeReaction::Obey, ChallengeReaction::Overdo})
    if (text == ChallengeReactionName(r)) {
      out = r;
      return true;
    }
  return false;
}

const char* ChallengeReactionName(ChallengeReaction r) {
  switch (r) {
    case ChallengeReaction::Ignore: return "ignore";
    case ChallengeReaction::Obey: return "obey";
    case ChallengeReaction::Overdo: return "overdo";
  }
  return "ignore";
}

// With a share of 0.3, obeying gives 1.3 for speed-up and 0.7 for slow-down, and overdoing gives
// 1.6 and 0.4. Slow-down stops at 0: a share of 0.6 overdone would be 1 - 1.2, and a negative pace
// makes no sense.
double ChallengePupil::PaceFactor(ChallengeReaction reaction, ChallengeType type, double share) {
  if (reaction == ChallengeReaction::Ignore) return 1;
  const double change = reaction == ChallengeReaction::Overdo ? 2 * share : share;
  switch (type) {
    case ChallengeType::SpeedUp: return 1 + change;
    case ChallengeType::SlowDown: return std::max(0.0, 1 - change);
    case ChallengeType::KeepPace: return reaction == ChallengeReaction::Overdo ? 1 + change : 1;
  }
  return 1;
}

void ChallengePupil::Awake() {
  subscriptions().Add(StoryEvents::ChallengeStarted().Subscribe(
      [this](const void*, const ChallengeStartedEventArgs& e) { OnStarted(e); }));
  subscriptions().Add(StoryEvents::FeedbackSpoken().Subscribe([this](const void*, const FeedbackSpokenEventArgs& e) {
    // Feedback outside a challenge is dropped. The test also protects back(), since there may be
    // no entry yet.
    if (!active_) return;
    const auto slash = e.path.rfind('/');
    entries_.back().lines.push_back(e.label + ": " + (slash == std::string::npos ? e.path : e.path.substr(slash + 1)));
  }));
  subscriptions().Add(StoryEvents::ChallengeEnded().Subscribe([this](const void*, const ChallengeEndedEventArgs& e) {
    if (active_) Finish(e.won);
  }));
}

// If another challenge starts before the last one reported its end, the old entry simply stays
// unfinished and later events go to the new one.
void ChallengePupil::OnStarted(const ChallengeStartedEventArgs& started) {
  Entry e;
  e.kind = started.type;
  e.cue = started.media.name;
  e.startTime = world().clock().time;
  e.cruisingMps = started.cruisingSpeedMps;
  e.choice = started.media.challengeData.choiceChallenge;
  entries_.push_back(e);
  active_ = true;
  reacted_ = false;
  // The speed during the introduction doesn't count: a start at 100 s with a delay of 4 s is
  // judged from 104 s.
  judgedSince_ = e.startTime + started.introDelayS;
  speedSum_ = speedTime_ = 0;
  challenge_ = started.challenge;
  // Lets Snapshot notice that the challenge has been destroyed; without a challenge the token is
  // empty and counts as expired.
  challengeAlive_ = challenge_ ? challenge_->AliveToken() : std::weak_ptr<void>{};
}

void ChallengePupil::Update() {
  if (!active_) return;
  auto& e = entries_.back();
  const double now = world().clock().time;
  // Happens once per challenge. The factor is recorded even without a walker, so the summary still
  // shows the intended reaction.
  if (!reacted_ && now - e.startTime >= options.afterSeconds) {
    reacted_ = true;
    e.paceFactor = PaceFactor(options.reaction, e.kind, options.share);
    if (walker) walker->SetPaceScale(e.paceFactor);
  }
  if (judgedSince_ >= 0 && now >= judgedSince_) {
    // Weighted by frame time, so uneven frames don't skew the mean: 1 s at 2 m/s and 3 s at 1 m/s
    // give 5 / 4 = 1.25 m/s.
    const double dt = world().clock().deltaTime;
    speedSum_ += EventSystem::GetCurrentSpeed() * dt;
    speedTime_ += dt;
  }
  // Kept up to date, so that a challenge the pupil leaves shows how far it got.
  Snapshot(e);
}

void ChallengePupil::Snapshot(Entry& e) const {
  e.endTime = world().clock().time;
  e.judgedMps = speedTime_ > 0 ? static_cast<float>(speedSum_ / speedTime_) : 0;
  // From here on the raw pointer is used, so it must still be alive. If the challenge is gone, the
  // entry keeps the values of the last frame that could read it.
  if (!challenge_ || challengeAlive_.expired()) return;
  if (auto* k = dynamic_cast<KeepPaceChallenge*>(challenge_)) {
    e.lowMps = k->speedGoalMin;
    e.highMps = k->speedGoalMax;
    // The threshold avoids dividing by zero or by a sliver of time before scoring has begun.
    e.inBandShare = k->scoredTime > 0.01f ? k->inBandTime / k->scoredTime : 0;
  } else if (auto* c = dynamic_cast<ChoiceChallenge*>(challenge_)) {
    e.chosenPace = ChoiceChallenge::OutcomeName(c->OverallEvaluation());
    e.samples = c->speedSamples.size();
    // Rebuilt from the challenge's own list at each snapshot, as appending would repeat the lines
    // each frame. This also replaces what the feedback subscription had added.
    e.lines.clear();
    for (const auto& path : c->linesPlayed()) e.lines.push_back("line: " + path.substr(path.find_last_of('/') + 1));
  } else if (auto* d = dynamic_cast<DistanceChallenge*>(challenge_)) {
    e.lowMps = d->limitSpeed;
    e.highMps = d->speedGoal;
    e.coveredM = d->distanceCovered;
    e.targetM = d->TargetDistance();
  }
}

void ChallengePupil::Finish(bool won) {
  auto& e = entries_.back();
  e.won = won;
  e.finished = true;
  // Must run before challenge_ is cleared below, because it reads the final figures from it.
  Snapshot(e);
  if (walker) walker->SetPaceScale(1);
  active_ = false;
  challenge_ = nullptr;
}

std::vector<std::string> ChallengePupil::Summary() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) {
    const std::string outcome = !e.finished ? "not finished, the pupil left during it" : e.won ? "WIN" : "LOSE";
    std::string judged;
    if (e.choice) {
      // An empty evaluation, when no snapshot could read the challenge, is reported as SLOW.
      judged = Format("judged {0:F1} km/t, chose {1} over {2} samples ({3} wanted)", e.judgedMps * Kmh,
                      e.chosenPace.empty() ? std::string("SLOW") : e.chosenPace, e.samples,
                      std::string(e.kind == ChallengeType::SpeedUp ? "FAST" : e.kind == ChallengeType::SlowDown ? "SLOW" : "KEEP"));
    } else {
      switch (e.kind) {
        case ChallengeType::KeepPace:
          judged = Format("judged {0:F1} km/t against the band {1:F1}-{2:F1} km/t, {3:P0} of the time in it (40 % needed)",
                          e.judgedMps * Kmh, e.lowMps * Kmh, e.highMps * Kmh, e.inBandShare);
          break;
        case ChallengeType::SpeedUp:
          judged = Format("judged {0:F1} km/t against at least {1:F1} km/t (goal {2:F1}), {3:F0} m of {4:F0} m",
                          e.judgedMps * Kmh, e.lowMps * Kmh, e.highMps * Kmh, e.coveredM, e.targetM);
          break;
        case ChallengeType::SlowDown:
          judged = Format("judged {0:F1} km/t against at most {1:F1} km/t (goal {2:F1}), {3:F0} m of at most {4:F0} m",
                          e.judgedMps * Kmh, e.lowMps * Kmh, e.highMps * Kmh, e.coveredM, e.targetM);
          break;
      }
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "  [%8.2f] ", e.startTime);
    out.push_back(stamp + Format("{0} {1}, cruising {2:F1} km/t: {3} → {4}", e.cue,
                                 std::string(e.choice ? "choice of pace" : KindText(e.kind)),
                                 e.cruisingMps * Kmh, judged, outcome));
    // Comparing with 1 exactly works because PaceFactor returns a plain 1 when the pace is left
    // alone.
    std::string pupil = e.paceFactor == 1 ? "kept the pace" : Format("pace × {0:F2}", e.paceFactor);
    std::string lines;
    for (const auto& l : e.lines) lines += (lines.empty() ? "" : ", ") + l;
    out.push_back("               pupil: " + pupil + "; lines: " + (lines.empty() ? "none" : lines));
  }
  return out;
}

}  // namespace qor::sim
