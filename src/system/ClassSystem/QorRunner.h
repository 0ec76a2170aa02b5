#pragma once
// The app's hidden host for routines that must outlive screens: uploads and their offers,
// the quiz sync, the trace batches and the pauses of the chapter's end. One object "QOR Runner",
// kept across scene loads and made on first use. At its first frame it offers what waits on
// the phone ("app-start", after 3 s), and again each time the app comes back into focus
// ("foreground", after 1 s); losing focus does nothing. QorRunnerBoot makes it when the app has
// loaded, so the offer at start exists from the start; a host made by a first routine (a
// test, a host without the boot) makes no offer at start.
#include <functional>
#include <string>

#include "platform/core/Routine.h"
#include "platform/scene/Component.h"

namespace qor {

class QorRunner : public platform::Component {
 public:
  static constexpr const char* ObjectName = "QOR Runner";

  static QorRunner& Instance();
  // Starts a routine on the host; it ends with the host (that is, with the app).
  static platform::RoutineHandle Run(platform::Routine routine);

  // Set by the boot: the first frame offers what waits.
  bool offerAtStart = false;

 protected:
  void Start() override;
  void OnApplicationFocus(bool hasFocus) override;
  void OnDestroy() override;
};

class QorRunnerBoot {
 public:
  // Once the first scene is there: only touches QorRunner.Instance.
  static void Boot();
};

}  // namespace qor
