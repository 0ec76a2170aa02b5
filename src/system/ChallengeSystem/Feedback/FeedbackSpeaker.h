#pragma once
// Speaks a challenge's praise and corrections on the feedback source: the challenge's own
// lines first, else the shared library; never the line just spoken when another can be
// drawn; never a line that would not end before the challenge does.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/Random.h"
#include "system/ChallengeSystem/Feedback/FeedbackKind.h"
#include "system/ContentCreation/ChallengeData.h"

namespace qor {

class FeedbackSpeaker {
 public:
  static constexpr float EndMargin = 0.5f;  // s a line must end before the challenge
  static constexpr int MaxDraws = 8;

  // A line index in [0, n), drawn uniformly.
  using Draw = std::function<int(int n)>;

  // Seeds its random generator from the clock.
  explicit FeedbackSpeaker(ChallengeData data);
  FeedbackSpeaker(ChallengeData data, std::uint64_t seed);
  // Draws its lines from `draw` instead of its own random generator.
  FeedbackSpeaker(ChallengeData data, Draw draw);

  // True when a line started playing. `remainingSeconds` is the time left in the challenge.
  bool Praise(float remainingSeconds);
  bool Correct(FeedbackKind kind, float remainingSeconds);

  bool Speak(const std::vector<std::string>* pool, float remainingSeconds, std::string_view label);
  const std::string& Pick(const std::vector<std::string>& pool);

  const std::optional<std::string>& lastPath() const { return lastPath_; }
  bool positiveOpenerSpoken() const { return positiveOpenerSpoken_; }
  bool negativeOpenerSpoken() const { return negativeOpenerSpoken_; }

 private:
  enum class Outcome { Played, Busy, NotPlayed };
  Outcome SpeakLine(const std::vector<std::string>* pool, float remainingSeconds, std::string_view label);
  // The opener once per challenge: whether a line started when the opener decides the call
  // (played or busy), nothing when the caller goes on to its lines.
  std::optional<bool> TryOpener(const std::string& opener, bool& spoken, float remainingSeconds,
                                std::string_view label);
  const std::vector<std::string>* OwnOrLibrary(FeedbackKind kind);
  int DrawIndex(int n) { return draw_ ? draw_(n) : random_.Range(0, n); }

  ChallengeData data_;
  platform::Random random_;
  Draw draw_;
  std::optional<std::string> lastPath_;
  bool positiveOpenerSpoken_ = false;
  bool negativeOpenerSpoken_ = false;
  std::vector<std::string> praisePool_;  // library praise for this challenge's type, built once
};

}  // namespace qor
