#pragma once
// The phone's runtime permissions: checked, requested through the system dialog, answered by
// the pupil. The stand-in answers according to `answer`, `answerDelayS` seconds after the
// request on the clock given to it (at once without a clock).
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace qor::platform {

class Permissions {
 public:
  enum class Answer { Grant, Refuse, Never };

  Answer answer = Answer::Grant;
  double answerDelayS = 0;

  void SetClock(std::function<double()> now) { now_ = std::move(now); }

  bool IsGranted(const std::string& name);
  // Shows the dialog; the answer arrives later (see above).
  void Request(const std::string& name);
  void Grant(const std::string& name);
  void Revoke(const std::string& name);
  int requestCount() const { return requests_; }

 private:
  void Settle();
  std::function<double()> now_;
  std::mutex mutex_;  // the sensor thread may ask too
  std::set<std::string> granted_;
  std::string pending_;
  double pendingSince_ = 0;
  bool hasPending_ = false;
  int requests_ = 0;
};

}  // namespace qor::platform
