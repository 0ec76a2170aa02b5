/*
 * Drives a simulated walk from a small text script and checks what comes out of it: distance,
 * steps, acceleration samples and step events. A script gives the pace at each moment, and a
 * walker built from it is attached to an accelerometer and, where wanted, a sensor service. Each
 * frame first advances the walker and then begins a frame on the accelerometer, whose samples are
 * copied out before the next one. Step events are read only after the sensor service has been
 * flushed. The signal is judged by its magnitude in g, so the way the phone is turned plays no
 * part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/sensors/PupilScript.h"
#include "platform/sensors/SensorService.h"
#include "platform/sensors/Walker.h"
#include "platform/services/Accelerometer.h"
#include "support/TestWorld.h"

using namespace qor::platform;

namespace {

// Sorts events by sensor type: counter readings are kept in order of arrival, and anything else
// counts as a detector event, so register it with those two sensors only. The tests read the
// fields without the lock, after Flush.
struct Counts : SensorEventListener {
  std::mutex m;
  std::vector<float> counter;
  int detector = 0;
  void OnSensorChanged(const SensorEvent& e) override {
    std::lock_guard lock(m);
    if (e.sensor->type == SensorService::TypeStepCounter) counter.push_back(e.values[0]);
    else ++detector;
  }
};

double Magnitude(const AccelerationSample& s) {
  const auto& a = s.acceleration;
  return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// Runs a walker frame by frame and collects the samples.
std::vector<AccelerationSample> Collect(Walker& w, Accelerometer& acc, double seconds, double fps = 30) {
  std::vector<AccelerationSample> out;
  // Rounded, not truncated: a product that lands just under a whole number would otherwise lose a
  // frame.
  const int frames = static_cast<int>(std::lround(seconds * fps));
  for (int i = 0; i < frames; ++i) {
    // Advance comes first, so that BeginFrame can hand out the samples of this very step; the
    // other way round, the last step's samples would be left behind.
    w.Advance(1.0 / fps);
    acc.BeginFrame();
    out.insert(out.end(), acc.FrameSamples().begin(), acc.FrameSamples().end());
  }
  return out;
}

// Mean of |m² - 1|, which is 0 for a phone at rest at 1 g; a magnitude of 1.3 g contributes 0.69.
// `from` skips leading samples and must be below v.size(), as an empty range divides 0 by 0.
double MeanEnergy(const std::vector<AccelerationSample>& v, std::size_t from = 0) {
  double sum = 0;
  for (std::size_t i = from; i < v.size(); ++i) {
    const double m = Magnitude(v[i]);
    sum += std::fabs(m * m - 1);
  }
  return sum / static_cast<double>(v.size() - from);
}

}  // namespace

TEST(PupilScript, ParsesActionsAndRejectsBadLines) {
  // On the time line this is walking for 0-30 s, standing for 30-40 s, a ramp over 40-60 s and
  // then 8 km/h. The units may be left out, and the comment and the blank line take no time.
  auto ok = PupilScript::Parse("# warm-up\nwalk 4 km/h 30 s\n\nstand 10\nramp 8 km/h 20 s\nwalk 8\n");
  ASSERT_TRUE(ok.script) << ok.error;
  const auto& s = *ok.script;
  EXPECT_DOUBLE_EQ(s.PaceKmhAt(0), 4);
  EXPECT_DOUBLE_EQ(s.PaceKmhAt(35), 0);
  EXPECT_DOUBLE_EQ(s.PaceKmhAt(50), 4);   // ramp from 0 to 8 over 20 s, half-way
  EXPECT_DOUBLE_EQ(s.PaceKmhAt(1000), 8);
  // A negative duration marks a script without an end, here because the last walk has no duration.
  EXPECT_LT(s.DurationS(), 0);

  auto finite = PupilScript::Parse("walk 6 10\nstand 5");
  ASSERT_TRUE(finite.script);
  EXPECT_DOUBLE_EQ(finite.script->DurationS(), 15);
  // Past its end a finite script stands still.
  EXPECT_DOUBLE_EQ(finite.script->PaceKmhAt(100), 0);

  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"run 5 10", "line 1: unknown action 'run' (walk, stand, ramp)"},
      {"walk fast", "line 1: expected a pace in km/h (0-40)"},
      {"walk 5\nstand 3", "line 2: an action without a duration must be the last"},
      {"stand", "line 1: 'stand' needs a duration in seconds"},
      {"walk 5 km/h -3 s", "line 1: expected a duration in seconds"},
      {"walk 5 10 s extra", "line 1: unexpected 'extra'"},
      {"# nothing\n", "line 2: no actions"},
      {"stand 1e308 s\nstand 1e308 s", "line 1: the script lasts longer than a week"},
      {"walk 5 604800\nstand 1", "line 2: the script lasts longer than a week"},
  };
  for (const auto& b : bad) {
    auto r = PupilScript::Parse(b.text);
    EXPECT_FALSE(r.script) << b.text;
    EXPECT_EQ(r.error, b.error) << b.text;
  }
  EXPECT_DOUBLE_EQ(PupilScript::Default().PaceKmhAt(123), 5);
}

TEST(PupilScript, LoadsARegularFileAndRefusesAnythingElseWithTheReason) {
  const auto dir = qor::test::MakeTempFolder("pupil");
  // The temporary stream closes at the end of the statement, so the text is on disk before Load
  // reads it.
  std::ofstream(dir / "walk.txt") << "walk 6 km/h 10 s\n";
  std::filesystem::create_directory(dir / "folder");
  auto loaded = PupilScript::Load((dir / "walk.txt").string());
  ASSERT_TRUE(loaded.script) << loaded.error;
  EXPECT_DOUBLE_EQ(loaded.script->DurationS(), 10);
  // A device reads without end; a folder is no script either.
  const struct {
    std::string path;
    std::string error;
  } refused[] = {
      {"/dev/zero", "/dev/zero is not a regular file"},
      {(dir / "folder").string(), (dir / "folder").string() + " is not a regular file"},
      {(dir / "none.txt").string(), "cannot open " + (dir / "none.txt").string() + ": No such file or directory"},
  };
  for (const auto& r : refused) {
    auto result = PupilScript::Load(r.path);
    EXPECT_FALSE(result.script) << r.path;
    EXPECT_EQ(result.error, r.error);
  }
  std::filesystem::remove_all(dir);
}

TEST(Walker, SteadyWalkGivesDistanceStepsSamplesAndSensorEvents) {
  Accelerometer acc;
  SensorService sensors;
  Counts c;
  // 19 is Android's step counter and 18 its step detector; one listener takes both and tells them
  // apart by type.
  ASSERT_TRUE(sensors.RegisterListener(&c, sensors.GetDefaultSensor(19), 0, 0));
  ASSERT_TRUE(sensors.RegisterListener(&c, sensors.GetDefaultSensor(18), 0, 0));
  Walker w(PupilScript::Steady(5));
  w.Attach(&acc, &sensors);
  auto samples = Collect(w, acc, 60);
  sensors.Flush();

  // 5 km/h is 1.389 m/s, so 60 s make 83.3 m. At 0.01 s a sample the same minute holds 6000
  // samples.
  EXPECT_NEAR(w.DistanceM(), 5 / 3.6 * 60, 0.05);
  EXPECT_NEAR(static_cast<double>(samples.size()), 6000, 1);
  EXPECT_NEAR(static_cast<double>(w.Steps()), Walker::CadenceForPace(5 / 3.6) * 60, 3);
  EXPECT_EQ(c.detector, w.Steps());
  ASSERT_FALSE(c.counter.empty());
  // The counter is a running total that starts from 48213, not from 0, so a reader has to work
  // with differences. A float holds whole numbers exactly up to 16777216, so no step is lost to
  // rounding here.
  EXPECT_FLOAT_EQ(c.counter.back(), static_cast<float>(48213 + w.Steps()));
  for (const auto& s : samples) EXPECT_FLOAT_EQ(s.deltaTime, 0.01f);
}

TEST(Walker, SignalStrengthAndRhythmFollowThePace) {
  struct Case {
    double kmh;
  } cases[] = {{4}, {6}, {8}};
  // Each pace must give more energy than the one before, so the cases have to stay in rising
  // order.
  double lastEnergy = 0;
  for (auto k : cases) {
    Accelerometer acc;
    Walker w(PupilScript::Steady(k.kmh));
    w.Attach(&acc, nullptr);
    auto v = Collect(w, acc, 30);
    // Count rising crossings of 1.3 g with a little hysteresis: one per heel strike.
    int peaks = 0;
    bool high = false;
    for (auto& s : v) {
      const double m = Magnitude(s);
      if (!high && m > 1.3) high = true, ++peaks;
      else if (high && m < 1.0) high = false;
    }
    EXPECT_NEAR(peaks, static_cast<double>(w.Steps()), 2) << k.kmh;
    // Leaves out the first 100 samples, one second, so that the start of the walk does not weigh
    // on the mean.
    const double e = MeanEnergy(v, 100);
    EXPECT_GT(e, 0.8) << k.kmh;  // clearly moving, as a phone in a pocket
    EXPECT_GT(e, lastEnergy) << k.kmh;
    lastEnergy = e;
  }
}

TEST(Walker, StandingStillIsNearOneG) {
  Accelerometer acc;
  auto script = PupilScript::Parse("walk 5 5\nstand 20");
  ASSERT_TRUE(script.script);
  Walker w(*script.script);
  w.Attach(&acc, nullptr);
  // Covers the 5 s walk and the first 5 s of standing, so the window measured next, 10-20 s, lies
  // wholly within the stand.
  Collect(w, acc, 10);
  const auto steps = w.Steps();
  auto still = Collect(w, acc, 10);
  EXPECT_EQ(w.Steps(), steps);
  EXPECT_DOUBLE_EQ(w.PaceMps(), 0);
  EXPECT_LT(MeanEnergy(still), 0.03);
  for (auto& s : still) EXPECT_NEAR(Magnitude(s), 1.0, 0.05);
}

TEST(Walker, SameSeedSameSignalAndPaceCanBeChanged) {
  auto run = [](std::uint64_t seed) {
    Accelerometer acc;
    WalkerOptions o;
    o.seed = seed;
    Walker w(PupilScript::Steady(6), o);
    w.Attach(&acc, nullptr);
    // At 29 frames a second the frames do not divide evenly into 0.01 s samples, so the number of
    // samples per frame varies and the signal must still repeat exactly.
    auto v = Collect(w, acc, 5, 29);
    std::vector<float> xs;
    for (auto& s : v) xs.push_back(s.acceleration.x);
    return std::make_pair(xs, w.Steps());
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7).first, run(8).first);

  Accelerometer acc;
  Walker w(PupilScript::Steady(5));
  w.Attach(&acc, nullptr);
  Collect(w, acc, 10);
  const double before = w.DistanceM();
  // The scale multiplies the script's pace: 5 km/h × 1.2 is 6 km/h, or 16.67 m in the next 10 s.
  w.SetPaceScale(1.2);
  Collect(w, acc, 10);
  EXPECT_NEAR(w.PaceMps(), 6 / 3.6, 1e-9);
  EXPECT_NEAR(w.DistanceM() - before, 6 / 3.6 * 10, 0.05);
}

TEST(Walker, PhoneWithoutStepSensorsOrPermissionGetsNoStepEvents) {
  Accelerometer acc;
  Permissions refused;
  refused.answer = Permissions::Answer::Refuse;
  SensorService noSensors(nullptr, false, false);
  SensorService noPermission(&refused);
  Counts c;
  // Registering succeeds even though the permission is refused; the refusal shows only in that no
  // event arrives.
  ASSERT_TRUE(noPermission.RegisterListener(&c, noPermission.GetDefaultSensor(18), 0, 0));
  for (SensorService* s : {&noSensors, &noPermission}) {
    Walker w;
    w.Attach(&acc, s);
    Collect(w, acc, 10);
    s->Flush();
    // The walker counts its own steps, whether or not anyone is told of them.
    EXPECT_GT(w.Steps(), 10);
  }
  EXPECT_EQ(c.detector, 0);
}
