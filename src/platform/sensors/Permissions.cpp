/*
 * Keeps the granted names and at most one open request. No timer runs: the open request is settled
 * when IsGranted is next called, so an answer takes effect only at a check.
 */
#include "platform/sensors/Permissions.h"

namespace qor::platform {

void Permissions::Settle() {
  if (!hasPending_ || answer == Answer::Never) return;
  // With a delay of 2, a request made at 10 is settled by a check at 12 or later.
  if (now_ && now_() - pendingSince_ < answerDelayS) return;
  if (answer == Answer::Grant) granted_.insert(pending_);
  hasPending_ = false;
}

bool Permissions::IsGranted(const std::string& name) {
  std::lock_guard lock(mutex_);
  Settle();
  return granted_.count(name) > 0;
}

void Permissions::Request(const std::string& name) {
  std::lock_guard lock(mutex_);
  ++requests_;
  if (granted_.count(name)) return;
  // A new request replaces an open one and restarts the delay.
  pending_ = name;
  pendingSince_ = now_ ? now_() : 0;
  hasPending_ = true;
}

void Permissions::Grant(const std::string& name) {
  std::lock_guard lock(mutex_);
  granted_.insert(name);
}

void Permissions::Revoke(const std::string& name) {
  std::lock_guard lock(mutex_);
  granted_.erase(name);
}

}  // namespace qor::platform
