/*
 * Turns a request for praise or correction into at most one started clip. Praise and Correct first
 * offer the challenge's opener, then choose a pool, and both routes end in SpeakLine, which checks
 * for a free source, a loadable clip and enough time left. Its three-way outcome matters to the
 * opener, which stays pending while another line plays but is given up when it cannot be played.
 * The last path is shared by praise and corrections, so a repeat is avoided across both.
 */
#include "system/ChallengeSystem/Feedback/FeedbackSpeaker.h"

#include <utility>

#include "platform/core/BitCast.h"
#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ChallengeSystem/Feedback/FeedbackLibrary.h"
#include "system/EventSystem/StoryEvents.h"

namespace qor {

namespace {

// Mixes the bits of the real time with the frame count; the multiplication spreads a small count
// over the upper bits before the XOR.
std::uint64_t ClockSeed() {
  const auto& clock = platform::World::Current().clock();
  return platform::BitCast<std::uint64_t>(clock.realtimeSinceStartup) ^
         (static_cast<std::uint64_t>(clock.frameCount) * 0x9E3779B97F4A7C15ull);
}

std::string FileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FeedbackSpeaker::FeedbackSpeaker(ChallengeData data) : FeedbackSpeaker(std::move(data), ClockSeed()) {}

FeedbackSpeaker::FeedbackSpeaker(ChallengeData data, std::uint64_t seed)
    : data_(std::move(data)), random_(seed) {}

// `random_` stays unused as long as `draw` holds a function; an empty one makes DrawIndex fall
// back to it.
FeedbackSpeaker::FeedbackSpeaker(ChallengeData data, Draw draw) : data_(std::move(data)), draw_(std::move(draw)) {}

// The pool must not be empty. The result refers into `pool`, so it lives no longer than that
// vector does.
const std::string& FeedbackSpeaker::Pick(const std::vector<std::string>& pool) {
  if (pool.size() == 1) return pool.front();
  const int n = static_cast<int>(pool.size());
  int i = DrawIndex(n);
  // At most MaxDraws draws in total, so a pool of identical paths still ends. A repeat remains
  // possible: with two different lines and uniform draws the chance is (1/2)^8, or 1 in 256.
  for (int draw = 1; draw < MaxDraws && lastPath_ && pool[i] == *lastPath_; ++draw) i = DrawIndex(n);
  return pool[i];
}

FeedbackSpeaker::Outcome FeedbackSpeaker::SpeakLine(const std::vector<std::string>* pool, float remainingSeconds,
                                                    std::string_view label) {
  auto& log = platform::World::Current().log();
  if (!pool || pool->empty()) {
    log.Info("[Feedback] " + std::string(label) + ": no line available");
    return Outcome::NotPlayed;
  }
  // Checked before Pick, so a busy source uses up no random draw.
  if (AudioSystem::IsFeedbackPlaying()) {
    log.Info("[Feedback] " + std::string(label) + ": skipped, a line is still playing");
    return Outcome::Busy;
  }
  const std::string path = Pick(*pool);
  auto clip = AudioSystem::LoadClip(path);
  if (!clip) {
    log.Warning("[Feedback] clip not found: " + path);
    return Outcome::NotPlayed;
  }
  const float length = static_cast<float>(clip->length());
  // A 2.0 s line needs at least 2.5 s left. When the picked line is too long, no shorter one is
  // tried in this call.
  if (remainingSeconds < length + EndMargin) {
    log.Info(platform::Format("[Feedback] {0}: skipped, {1:F1}s line does not fit in the {2:F1}s left",
                              std::string(label), length, remainingSeconds));
    return Outcome::NotPlayed;
  }
  AudioSystem::PlayFeedback(clip);
  // Set after playback has been requested, so a line that was skipped or not found does not count
  // as the last one.
  lastPath_ = path;
  log.Info(platform::Format("[Feedback] {0}: {1} ({2:F1}s)", std::string(label), FileName(path), length));
  StoryEvents::S().feedbackSpoken.Raise(this, FeedbackSpokenEventArgs{std::string(label), path, length});
  return Outcome::Played;
}

bool FeedbackSpeaker::Speak(const std::vector<std::string>* pool, float remainingSeconds, std::string_view label) {
  return SpeakLine(pool, remainingSeconds, label) == Outcome::Played;
}

std::optional<bool> FeedbackSpeaker::TryOpener(const std::string& opener, bool& spoken, float remainingSeconds,
                                               std::string_view label) {
  // An empty opener leaves `spoken` untouched and sends the caller straight to its pool.
  if (spoken || opener.empty()) return std::nullopt;
  const std::vector<std::string> pool{opener};
  switch (SpeakLine(&pool, remainingSeconds, label)) {
    case Outcome::Played:
      spoken = true;
      return true;
    case Outcome::Busy:
      return false;  // tried again next time
    case Outcome::NotPlayed:
      spoken = true;  // given up for this challenge
      return std::nullopt;
  }
  return std::nullopt;
}

bool FeedbackSpeaker::Praise(float remainingSeconds) {
  if (auto opened = TryOpener(data_.positiveOpener, positiveOpenerSpoken_, remainingSeconds, "positive opener"))
    return *opened;
  const std::vector<std::string>* pool = nullptr;
  if (!data_.positiveFeedback.empty()) {
    pool = &data_.positiveFeedback;
  } else if (const FeedbackLibrary* lib = FeedbackLibrary::Get()) {
    // PraiseFor returns a new vector, so it is kept in a member that outlives this block and the
    // pointer taken below stays valid.
    if (praisePool_.empty()) praisePool_ = lib->PraiseFor(data_.type);
    pool = &praisePool_;
  }
  return Speak(pool, remainingSeconds, "positive");
}

const std::vector<std::string>* FeedbackSpeaker::OwnOrLibrary(FeedbackKind kind) {
  // The challenge's own corrections are one list for every kind; a single entry there hides the
  // library completely.
  if (!data_.negativeFeedback.empty()) return &data_.negativeFeedback;
  const FeedbackLibrary* lib = FeedbackLibrary::Get();
  if (!lib) return nullptr;
  const auto& list = lib->Pool(kind);
  if (list.empty() && (kind == FeedbackKind::TooSlow || kind == FeedbackKind::TooFast)) return &lib->offPace;
  return &list;
}

bool FeedbackSpeaker::Correct(FeedbackKind kind, float remainingSeconds) {
  if (auto opened = TryOpener(data_.negativeOpener, negativeOpenerSpoken_, remainingSeconds, "negative opener"))
    return *opened;
  return Speak(OwnOrLibrary(kind), remainingSeconds, FeedbackKindName(kind));
}

}  // namespace qor
