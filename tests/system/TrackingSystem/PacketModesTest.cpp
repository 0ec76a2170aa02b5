// The speed estimator on an iPhone: distance packets, stride learning, the stride line and
// the five packet modes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/TestWorld.h"
#include "system/TrackingSystem/SpeedModes.h"

using qor::SpeedModes;
using qor::test::TestWorld;
using Kind = qor::platform::PlatformKind;

namespace {

class PacketModesTest : public ::testing::Test {
 protected:
  PacketModesTest() : w(Kind::IPhone) { SpeedModes::Reset(); }

  SpeedModes::State& S() { return SpeedModes::state(); }
  void AddStep(float t) {
    S().stepTimes.push_back(t);
    S().OwnSteps += 1;
    S().lastStepTime = t;
  }
  // Own steps at `rate` per second up to (not including) t.
  void WalkTo(float t) {
    for (; nextStep < t - 1e-4f; nextStep += 1 / rate) AddStep(nextStep);
  }
  // A walk at `rate` steps/s with `stride` m: own steps throughout, a pedometer packet every
  // `every` s from the reference at `from` to `to`; the estimator ticks every 0.1 s.
  void Walk(float from, float to, float stride, float every = 2) {
    WalkTo(from);
    SpeedModes::AppleReference(from);
    for (float t = from + 0.1f; t <= to + 1e-4f; t += 0.1f) {
      WalkTo(t);
      if (std::fmod(t - from + 1e-3f, every) < 0.1f - 1e-3f) SpeedModes::ApplePacket(stride * rate * every, t);
      SpeedModes::TickPackets(t);
    }
  }
  int Warnings(const std::string& prefix) const {
    int n = 0;
    for (auto& m : w.logs)
      if (m.level == qor::platform::LogLevel::Warning && m.text.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  TestWorld w;
  float rate = 2;
  float nextStep = 0;
};

}  // namespace

TEST(PacketModesPlatform, OnlyAndroidRunsTheAndroidModes) {
  const struct {
    Kind kind;
    bool android;
    int active;
    const char* name3;
  } cases[] = {{Kind::Android, true, 4, "Egne"},
               {Kind::IPhone, false, 3, "4+"},
               {Kind::Desktop, false, 3, "4+"},
               {Kind::Simulator, false, 3, "4+"}};
  for (const auto& c : cases) {
    TestWorld w(c.kind);
    EXPECT_EQ(SpeedModes::IsAndroid(), c.android) << static_cast<int>(c.kind);
    EXPECT_EQ(SpeedModes::Active(), c.active) << static_cast<int>(c.kind);
    EXPECT_EQ(SpeedModes::Name(3), c.name3) << static_cast<int>(c.kind);
  }
}

TEST_F(PacketModesTest, TablesAndKeysOfThePacketModes) {
  const float keys[] = {0, 4, 4, 8, 20, 2};
  const char* names[] = {"", "3", "3+", "4+", "4+ loft", "4+ glat"};
  for (int m = 1; m <= SpeedModes::Count; ++m) {
    EXPECT_FLOAT_EQ(SpeedModes::Key(m), keys[m]) << m;
    EXPECT_EQ(SpeedModes::Name(m), names[m]) << m;
  }
  SpeedModes::TurnKey(3, 10);
  EXPECT_FLOAT_EQ(SpeedModes::Key(3), 16);
  EXPECT_TRUE(w.Logged("[Fart] Setting 3: Vindue 16 s"));
  SpeedModes::TurnKey(4, -10);
  EXPECT_FLOAT_EQ(SpeedModes::Key(4), 10);
}

TEST_F(PacketModesTest, AnEmptyPacketCarriesItsTimeToTheNextOne) {
  SpeedModes::AppleReference(10);
  EXPECT_FALSE(SpeedModes::ApplePacket(0.03f, 12));
  EXPECT_TRUE(S().packets.empty());
  EXPECT_FALSE(SpeedModes::LastRefused());
  EXPECT_TRUE(SpeedModes::ApplePacket(3.0f, 14));
  ASSERT_EQ(S().packets.size(), 1u);
  EXPECT_FLOAT_EQ(S().packets.back().T0, 10);  // from the last stored packet (the reference)
  EXPECT_FLOAT_EQ(S().packets.back().T1, 14);
  EXPECT_FLOAT_EQ(SpeedModes::LastPacketGapS(), 2);  // but the gap is to the empty one
}

TEST_F(PacketModesTest, APacketTooShortForItsStepsIsBridged) {
  // Learned stride 0.7 m; 6 own steps in the lagged interval [10 - 7, 12 - 7).
  const struct {
    float metres;
    bool bridged;
  } cases[] = {{1.0f, true}, {2.09f, true}, {2.11f, false}, {4.2f, false}};
  for (const auto& c : cases) {
    SpeedModes::Reset();
    nextStep = 3;
    rate = 3;
    WalkTo(5);
    ASSERT_EQ(SpeedModes::StepsBetween(3, 5), 6);
    S().Stride = 0.7f;
    SpeedModes::AppleReference(10);
    EXPECT_TRUE(SpeedModes::ApplePacket(c.metres, 12)) << c.metres;
    EXPECT_EQ(SpeedModes::LastBridged(), c.bridged) << c.metres;
    EXPECT_EQ(S().packets.size(), 1u) << c.metres;
    EXPECT_EQ(S().packetsCad.size(), c.bridged ? 0u : 1u) << c.metres;
    if (!c.bridged) {
      EXPECT_EQ(S().packetsCad.back().Steps, 6) << c.metres;
    }
  }
}

TEST_F(PacketModesTest, StrideIsLearnedOnceEightStepsAndEightMetresAreIn) {
  WalkTo(10);
  SpeedModes::AppleReference(10);
  std::vector<float> strides;
  for (float t = 12; t <= 18; t += 2) {
    WalkTo(t);
    SpeedModes::ApplePacket(3.0f, t);  // 4 steps of 0.75 m each
    strides.push_back(SpeedModes::Stride());
  }
  // 4 steps/3 m, 8 steps/6 m: not yet; 12 steps/9 m: 0.75 m.
  ASSERT_EQ(strides.size(), 4u);
  EXPECT_FLOAT_EQ(strides[0], 0);
  EXPECT_FLOAT_EQ(strides[1], 0);
  EXPECT_FLOAT_EQ(strides[2], 0.75f);
  EXPECT_FLOAT_EQ(strides[3], 0.75f);
}

TEST_F(PacketModesTest, StrideLineFollowsCadenceAndIsFlatWithTooFewPackets) {
  // Packets of 4 s whose own steps (7 s earlier) come at a cadence that changes from packet
  // to packet; each packet's metres follow stride = 0.3 + 0.2 × cadence exactly.
  const float cadences[] = {1.5f, 2.5f, 1.8f, 2.2f, 1.6f, 2.4f, 2.0f, 1.7f};
  auto build = [&](int count) {
    SpeedModes::Reset();
    S().stepTimes.clear();
    float t = 0;
    for (int k = 0; k < count; ++k) {
      const float t0 = 10 + 4.0f * static_cast<float>(k);
      for (t = t0 - 7; t < t0 - 3 - 1e-4f; t += 1 / cadences[k]) AddStep(t);
    }
    for (int k = 0; k < count; ++k) {
      const float t0 = 10 + 4.0f * static_cast<float>(k), t1 = t0 + 4;
      const int n = SpeedModes::StepsBetween(t0 - 7, t1 - 7);
      const float x = static_cast<float>(n) / 4;
      S().packets.push_back({t0, t1, static_cast<float>(n) * (0.3f + 0.2f * x), n});
    }
    SpeedModes::FitCurve(10 + 4.0f * static_cast<float>(count));
  };
  build(8);
  EXPECT_NEAR(SpeedModes::CurveB(), 0.2f, 1e-3f);
  EXPECT_NEAR(SpeedModes::CurveA(), 0.3f, 1e-3f);

  build(5);  // five usable packets: the mean stride, no slope
  double metres = 0, steps = 0;
  for (std::size_t i = 0; i < S().packets.size(); ++i) {
    metres += S().packets[i].D;
    steps += S().packets[i].Steps;
  }
  EXPECT_FLOAT_EQ(SpeedModes::CurveB(), 0);
  EXPECT_NEAR(SpeedModes::CurveA(), metres / steps, 1e-4);

  // Too few steps and metres in the window: nothing changes.
  SpeedModes::Reset();
  S().CurveA = 0.5f;
  S().packets.push_back({10, 14, 3, 4});
  SpeedModes::FitCurve(14);
  EXPECT_FLOAT_EQ(SpeedModes::CurveA(), 0.5f);
}

TEST_F(PacketModesTest, CurveStrideStaysNearTheLearnedStride) {
  S().CurveA = 0.2f;
  S().CurveB = 0.3f;
  S().Stride = 0.75f;
  const struct {
    float cadence, stride;
  } cases[] = {{2.0f, 0.8f}, {0.5f, 0.525f}, {4.0f, 1.05f}};
  for (const auto& c : cases) EXPECT_NEAR(SpeedModes::CurveStride(c.cadence), c.stride, 1e-5f) << c.cadence;
  S().CurveA = S().CurveB = 0;
  EXPECT_FLOAT_EQ(SpeedModes::CurveStride(2), 0);
}

TEST_F(PacketModesTest, SteadyWalkGivesTheWalkedSpeedInEveryMode) {
  Walk(10, 70, 0.75f);  // 2 steps/s × 0.75 m = 1.5 m/s
  EXPECT_NEAR(SpeedModes::Stride(), 0.75f, 0.01f);
  for (int m = 1; m <= SpeedModes::Count; ++m) EXPECT_NEAR(SpeedModes::SpeedOf(m), 1.5f, 0.08f) << m;
  EXPECT_NEAR(SpeedModes::Current(), 1.5f, 0.08f);
  EXPECT_NEAR(SpeedModes::AppleLevel(), 1.5f, 0.01f);
}

TEST_F(PacketModesTest, LostOwnStepsFallBackOnThePacketLevels) {
  Walk(10, 60, 0.75f);
  const float last = S().lastStepTime;
  // The phone stops finding steps; the packets go on (the pupil keeps walking).
  S().packets.push_back({last, last + 2, 3.6f, 0});  // the pedometer says faster now
  SpeedModes::TickPackets(last + 3.9f);
  const float held = SpeedModes::SpeedOf(1);
  EXPECT_NEAR(held, 1.5f, 0.08f);  // not lost yet: the last own-step speed holds
  EXPECT_NE(held, SpeedModes::AppleLevel());
  SpeedModes::TickPackets(last + 4.1f);
  EXPECT_FLOAT_EQ(SpeedModes::SpeedOf(1), SpeedModes::AppleLevel());
  EXPECT_FLOAT_EQ(SpeedModes::SpeedOf(2), S().base3);  // recent packets: their level
  EXPECT_GT(SpeedModes::SpeedOf(2), 1.0f);
}

TEST_F(PacketModesTest, ImpossiblePacketsAreRefusedAndChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The time of each bad packet is given after the last good one (a duplicate repeats it).
  const struct {
    const char* what;
    float metres, after;
  } cases[] = {
      {"out of order", 2, -1},     {"no time since the previous packet", 2, 0},
      {"no time since the previous packet", 3, 0},  // a duplicate of the last packet
      {"negative distance", -1, 1}, {"not a number", nan, 1},
      {"not a number", inf, 1},    {"not a number", 2, nan},
      {"impossible speed", 30, 1}, {"impossible speed", 1e30f, 1},
  };
  for (const auto& c : cases) {
    SpeedModes::Reset();
    nextStep = 0;
    Walk(10, 16, 0.75f);
    const auto packets = S().packets.size(), cad = S().packetsCad.size();
    const float stride = SpeedModes::Stride(), lastPacket = S().lastPacketTime;
    const int before = Warnings("[Fart] Apple packet refused (");
    EXPECT_FALSE(SpeedModes::ApplePacket(c.metres, lastPacket + c.after)) << c.what;
    EXPECT_TRUE(SpeedModes::LastRefused()) << c.what;
    EXPECT_EQ(Warnings(std::string("[Fart] Apple packet refused (") + c.what + ")"), 1) << c.what;
    EXPECT_EQ(Warnings("[Fart] Apple packet refused ("), before + 1) << c.what;
    EXPECT_EQ(S().packets.size(), packets) << c.what;
    EXPECT_EQ(S().packetsCad.size(), cad) << c.what;
    EXPECT_EQ(S().lastPacketTime, lastPacket) << c.what;
    EXPECT_EQ(SpeedModes::Stride(), stride) << c.what;
    SpeedModes::TickPackets(17.5f);
    for (int m = 1; m <= SpeedModes::Count; ++m) {
      EXPECT_TRUE(std::isfinite(SpeedModes::SpeedOf(m)) && SpeedModes::SpeedOf(m) >= 0) << c.what << " mode " << m;
    }
    w.logs.clear();
  }
  // Fast but possible: 11 m in a second is taken.
  SpeedModes::Reset();
  SpeedModes::AppleReference(10);
  EXPECT_TRUE(SpeedModes::ApplePacket(11, 11));
  EXPECT_FALSE(SpeedModes::LastRefused());
}

TEST_F(PacketModesTest, IndoorPacketsLearnTheirOwnStride) {
  WalkTo(10);
  SpeedModes::IndoorRunPacket(5, 10);  // the first only sets the marks
  EXPECT_TRUE(S().packetsHK.empty());
  for (float t = 12; t <= 18; t += 2) {
    WalkTo(t);
    SpeedModes::IndoorRunPacket(3.2f, t);  // 4 steps of 0.8 m
  }
  EXPECT_EQ(S().packetsHK.size(), 4u);
  EXPECT_FLOAT_EQ(SpeedModes::StrideHK(), 0.8f);
  EXPECT_FLOAT_EQ(SpeedModes::Stride(), 0);  // the pedometer's stride is apart

  SpeedModes::IndoorRunPacket(-2, 19);
  SpeedModes::IndoorRunPacket(3, 17);
  SpeedModes::IndoorRunPacket(std::numeric_limits<float>::quiet_NaN(), 20);
  EXPECT_EQ(Warnings("[Fart] indoor-run packet refused ("), 3);
  EXPECT_EQ(S().packetsHK.size(), 4u);
  EXPECT_FLOAT_EQ(SpeedModes::StrideHK(), 0.8f);
}

TEST_F(PacketModesTest, StatusLineOfThePacketPath) {
  S().active = 3;
  S().Speed = {0, 1, 1.25f, 1.5f, 1.5f, 1.4f};
  S().Cadence = 2;
  S().Stride = 0.75f;
  S().CurveA = 0.31f;
  S().CurveB = 0.22f;
  S().AppleLevel = 1.5f;
  S().OwnSteps = 42;
  EXPECT_EQ(SpeedModes::LogLine(40, 1.4f),
            "[Fart] aktiv 3 | 1:3.6 2:4.5 3:5.4 4:5.4 5:5.0 km/t | kadence 120/min | skridtl 0.75 m | kurve "
            "0.31+0.22k | HK-skridtl 0.00 m | Apple-niveau 5.4 | egne skridt 42 | Apple-skridt 40 | CurrentPace 5.0");
  EXPECT_TRUE(SpeedModes::LogLine(40, -1).ends_with("| CurrentPace -"));
}

TEST_F(PacketModesTest, ResetClearsThePacketStateButKeepsTheSelections) {
  Walk(10, 40, 0.75f);
  SpeedModes::Select(5);
  SpeedModes::Reset();
  EXPECT_TRUE(S().packets.empty() && S().packetsCad.empty() && S().packetsHK.empty());
  EXPECT_EQ(S().lastPacketTime, -1);
  EXPECT_EQ(S().lastKeptTime, -1);
  EXPECT_FLOAT_EQ(SpeedModes::Stride(), 0);
  EXPECT_FLOAT_EQ(SpeedModes::CurveA(), 0);
  EXPECT_FLOAT_EQ(SpeedModes::AppleLevel(), 0);
  EXPECT_EQ(SpeedModes::Active(), 5);
}
