/*
 * Posted readings are numbered and queued by Enqueue, then handed out one at a time by
 * DeliverFront, which either the service's thread (Run) or an inline Flush calls. mutex_ guards
 * the lists and counters and is released while listeners run; deliverMutex_ stays held through
 * those calls, so unregistering can wait for them. Where both are needed, deliverMutex_ is taken
 * first. A registration receives only readings numbered after it was made.
 */
#include "platform/sensors/SensorService.h"

#include "platform/sensors/SensorServiceError.h"

namespace qor::platform {

SensorService::SensorService(Permissions* permissions, bool hasStepCounter, bool hasStepDetector, Delivery delivery)
    : permissions_(permissions) {
  sensors_[TypeAccelerometer] = Sensor{TypeAccelerometer, "Accelerometer"};
  if (hasStepCounter) sensors_[TypeStepCounter] = Sensor{TypeStepCounter, "Step Counter"};
  if (hasStepDetector) sensors_[TypeStepDetector] = Sensor{TypeStepDetector, "Step Detector"};
  // Started last, when the sensors are filled in, since Run begins at once.
  if (delivery == Delivery::CallbackThread) thread_ = std::thread([this] { Run(); });
}

SensorService::~SensorService() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that the wake-up cannot slip in between Run's check of the flag and
    // its sleep.
    stop_ = true;
  }
  wake_.notify_all();
  // Run looks at stop_ only once the queue is empty, so readings still queued are delivered before
  // the join returns.
  if (thread_.joinable()) thread_.join();
}

const Sensor* SensorService::GetDefaultSensor(int type) {
  if (throwOnLookup) throw SensorServiceError("sensor service not available");
  std::lock_guard lock(mutex_);
  auto it = sensors_.find(type);
  // The address stays valid for the life of the service: map nodes do not move and no sensor is
  // erased.
  return it == sensors_.end() ? nullptr : &it->second;
}

bool SensorService::RegisterListener(SensorEventListener* listener, const Sensor* sensor, int samplingPeriodUs,
                                     int maxReportLatencyUs) {
  if (throwOnRegister) throw SensorServiceError("registerListener: service died");
  if (!listener || !sensor || samplingPeriodUs < 0 || maxReportLatencyUs < 0 || refuseRegistration) return false;
  bool first = false;
  std::int64_t total = 0, time = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = sensors_.find(sensor->type);
    // Sensors are compared by address, so a copy of a Sensor is refused even if its type matches.
    if (it == sensors_.end() || &it->second != sensor) return false;
    // Registering the same pair again succeeds without a second entry, which would deliver each
    // reading twice.
    for (auto& r : registrations_)
      if (r.listener == listener && r.sensor == sensor) return true;
    registrations_.push_back(Registration{listener, sensor, seq_});
    if (sensor->type == TypeStepCounter && hasCounterTotal_) {
      first = true;
      total = counterTotal_;
      time = counterTime_;
    }
  }
  // Queued after the lock is released because Enqueue takes it again. The number it gets is higher
  // than the registration's, so the new listener receives it, and naming the listener keeps it
  // from the others.
  if (first && Allowed(TypeStepCounter)) Enqueue(TypeStepCounter, static_cast<float>(total), time, listener);
  return true;
}

void SensorService::UnregisterListener(SensorEventListener* listener) {
  if (throwOnUnregister) throw SensorServiceError("unregisterListener: service died");
  // A listener must not call this from its own OnSensorChanged, where the delivering thread
  // already holds this mutex.
  std::lock_guard deliver(deliverMutex_);  // waits for a callback in progress
  std::lock_guard lock(mutex_);
  std::erase_if(registrations_, [listener](const auto& r) { return r.listener == listener; });
  // Only reports meant for this listener alone are dropped; shared readings stay queued for the
  // others.
  std::erase_if(queue_, [listener](const Item& i) { return i.only == listener; });
}

