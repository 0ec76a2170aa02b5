/*
 * Maps each feedback kind to a fixed text name.
 */
#include "system/ChallengeSystem/Feedback/FeedbackKind.h"

namespace qor {

const char* FeedbackKindName(FeedbackKind kind) {
  switch (kind) {
    case FeedbackKind::Positive: return "Positive";
    case FeedbackKind::TooSlow: return "TooSlow";
    case FeedbackKind::TooFast: return "TooFast";
    case FeedbackKind::OffPace: return "OffPace";
  }
  // Reached only by a value outside the enumerators, which reads as OffPace.
  return "OffPace";
}

}  // namespace qor
