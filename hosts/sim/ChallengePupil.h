#pragma once
// How the virtual pupil answers a speed challenge, and what the simulator reports about each
// challenge: its kind, the judged speed against the target, the outcome and the lines spoken.
//
// The pupil reacts a few seconds after a challenge starts, as a pupil does who has heard the
// instruction: obeying changes the pace by the given share in the direction asked (none for
// keep pace), ignoring keeps it, overdoing changes it twice as much (and speeds up in a
// keep-pace challenge). After the challenge the pupil returns to the scripted pace.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "system/ContentCreation/ChallengeType.h"
#include "system/EventSystem/StoryEvents.h"

namespace qor::platform {
class Walker;
}
namespace qor {
class RuntimeChallenge;
}

namespace qor::sim {

enum class ChallengeReaction { Ignore, Obey, Overdo };

struct ChallengeReactionOptions {
  ChallengeReaction reaction = ChallengeReaction::Ignore;
  double share = 0.3;         // pace change when obeying
  double afterSeconds = 3;    // reaction time after the challenge starts
};

// "ignore", "obey", "overdo"; false for anything else.
bool ParseChallengeReaction(const std::string& text, ChallengeReaction& out);
const char* ChallengeReactionName(ChallengeReaction r);

class ChallengePupil : public platform::Component {
 public:
  struct Entry {
    ChallengeType kind = ChallengeType::KeepPace;
    std::string cue;             // media name
    double startTime = 0, endTime = 0;
    float cruisingMps = 0;
    float judgedMps = 0;         // mean challenge speed over the judged time
    float lowMps = 0, highMps = 0;  // keep-pace band; speed-up/slow-down: limit in low, goal in high
    float coveredM = 0, targetM = 0;
    float inBandShare = 0;
    bool won = false;
    bool finished = false;       // the challenge reported its end (not when the pupil left during it)
    double paceFactor = 1;       // what the pupil did
    std::vector<std::string> lines;  // "label: file"
    bool choice = false;             // a choice challenge: the pace the pupil chose decides
    std::string chosenPace;          // its evaluation so far: "FAST" or "SLOW"
    std::size_t samples = 0;
  };

  platform::Walker* walker = nullptr;  // the virtual pupil; may be null
  ChallengeReactionOptions options;

  const std::vector<Entry>& entries() const { return entries_; }

  // Pace factor of a reaction to a challenge of `type`.
  static double PaceFactor(ChallengeReaction reaction, ChallengeType type, double share);
  // The summary lines, indented as the chapter summary.
  std::vector<std::string> Summary() const;

 protected:
  void Awake() override;
  void Update() override;

 private:
  void OnStarted(const ChallengeStartedEventArgs& started);
  // Brings the entry up to now: end time, judged speed, and the running challenge's band or
  // limits and distances.
  void Snapshot(Entry& e) const;
  void Finish(bool won);

  std::vector<Entry> entries_;
  bool active_ = false;
  bool reacted_ = false;
  double judgedSince_ = -1;
  double speedSum_ = 0, speedTime_ = 0;
  std::weak_ptr<void> challengeAlive_;
  RuntimeChallenge* challenge_ = nullptr;
};

}  // namespace qor::sim
