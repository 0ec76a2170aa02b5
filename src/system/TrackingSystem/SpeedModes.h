#pragma once
// The speed estimator: five ways of turning steps into a speed, one of them selected as
// Current. Step sources on Android: the operating system's step counter and step detector
// (fed by the Android detector) and the estimator's own steps, found every frame in the
// accelerometer magnitude. Elsewhere (an iPhone): the own steps and the pedometer's distance
// packets, which arrive late and irregularly; from them the estimator learns the pupil's
// stride and a stride-versus-cadence line, and falls back on the packets' own distance rate
// when the own steps are lost.
//
// Packets that cannot be true (out of order, no time since the previous one, negative or not
// a number, faster than MaxPacketMps) are refused with a log line and change nothing.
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
  // The packet path.
  static constexpr float StrideWindowS = 30.0f;
  static constexpr float CurveWindowS = 60.0f;
  static constexpr float AppleLagS = 7.0f;
  static constexpr float OwnStepsLostS = 4.0f;
  static constexpr float PacketKeepS = 90.0f;
  static constexpr float MinPacketM = 0.05f;
  static constexpr float AppleLevelWindowS = 8.0f;
  static constexpr float RecentPacketS = 15.0f;
  // Faster than any pupil runs: a packet implying more is a glitch of the pedometer.
  static constexpr float MaxPacketMps = 12.0f;

  // One distance packet over [T0, T1] with the own steps counted in it.
  struct Packet {
    float T0 = 0, T1 = 0;
    float D = 0;  // metres
    int Steps = 0;
  };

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

    // The packet path (platforms other than Android).
    platform::RingQueue<Packet> packets{128}, packetsCad{128}, packetsHK{128};
    float lastPacketTime = -1, lastKeptTime = -1, lastCadKeptTime = -1, lastHKKeptTime = -1;
    float lastHKPacketTime = -1;  // time of the last indoor-run packet taken
    int stepsAtLastKept = 0, stepsAtLastCadKept = 0, stepsAtLastHKKept = 0, stepsAtLastPacket = 0;
    float CurveA = 0, CurveB = 0;  // stride = CurveA + CurveB × cadence
    float StrideHK = 0;
    float AppleLevel = 0;  // packet distance rate over about 8 s, m/s
    float base3 = 0;       // packet distance rate over the mode-3 window, m/s
    float LastPacketGapS = 0;
    bool LastBridged = false;
    bool LastRefused = false;  // the last packet was refused as impossible
  };

  // Every frame, `now` = real seconds since app start.
  static void Tick(float now);
  static void Reset();
  static void AndroidCounterSteps(int n, float now);
  static void AndroidDetectorSteps(int n, float now);
  // The packet path. AppleReference: the first packet time stamp after a start or resume.
  static void AppleReference(float now);
  // One pedometer packet (metres since the previous one); false for an empty packet that
  // waits for its metres, and for a refused one.
  static bool ApplePacket(float metres, float now);
  static void IndoorRunPacket(float metres, float now);
  // Own steps with a <= time < b.
  static int StepsBetween(float a, float b);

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
  static float LastPacketGapS();
  static bool LastBridged();
  static bool LastRefused();
  static float CurveA();
  static float CurveB();
  static float StrideHK();
  static float AppleLevel();

  // The estimator's pieces, exposed for the overlay and for checks.
  static void Feed(float g, float dt, float t);
  static void FindSteps(float now);
  static float CadenceOver(int n, float now);
  static float CadenceStride(float c);
  static void AddSteps(platform::RingQueue<float>& list, int n, float now);
  static float WindowSpeedCurve(const platform::RingQueue<float>& list, float window, float now);
  static void TickAndroid(float now);
  static void TickPackets(float now);
  static void FitCurve(float now);
  static float CurveStride(float c);
  static float AppleWindow(const platform::RingQueue<Packet>& list, float window, float hold);
  // The packets' distance rate over `window` seconds of packetsCad, and their cadence.
  static float HealthyLevel(float window, float hold, float& cadence);

  static State& state();

 private:
  static void Feed(State& s, float g, float dt, float t);
  static float CadenceOver(const State& s, int n, float now);
  static float Key(const State& s, int mode);
  static void UseTables(State& s);
  static bool Refused(const char* kind, float metres, float now, float previous, bool sameTime);
  static void DropOld(platform::RingQueue<Packet>& list, float now);
};

}  // namespace qor
