#include "Replay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/core/World.h"
#include "platform/scene/Component.h"
#include "platform/sensors/Permissions.h"
#include "platform/sensors/SensorService.h"
#include "platform/sensors/VirtualPhone.h"
#include "platform/services/Accelerometer.h"
#include "platform/services/Files.h"
#include "platform/text/Format.h"
#include "system/Misc/SystemManager.h"
#include "system/TrackingSystem/MotionDetectors/CoreMotionHandlerAndroid.h"
#include "system/TrackingSystem/MotionDetectors/PedometerMountainMotionDetector.h"
#include "system/TrackingSystem/SpeedModes.h"
#include "system/TrackingSystem/TrackingSystem.h"

namespace qor::sim {

using namespace platform;

namespace {

// Divides m/s² down to g: a reading of 9.80665 becomes 1.0.
constexpr double kStandardGravity = 9.80665;
constexpr double kGapS = 1.0;  // longer without a sample is a gap in the recording
constexpr const char* kAttribution =
    "Recorded walks: Oxford Step Counter validation data set (github.com/Oxford-step-counter/DataSet), "
    "CC BY 4.0 (creativecommons.org/licenses/by/4.0/)";

// One line of the recording. Both step fields are running totals, not steps per sample, so a run's
// count comes from the last row or from a difference between rows.
struct Row {
  std::int64_t timeNs = 0;
  float x = 0, y = 0, z = 0;  // g
  int truthSteps = 0;
  int hardwareSteps = 0;  // 0: not logged
};

// A whole decimal number in `cell`, within the range of T.
template <class T>
bool WholeNumber(const std::string& cell, T& out) {
  const char* end = cell.data() + cell.size();
  const auto [at, ec] = std::from_chars(cell.data(), end, out);
  // The whole cell has to be used up: "12x" stops at the x and is refused, and so is " 12",
  // because from_chars skips no leading blanks.
  return ec == std::errc() && at == end && !cell.empty();
}

// The time stamps are played as differences to the first one, in nanoseconds; a recording
// whose stamps lie further apart than an int64 holds cannot be played.
bool SpanFits(std::int64_t first, std::int64_t t) {
  std::int64_t span = 0;
  // The builtin reports overflow instead of running into undefined behaviour: stamps of -9e18 and
  // 9e18 lie 1.8e19 apart, while an int64 ends near 9.2e18.
  return !__builtin_sub_overflow(t, first, &span);
}

// Stops at the first bad line with its number in the message; rows read before it stay in `rows`,
// so the caller must not use them after false. On success there are at least two rows, with stamps
// that never go backwards, and the players and reports rely on that for front(), back() and the
// differences.
bool ReadRecording(const std::string& path, std::vector<Row>& rows, std::string& error) {
  std::string readError;
  const auto text = Files::Read(path, &readError);
  if (!text) {
    error = readError;
    return false;
  }
  std::istringstream in(*text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line == "\r") continue;
    // A Windows line ending would otherwise stick to the last cell and make its step count fail as
    // a number.
    if (line.back() == '\r') line.pop_back();
    std::stringstream ss(line);
    std::string cell;
    std::vector<std::string> cells;
    while (std::getline(ss, cell, ',')) cells.push_back(cell);
    // A trailing comma adds no cell, so a line ending in an empty seventh column counts as six
    // cells and its hardware total stays 0, meaning not logged.
    if (cells.size() < 6) {
      error = Format("{0} line {1}: expected at least 6 columns", path, lineNo);
      return false;
    }
    Row r;
    bool ok = WholeNumber(cells[0], r.timeNs);
    double a[3];
    for (int i = 0; i < 3; ++i) {
      char* end = nullptr;
      a[i] = std::strtod(cells[1 + i].c_str(), &end);
      // strtod also accepts "nan" and "inf", and turns 1e999 into infinity; isfinite keeps these
      // out of the samples.
      ok = ok && end && *end == '\0' && std::isfinite(a[i]);
    }
    r.x = static_cast<float>(a[0] / kStandardGravity);
    r.y = static_cast<float>(a[1] / kStandardGravity);
    r.z = static_cast<float>(a[2] / kStandardGravity);
    // Equal stamps are let through; only a step back in time is refused.
    if (!ok || (!rows.empty() && r.timeNs < rows.back().timeNs)) {
      error = Format("{0} line {1}: bad time or acceleration", path, lineNo);
      return false;
    }
    // Has to come before the gap check below: once the distance to the first stamp fits, the
    // shorter distance to the previous one fits too, so that subtraction cannot overflow.
    if (!rows.empty() && !SpanFits(rows.front().timeNs, r.timeNs)) {
      error = Format("{0} line {1}: time stamp {2} ns lies too far after the first one ({3} ns)", path, lineNo,
                     r.timeNs, rows.front().timeNs);
      return false;
    }
    if (!WholeNumber(cells[5], r.truthSteps) || r.truthSteps < 0 ||
        (cells.size() > 6 && (!WholeNumber(cells[6], r.hardwareSteps) || r.hardwareSteps < 0))) {
      error = Format("{0} line {1}: bad step count", path, lineNo);
      return false;
    }
    // A pause in the recording is played as it is, after a note of where it lies.
    if (!rows.empty() && static_cast<double>(r.timeNs - rows.back().timeNs) * 1e-9 > kGapS)
      std::printf("%s\n", Format("Replay {0} line {1}: no samples for {2:F1} s", path, lineNo,
                                 static_cast<double>(r.timeNs - rows.back().timeNs) * 1e-9)
                              .c_str());
    rows.push_back(r);
  }
  if (rows.size() < 2) {
    error = path + ": no samples";
    return false;
  }
  return true;
}

// Plays the recording into the phone in step with the frames: the samples recorded during a
// frame's real time, and the hardware counter whenever its total changes.
class RecordingPlayer : public Component {
 public:
  // Borrowed from RunReplay, which sets both pointers right after creating the component; Done and
  // Update use them without a null check.
  const std::vector<Row>* rows = nullptr;
  SensorService* sensors = nullptr;
  std::size_t next = 0;
  double elapsed = 0;
  int lastHardware = 0;
  bool counter = true;  // the phone has a step counter to feed
  bool Done() const { return next >= rows->size(); }

