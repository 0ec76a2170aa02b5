#pragma once
// The speed estimator: five ways of turning steps into a speed, one of them selected as
// Current. Step sources on Android: the operating system's step counter and step detector
// (fed by the Android detector) and the estimator's own steps, found every frame in the
// accelerometer magnitude.
//
// A single static unit: its state lives in the current world (World::Static), so the
// selections made on the debug overlay last for the app run and tests never share state.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/RingQueue.h"

namespace qor {

class SpeedModes {
 public:
  static constexpr int Count = 5;
  static constexpr float StopAfterS = 1.5f;
  static constexpr float MinPeakG = 0.12f;
  static constexpr float MinStepGapS = 0.25f;
  static constexpr float AndroidStrideM = 0.71f;
  static constexpr std::size_t MaxStepTimes = 400;
  static constexpr float OsStepsKeepS = 120.0f;
  static constexpr float HybridDetectorRecentS = 3.0f;


  struct State {
    State();
    bool IsAndroid = true;
    std::array<std::string, Count + 1> Names, KeyNames, KeyUnits;
    std::array<std::vector<float>, Count + 1> KeySteps;
    std::array<int, Count + 1> keyIndex{};
    std::array<float, 4> BaselineSteps{10, 15, 20, 30};
    int baselineIndex = 1;
    int active = 4;

    std::array<float, Count + 1> Speed{};
    float Cadence = 0;
    float Stride = 0;
    int OwnSteps = 0;
    int AndroidCounterTotal = 0;
    int AndroidDetectorTotal = 0;
    platform::RingQueue<float> stepTimes{MaxStepTimes};  // own step times, oldest first, the latest MaxStepTimes
    platform::RingQueue<float> counterTimes{256}, detectorTimes{256};
    float slow = 1, fast = 0;
    float peakAvg = 0.5f;
    float peakMax = 0, peakTime = 0;
    bool inPeak = false;
    float lastStepTime = -10;
    float lastTickTime = -1;
  };

  // Every frame, `now` = real seconds since app start.
  static void Tick(float now);
  static void Reset();
  static void AndroidCounterSteps(int n, float now);
  static void AndroidDetectorSteps(int n, float now);

  static float Current();
  static int Active();
  static bool HasKey(int mode);
  static float Key(int mode);
  static void Select(int mode);
  static void TurnKey(int mode, int direction);
  static float BaselineWindowS();
  static void TurnBaseline(int direction);
  static bool Paused();
  static std::string LogLine(int appleSteps, float currentPaceMps);

  static float Cadence();
  static float Stride();
  static int OwnSteps();
  static int AndroidCounterTotal();
  static int AndroidDetectorTotal();
  static float SpeedOf(int mode);
  static bool IsAndroid();
  static const std::string& Name(int mode);

  // The estimator's pieces, exposed for the overlay and for checks.
  static void Feed(float g, float dt, float t);
  static void FindSteps(float now);
  static float CadenceOver(int n, float now);
  static float CadenceStride(float c);
  static void AddSteps(platform::RingQueue<float>& list, int n, float now);
  static float WindowSpeedCurve(const platform::RingQueue<float>& list, float window, float now);
  static void TickAndroid(float now);

  static State& state();

 private:
  static void Feed(State& s, float g, float dt, float t);
  static float CadenceOver(const State& s, int n, float now);
  static float Key(const State& s, int mode);
};

}  // namespace qor