bool SensorService::Allowed(int type) {
  if (type != TypeStepCounter && type != TypeStepDetector) return true;
  if (!permissions_ || stepSensorPermission.empty()) return true;
  return permissions_->IsGranted(stepSensorPermission);
}

void SensorService::Enqueue(int type, float value, std::int64_t timestampNs, SensorEventListener* only) {
  {
    std::lock_guard lock(mutex_);
    auto it = sensors_.find(type);
    if (it == sensors_.end()) return;
    Item item;
    item.event.sensor = &it->second;
    item.event.timestampNs = timestampNs;
    item.event.values[0] = value;
    item.event.valueCount = 1;
    item.only = only;
    item.seq = ++seq_;
    queue_.push_back(item);
  }
  wake_.notify_one();
}

void SensorService::PostStepCounter(std::int64_t totalSinceBoot, std::int64_t timestampNs) {
  {
    std::lock_guard lock(mutex_);
    if (!sensors_.count(TypeStepCounter)) return;
    // The total is remembered even when the permission is missing, so a listener that registers
    // after the grant can still be told it.
    hasCounterTotal_ = true;
    counterTotal_ = totalSinceBoot;
    counterTime_ = timestampNs;
  }
  if (Allowed(TypeStepCounter)) Enqueue(TypeStepCounter, static_cast<float>(totalSinceBoot), timestampNs, nullptr);
}

void SensorService::PostStepDetector(std::int64_t timestampNs) {
  if (Allowed(TypeStepDetector)) Enqueue(TypeStepDetector, 1.0f, timestampNs, nullptr);
}

void SensorService::Flush() {
  // Inline delivery: both locks are released after each reading, and the loop also hands out what
  // listeners post meanwhile.
  if (!thread_.joinable()) {
    std::vector<SensorEventListener*> targets;
    for (;;) {
      std::unique_lock deliver(deliverMutex_);
      std::unique_lock lock(mutex_);
      if (queue_.empty()) return;
      DeliverFront(lock, targets);
    }
  }
  std::unique_lock lock(mutex_);
  // An empty queue is not enough, since the last reading leaves it before its listeners have run.
  idle_.wait(lock, [this] { return queue_.empty() && !delivering_; });
}

int SensorService::RegisteredCount(int type) {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (auto& r : registrations_)
    if (r.sensor->type == type) ++n;
  return n;
}

std::int64_t SensorService::DeliveredCount() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

void SensorService::Run() {
  std::vector<SensorEventListener*> targets;
  for (;;) {
    std::unique_lock deliver(deliverMutex_);
    std::unique_lock lock(mutex_);
    if (queue_.empty()) {
      deliver.unlock();  // never sleep holding it: UnregisterListener waits for it
      idle_.notify_all();
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      // Starts over instead of delivering here, because deliverMutex_ has to be taken before
      // mutex_; the opposite order could deadlock with UnregisterListener.
      lock.unlock();
      continue;
    }
    DeliverFront(lock, targets);
    if (queue_.empty()) idle_.notify_all();
  }
}

void SensorService::DeliverFront(std::unique_lock<std::mutex>& lock, std::vector<SensorEventListener*>& targets) {
  Item item = queue_.front();
  queue_.pop_front();
  targets.clear();
  // With since = 7, reading 7 is skipped and reading 8 is the first to arrive. The targets are
  // copied because registrations_ may change once the lock is released.
  for (auto& r : registrations_)
    if (r.sensor == item.event.sensor && item.seq > r.since && (!item.only || item.only == r.listener))
      targets.push_back(r.listener);
  delivering_ = true;
  lock.unlock();
  for (auto* l : targets) {
    try {
      l->OnSensorChanged(item.event);
    } catch (...) {
      // a listener's failure must not end the callback thread
    }
  }
  lock.lock();
  delivering_ = false;
  // Counts calls, not readings: one reading for two listeners adds 2, including a call that threw.
  delivered_ += static_cast<std::int64_t>(targets.size());
}

}  // namespace qor::platform
