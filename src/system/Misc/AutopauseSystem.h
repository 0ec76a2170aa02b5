#pragma once
// Pauses the story when the pupil stands still and resumes it when they move again, judged
// from the accelerometer energy of the last second. Also holds the manual-pause mark.
//
// It exists from chapter start to the end of playmode. Without one, SetEnabled and
// SetManuallyPaused do nothing (the first such call in a world logs an error) and both flags
// read false, quietly: that is the normal state outside a chapter. Readers outside the app
// frame ask PauseQuery, which reads the same two fields.
#include <memory>

#include "platform/core/RingQueue.h"
#include "platform/core/Routine.h"
#include "platform/scene/Component.h"
#include "platform/services/Accelerometer.h"

namespace qor {

class EditorSpeedObject;

class AutopauseSystem : public platform::Component {
 public:
  static constexpr float kPauseEnergy = 0.25f;
  static constexpr float kResumeEnergy = 0.8f;
  static constexpr float kPauseWindowS = 1.0f;
  static constexpr float kResumeWindowS = 1.0f;
  static constexpr float kResumeVoiceLeadS = 1.2f;
  static constexpr float kRefractoryS = 0.6f;
  static constexpr float kLogIntervalS = 1.0f;
  // Energy of a moving phone under the simulated speed.
  static constexpr float kSimulatedMovingEnergy = 1.6f;

  platform::RingQueue<float> energySamples;
  platform::RingQueue<double> energyTimes;
  float refractoryTimer = 0;
  float logTimer = 0;
  bool enabled = false;
  bool paused = false;
  bool manuallyPaused = false;
  EditorSpeedObject* editorSpeedObject = nullptr;
  platform::RoutineHandle pendingEnable;
  platform::RoutineHandle pendingResume;

  // The instance, or nullptr outside a chapter.
  static AutopauseSystem* Instance();
  // After `delay` seconds of game time (at the earliest next frame) decisions are switched
  // on or off; a newer call cancels a pending one.
  static void SetEnabled(bool value, float delay);
  // Setting it also cancels a story resume still waiting for the voice lead.
  static void SetManuallyPaused(bool value);
  static bool IsPaused();
  static bool IsManuallyPaused();
  static bool IsGameplayPaused();

  // |x² + y² + z² − 1| of an acceleration in g: 0 for a phone at rest.
  static float EnergyOf(const platform::Vector3& a);

  // Mean of the samples within `window` seconds of now; 0 without samples.
  float AvgEnergy(float window) const;
  // Samples exist and the oldest is at least 0.9 × `window` old.
  bool HasWindow(float window) const;

  void Pause();
  void Resume();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void SampleEnergy();
  platform::Routine DelayedEnable(bool value, float delay);
  platform::Routine ResumeAfterVoice();
  // Drops a story resume still waiting for the voice lead; true when one was waiting.
  bool CancelPendingResume();

  std::weak_ptr<void> speedObjectAlive_;
  platform::Accelerometer* accelerometer_ = nullptr;
};

}  // namespace qor
