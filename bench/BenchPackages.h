#pragma once
// The result package the queue and upload benchmarks store and send: a whole chapter with four
// challenges and a quiz, the size of a real one.
#include <string>

#include "system/ClassSystem/SessionPackage.h"

namespace qor::bench {

inline SessionPackage ChapterPackage(const std::string& id, const std::string& startedAt = "2026-05-04T08:15:02Z",
                                     const std::string& endedAt = "2026-05-04T08:41:47Z") {
  SessionPackage p;
  p.session = {id, startedAt, endedAt, "qor-1807", true, "medium", "final", 2};
  p.activity = {1234.6f, 1688, 1402, 2};
  p.challenges = {{"SpeedUp", true}, {"KeepPace", false}, {"SlowDown", true}, {"Choice", true}};
  p.quiz = {7, 10};
  p.score = {2391.5f, 1.35f, 3229};
  p.client = {"1.0", "Android 14", "wifi"};
  return p;
}

}  // namespace qor::bench