 protected:
  void Update() override {
    auto& acc = world().Service<Accelerometer>();
    elapsed += world().clock().unscaledDeltaTime;
    const std::int64_t t0 = rows->front().timeNs;
    // Pushes each sample that has come due since the last frame. With samples 10 ms apart and
    // 0.025 s elapsed, those at 0, 10 and 20 ms are out and the one at 30 ms waits.
    while (next < rows->size() && static_cast<double>((*rows)[next].timeNs - t0) * 1e-9 <= elapsed) {
      const Row& r = (*rows)[next];
      // The first sample has no predecessor to measure from, so it gets a nominal 10 ms.
      const double dt = next == 0 ? 0.01 : static_cast<double>(r.timeNs - (*rows)[next - 1].timeNs) * 1e-9;
      acc.Push({{r.x, r.y, r.z}, static_cast<float>(dt)});
      // Totals of 0, 40, 40, 41 post only 40 and 41: zero means not logged, and a repeated total
      // is no news.
      if (counter && r.hardwareSteps > 0 && r.hardwareSteps != lastHardware) {
        lastHardware = r.hardwareSteps;
        sensors->PostStepCounter(r.hardwareSteps, r.timeNs);
      }
      ++next;
    }
    sensors->Flush();
  }
};

// Each packet mode's speed summed over the frames of the run: the distance it would give.
class ModeDistances : public Component {
 public:
  // Modes are numbered from 1, so the array has one extra place and index 0 stays unused.
  double metres[SpeedModes::Count + 1] = {};

 protected:
  void Update() override {
    const double dt = world().clock().unscaledDeltaTime;
    for (int i = 1; i <= SpeedModes::Count; ++i) metres[i] += SpeedModes::SpeedOf(i) * dt;
  }
};

}  // namespace

// The script is read before anything is installed, so a false return leaves the world without a
// phone. A script file takes the place of walkKmh altogether.
bool InstallVirtualPupil(SimHost& host, const PhoneOptions& options) {
  PupilScript script = PupilScript::Steady(options.walkKmh);
  if (!options.pupilScript.empty()) {
    auto parsed = PupilScript::Load(options.pupilScript);
    if (!parsed.script) {
      std::fprintf(stderr, "qor-sim: pupil script: %s\n", parsed.error.c_str());
      return false;
    }
    script = *parsed.script;
  }
  VirtualPhoneOptions phone;
  phone.hasStepCounter = phone.hasStepDetector = !options.noStepSensors;
  phone.permission = options.refusePermission ? Permissions::Answer::Refuse : Permissions::Answer::Grant;
  phone.walker.seed = host.options().seed;
  phone.iPhonePedometer = host.options().platform == PlatformKind::IPhone;
  phone.sensorDelivery = options.sensorThread ? SensorService::Delivery::CallbackThread : SensorService::Delivery::Inline;
  VirtualPhone::Install(host.world(), std::move(script), phone);
  if (phone.iPhonePedometer) host.world().scene().CreateObject("ModeDistances").AddComponent<ModeDistances>();
  return true;
}

