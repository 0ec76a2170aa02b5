#pragma once
// Watches a chapter being played for the simulator's summary: which parts the pupil heard,
// which branches were taken, when the story paused and resumed. Also keeps the simulated
// detector's speed on the virtual pupil's pace when the simulated speed is in use.
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "system/EventSystem/StoryEvents.h"

namespace qor::platform {
class Walker;
}

namespace qor::sim {

class ChapterObserver : public platform::Component {
 public:
  struct Line {
    double time = 0;
    std::string text;
  };

  platform::Walker* walker = nullptr;  // the virtual pupil; may be null

  const std::vector<Line>& heard() const { return heard_; }
  const std::vector<Line>& pauses() const { return pauses_; }
  int partsHeard() const { return parts_; }
  int branches() const { return branches_; }
  int autoPauses() const { return autoPauses_; }
  double pausedSeconds() const { return pausedSeconds_; }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void OnStepStarted(const StepStartedEventArgs& e);
  void OnPauseChanged(const PauseChangedEventArgs& e);
  static const char* ChoiceText(StepChoice choice);

  std::vector<Line> heard_, pauses_;
  bool debugSpeed_ = false;
  int parts_ = 0, branches_ = 0, autoPauses_ = 0;
  double pausedSince_ = -1, pausedSeconds_ = 0, autoPausedAt_ = -1, soundAt_ = -1;
};

}  // namespace qor::sim
