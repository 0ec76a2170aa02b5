/*
 * Links a concrete detector to its listeners through two events, one carrying new records and one
 * asking for a merge without any; empty callbacks are not added.
 */
#include "system/TrackingSystem/MotionDetector.h"

namespace qor {

void MotionDetector::Instantiate(MotionHandler motionCallback, UpdateHandler updateCallback) {
  if (motionCallback) motionEvent.Add(std::move(motionCallback));
  if (updateCallback) updateEvent.Add(std::move(updateCallback));
  // Comes last so that records sent during creation already reach the callbacks.
  CreateDetector();
}

void MotionDetector::SendData(const MotionData& data) {
  if (!motionEvent.HasSubscribers()) return;
  motionEvent.Raise(this, MotionEventArgs(data, this));
}

void MotionDetector::ResendData() {
  if (!updateEvent.HasSubscribers()) return;
  updateEvent.Raise(this, platform::EmptyEventArgs{});
}

}  // namespace qor