void ReportVirtualPupil(SimHost& host) {
  auto* phone = VirtualPhone::Find(host.world());
  if (!phone) return;
  const auto& walker = phone->walker();
  std::printf("%s\n", Format("Virtual pupil: walked {0:F1} m in {1} steps; own steps found {2}",
                             walker.DistanceM(), walker.Steps(), SpeedModes::OwnSteps())
                          .c_str());
  if (auto* pedometer = phone->pedometer())
    std::printf("%s\n", Format("Pedometer (walker model): {0} reports, {1:F1} m reported", pedometer->Reports(),
                               pedometer->ReportedM())
                            .c_str());
  // Present only when the phone was installed with the iPhone pedometer. The percentage is signed:
  // 95 m against 100 m walked gives -5.0, and a pupil who never moved gives 0.0 instead of a
  // division by zero.
  if (auto* modes = host.world().scene().FindObjectOfType<ModeDistances>()) {
    std::string line = "Packet modes' distance against the walked distance (walker model):";
    for (int i = 1; i <= SpeedModes::Count; ++i)
      line += Format(" {0} \"{1}\" {2:F1} m ({3:F1} %)", i, SpeedModes::Name(i), modes->metres[i],
                     walker.DistanceM() > 0 ? 100 * (modes->metres[i] - walker.DistanceM()) / walker.DistanceM() : 0.0);
    std::printf("%s\n", line.c_str());
  }
}

// The order matters: permission and sensor service are in place before the startup, and the player
// is created after it, so startup frames use up no samples.
int RunReplay(SimHost& host, const std::string& file, bool stepSensors) {
  std::vector<Row> rows;
  std::string error;
  if (!ReadRecording(file, rows, error)) {
    std::fprintf(stderr, "qor-sim: %s\n", error.c_str());
    return 1;
  }
  auto& w = host.world();
  // The first logged counter total, if the recording has one.
  const auto firstLogged = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.hardwareSteps > 0; });
  const bool hardware = stepSensors && firstLogged != rows.end();

  // The recording phone: a step counter where one was logged, no step detector.
  auto& perms = w.services().Emplace<Permissions>();
  perms.Grant(CoreMotionHandlerAndroid::PermissionName);
  auto& sensors = w.services().Emplace<SensorService>(&perms, hardware, false);
  if (!host.RunStartup()) return 1;
  auto& player = w.scene().CreateObject("RecordingPlayer").AddComponent<RecordingPlayer>();
  player.rows = &rows;
  player.sensors = &sensors;
  player.counter = hardware;
  SystemManager::SetUseDebugSpeed(false);
  SystemManager::InstantiateGameplaySystems();
  TrackingSystem::StartTracking();
  w.RunUntil([&player] { return player.Done(); }, 3600, SimHost::kFps);
  w.RunFrames(static_cast<int>(SimHost::kFps));  // the last samples and record
  TrackingSystem::StopTracking();

  // Taken from the recording's stamps, not from the simulated clock, so the extra frames after the
  // last sample do not count.
  const double seconds = static_cast<double>(rows.back().timeNs - rows.front().timeNs) * 1e-9;
  const int own = SpeedModes::OwnSteps();
  const int truth = rows.back().truthSteps;
  // Negative when steps were missed: 95 found against 100 gives -5.0. Without a ground truth it
  // stays 0.
  const double errorPct = truth > 0 ? 100.0 * (own - truth) / truth : 0.0;
  std::string counter = stepSensors ? "not logged" : "none (a phone without step sensors)";
  // A phone's counter may start at any total, so the logged steps are a difference: 1200 first and
  // 1290 last make 90.
  if (hardware)
    counter = Format("{0} steps in the app, {1} logged", SpeedModes::AndroidCounterTotal(),
                     rows.back().hardwareSteps - firstLogged->hardwareSteps);
  std::printf("%s\n", kAttribution);
  std::printf("%s\n", Format("Replay {0}: {1} samples over {2:F1} s, distance {3:F1} m, hardware counter: {4}", file,
                             rows.size(), seconds, TrackingSystem::Distance(), counter)
                          .c_str());
  auto* manager = SystemManager::Instance();
  // The detector actually in use decides which step line is printed; a missing manager falls
  // through to the own steps.
  if (auto* mountain = manager ? dynamic_cast<PedometerMountainMotionDetector*>(manager->motionDetector().get()) : nullptr) {
    // The accelerometer step detector instead of the phone detector and its estimator.
    const int steps = mountain->StepsFound;
    std::printf("%s\n", Format("Mountain detector steps {0}, ground truth {1}, error {2:F1} %", steps, truth,
                               truth > 0 ? 100.0 * (steps - truth) / truth : 0.0)
                            .c_str());
    return 0;
  }
  std::printf("%s\n",
              Format("Own steps {0}, ground truth {1}, error {2:F1} %", own, truth, errorPct).c_str());
  return 0;
}

}  // namespace qor::sim
