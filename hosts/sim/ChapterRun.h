#pragma once
// Chapter playback in the simulator: the virtual pupil walks through one chapter of a story
// from its resume cue to its end (or until the time limit), and a short summary of what the
// pupil heard follows the log.
#include <string>

#include "ChallengePupil.h"
#include "ChoicePupil.h"
#include "ClassRun.h"
#include "QuizPupil.h"
#include "Replay.h"
#include "SimHost.h"

namespace qor::sim {

struct ChapterOptions {
  int story = 0;            // 1-based, as the pupil sees it
  int chapter = 0;          // 1-based
  double maxSeconds = 0;    // simulated seconds before the pupil leaves the chapter; 0: 4 h
  bool realtime = false;    // real speed through the sound device
  std::string wav;          // write the mix to this WAV file
  ChallengeReactionOptions reaction;  // how the pupil answers speed challenges
  ClassOptions classOptions;          // the server, the network and the class to join
  QuizOptions quiz;                   // how a pupil in a class answers the boost quiz
  ChoiceOptions choice;               // the card the pupil presses at a story choice
};

int RunChapter(SimHost& host, const PhoneOptions& phone, const ChapterOptions& options);

}  // namespace qor::sim
