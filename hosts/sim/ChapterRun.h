#pragma once
// Chapter playback in the simulator: the virtual pupil walks through one chapter of a story
// from its resume cue to its end (or until the time limit), and a short summary of what the
// pupil heard follows the log. The chapter ends as in the app: the chapter-finished prompt,
// the session flow's cards (the boost quiz for a pupil in a class, the summary, the submit and
// the server's answer), answered by the virtual pupil, then chapter select. Leaving early
// presses back in playmode and confirms the prompt. The pupil may choose the difficulty on the
// options screen first, and the app may lose focus for a while (the phone's lock screen).
#include <string>

#include "ChallengePupil.h"
#include "ChoicePupil.h"
#include "ClassRun.h"
#include "QuizPupil.h"
#include "Replay.h"
#include "SimHost.h"

namespace qor::sim {

// The app out of focus from `at` seconds after the chapter's start, for `seconds`.
struct FocusLoss {
  double at = -1;  // < 0: never
  double seconds = 0;
};

struct ChapterOptions {
  int story = 0;            // 1-based, as the pupil sees it
  int chapter = 0;          // 1-based
  double maxSeconds = 0;    // simulated seconds before the pupil leaves the chapter; 0: 4 h
  double leaveAt = 0;       // seconds into the chapter when the pupil presses back and confirms; 0: never
  int difficulty = -1;      // the level the pupil picks on the options screen first; < 0: as stored
  FocusLoss focusLoss;
  bool realtime = false;    // real speed through the sound device
  std::string wav;          // write the mix to this WAV file
  ChallengeReactionOptions reaction;  // how the pupil answers speed challenges
  ClassOptions classOptions;          // the server, the network and the class to join
  QuizOptions quiz;                   // how a pupil in a class answers the boost quiz
  ChoiceOptions choice;               // the card the pupil presses at a story choice
};

// Takes the app out of focus and back at the given times of a chapter that started at
// `chapterStart` (game seconds); ticked before each frame.
class FocusSwitch {
 public:
  FocusSwitch(const FocusLoss& loss, double chapterStart);
  void Tick(platform::World& w);
  // No focus loss, or it is over and the offer on return has had its time.
  bool Over(platform::World& w) const;
  // "Focus: out at 30.0 s, back at 50.0 s." once it happened; empty before.
  std::string Summary() const;

 private:
  FocusLoss loss_;
  double start_;
  bool out_ = false, done_ = false;
  double outAt_ = -1, backAt_ = -1;  // seconds into the chapter
};

int RunChapter(SimHost& host, const PhoneOptions& phone, const ChapterOptions& options);

}  // namespace qor::sim
