#pragma once
// The phone's sensor service: default sensors by type, listener registration, and readings
// delivered on a callback thread of its own (the only second thread of the app).
//
// The hardware side (the walker model, a replayed recording, a test) posts readings from the
// main thread; the service's thread hands them to the registered listeners in order. Flush()
// waits until everything posted so far has been delivered, which keeps simulated runs
// repeatable. With inline delivery there is no second thread: Flush() itself hands the
// readings over, in the same order and at the same point of the frame. A listener is never called again once UnregisterListener has returned.
//
// Like the phone, a newly registered step counter first reports the current total, and the
// step sensors stay silent while the activity-recognition permission is not granted.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sensors/Permissions.h"
#include "platform/sensors/SensorEvent.h"
#include "platform/sensors/SensorEventListener.h"

namespace qor::platform {

class SensorService {
 public:
  static constexpr int TypeAccelerometer = 1;
  static constexpr int TypeStepDetector = 18;
  static constexpr int TypeStepCounter = 19;

  // Step sensors deliver nothing unless this permission is granted (empty: no gate).
  std::string stepSensorPermission = "android.permission.ACTIVITY_RECOGNITION";

  // Fault injection for tests: lookups or (un)registration throw SensorServiceError, or
  // registration is refused (returns false).
  bool throwOnLookup = false;
  bool throwOnRegister = false;
  bool throwOnUnregister = false;
  bool refuseRegistration = false;

  enum class Delivery { CallbackThread, Inline };
  // A phone hands its readings over on a thread of its own; a browser page has no second
  // thread, so there they are handed over inline.
#ifdef __EMSCRIPTEN__
  static constexpr Delivery kDefaultDelivery = Delivery::Inline;
#else
  static constexpr Delivery kDefaultDelivery = Delivery::CallbackThread;
#endif

  // `permissions` may be null (no runtime permissions on this phone).
  explicit SensorService(Permissions* permissions = nullptr, bool hasStepCounter = true, bool hasStepDetector = true,
                         Delivery delivery = kDefaultDelivery);
  ~SensorService();
  SensorService(const SensorService&) = delete;
  SensorService& operator=(const SensorService&) = delete;

  // App side.
  const Sensor* GetDefaultSensor(int type);
  bool RegisterListener(SensorEventListener* listener, const Sensor* sensor, int samplingPeriodUs,
                        int maxReportLatencyUs);
  void UnregisterListener(SensorEventListener* listener);

  // Hardware side (main thread).
  void PostStepCounter(std::int64_t totalSinceBoot, std::int64_t timestampNs);
  void PostStepDetector(std::int64_t timestampNs);
  void Flush();

  int RegisteredCount(int type);
  std::int64_t DeliveredCount() const;

 private:
  struct Item {
    SensorEvent event;
    SensorEventListener* only = nullptr;  // first report for a new registration
    std::uint64_t seq = 0;
  };
  struct Registration {
    SensorEventListener* listener;
    const Sensor* sensor;
    std::uint64_t since;  // gets readings posted after this sequence number
  };
  void Enqueue(int type, float value, std::int64_t timestampNs, SensorEventListener* only);
  bool Allowed(int type);
  void Run();
  // Hands the front reading to its listeners; `lock` holds `mutex_` (released during the calls).
  void DeliverFront(std::unique_lock<std::mutex>& lock, std::vector<SensorEventListener*>& targets);

  Permissions* permissions_;
  std::map<int, Sensor> sensors_;
  std::vector<Registration> registrations_;
  std::uint64_t seq_ = 0;
  std::deque<Item> queue_;
  bool hasCounterTotal_ = false;
  std::int64_t counterTotal_ = 0;
  std::int64_t counterTime_ = 0;
  std::int64_t delivered_ = 0;
  bool delivering_ = false;
  bool stop_ = false;
  mutable std::mutex mutex_;
  std::mutex deliverMutex_;  // held while listeners run
  std::condition_variable wake_, idle_;
  std::thread thread_;
};

}  // namespace qor::platform
