#pragma once
// What happens while a chapter plays, as typed events: a step started (with its media and
// why it was chosen), a challenge started and ended, a feedback line was spoken, the pause
// state changed (with its reason), the automatic pause noticed the pupil stop or move, a
// story choice was asked and answered, the chapter ended. Screens, the run record, the trace
// and the hosts listen here instead of reading log lines or searching the scene.
//
// Listeners get sinks; only the systems where the facts arise can raise them. The signals
// live in the world, so they exist before and after any one controller.
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "system/ContentCreation/ChallengeType.h"
#include "system/ContentCreation/NewMedia.h"
#include "system/ContentCreation/StoryChoiceAnswer.h"
#include "system/EventSystem/PauseState.h"

namespace qor {

class RuntimeChallenge;

// How a step runs: a part player, a challenge or a story choice.
enum class StepRun { Part, Challenge, StoryChoice };
// Why the step's media was the one played.
enum class StepChoice {
  OnlyMedia,            // the cue has one media
  ByChallengeOutcome,   // alternatives, picked by the last challenge's outcome
  ByStoryChoiceAnswer,  // alternatives, picked by the last story-choice answer
  ByStoredChoice,       // alternatives, picked by the answer stored for this cue (or the first)
};

struct StepStartedEventArgs {
  int storyId = 0;
  int chapterId = 0;
  int cueID = 0;
  NewMedia media;  // the media that runs
  StepRun run = StepRun::Part;
  StepChoice choice = StepChoice::OnlyMedia;
  int alternatives = 1;  // media of the cue
};

struct ChallengeStartedEventArgs {
  NewMedia media;
  ChallengeType type = ChallengeType::KeepPace;
  float cruisingSpeedMps = 0;  // the speed the challenge is judged against
  float durationS = 0;
  float introDelayS = 0;
  // The running challenge; valid while its object lives (watch its AliveToken). Null for a
  // challenge kind this build cannot run.
  RuntimeChallenge* challenge = nullptr;
};

struct ChallengeEndedEventArgs {
  std::string challengeType;  // as reported by the challenge ("SpeedUp", ...)
  bool won = false;
};

struct FeedbackSpokenEventArgs {
  std::string label;  // "positive", "TooSlow", "negative opener", ...
  std::string path;   // audio path of the line
  float lengthS = 0;
};

enum class PauseReason { ByHand, Autopause, ChapterEnd, Stop };

struct PauseChangedEventArgs {
  PauseState state = PauseState::Paused;
  PauseReason reason = PauseReason::ByHand;
};

enum class AutopauseMoment {
  StoodStill,       // the story pauses
  MovesAgain,       // the resume sound plays; the story follows after the voice lead
  ResumeCancelledStillAgain,  // still again before the story resumed: the waiting resume is dropped
  ResumeCancelledByHand,      // paused by hand (or focus loss, or the chapter end) before it resumed
};

struct AutopauseEventArgs {
  AutopauseMoment moment = AutopauseMoment::StoodStill;
};

// A story choice's question was handed to the interface (the choice prompt shows).
struct StoryChoiceAskedEventArgs {
  int cueID = 0;
  std::string question;
  std::vector<StoryChoiceAnswer> answers;
};

// A story choice was answered; `timedOut` when the countdown ran out and took the default.
struct StoryChoiceAnsweredEventArgs {
  int cueID = 0;
  StoryChoiceIndicator answer = StoryChoiceIndicator::A;
  bool timedOut = false;
};

struct ChapterEndedEventArgs {
  int storyId = 0;
  int chapterId = 0;
};

class StoryEvents {
 public:
  template <class Args>
  using Sink = platform::EventSink<Args>;

  static Sink<StepStartedEventArgs> StepStarted() { return Sink<StepStartedEventArgs>(S().stepStarted); }
  static Sink<ChallengeStartedEventArgs> ChallengeStarted() {
    return Sink<ChallengeStartedEventArgs>(S().challengeStarted);
  }
  static Sink<ChallengeEndedEventArgs> ChallengeEnded() { return Sink<ChallengeEndedEventArgs>(S().challengeEnded); }
  static Sink<FeedbackSpokenEventArgs> FeedbackSpoken() { return Sink<FeedbackSpokenEventArgs>(S().feedbackSpoken); }
  static Sink<PauseChangedEventArgs> PauseChanged() { return Sink<PauseChangedEventArgs>(S().pauseChanged); }
  static Sink<AutopauseEventArgs> Autopause() { return Sink<AutopauseEventArgs>(S().autopause); }
  static Sink<StoryChoiceAskedEventArgs> StoryChoiceAsked() {
    return Sink<StoryChoiceAskedEventArgs>(S().storyChoiceAsked);
  }
  static Sink<StoryChoiceAnsweredEventArgs> StoryChoiceAnswered() {
    return Sink<StoryChoiceAnsweredEventArgs>(S().storyChoiceAnswered);
  }
  static Sink<ChapterEndedEventArgs> ChapterEnded() { return Sink<ChapterEndedEventArgs>(S().chapterEnded); }

 private:
  friend class EventController;
  friend class ChallengeInitializer;
  friend class FeedbackSpeaker;
  friend class AutopauseSystem;
  friend class StoryChoiceInitializer;

  struct Signals {
    platform::Event<StepStartedEventArgs> stepStarted;
    platform::Event<ChallengeStartedEventArgs> challengeStarted;
    platform::Event<ChallengeEndedEventArgs> challengeEnded;
    platform::Event<FeedbackSpokenEventArgs> feedbackSpoken;
    platform::Event<PauseChangedEventArgs> pauseChanged;
    platform::Event<AutopauseEventArgs> autopause;
    platform::Event<StoryChoiceAskedEventArgs> storyChoiceAsked;
    platform::Event<StoryChoiceAnsweredEventArgs> storyChoiceAnswered;
    platform::Event<ChapterEndedEventArgs> chapterEnded;
  };
  static Signals& S();
};

}  // namespace qor
