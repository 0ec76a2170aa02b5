/*
 * Senders append to one vector under the mutex, and Deliver swaps that vector out, so receivers
 * run without the lock and may call Send themselves. What they send waits for the next Deliver. A
 * refused message is only counted at the send; the next delivery reports the counts, one warning
 * per reason.
 */
#include "platform/scene/NativeMessages.h"

#include "platform/core/Log.h"
#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/text/Format.h"

namespace qor::platform {

void NativeMessages::Send(std::string object, std::string method, std::string param) {
  std::lock_guard lock(mutex_);
  if (param.size() > MaxParamBytes) {
    ++tooLong_;
    return;
  }
  // The newest message is the one refused: with 1024 waiting, the next is counted and the earlier
  // ones stay.
  if (waiting_.size() >= MaxWaiting) {
    ++overflow_;
    return;
  }
  waiting_.push_back({std::move(object), std::move(method), std::move(param)});
}

std::size_t NativeMessages::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

void NativeMessages::Deliver(Scene& scene, Log& log) {
  std::size_t tooLong = 0, overflow = 0;
  {
    std::lock_guard lock(mutex_);
    // The list was cleared after the previous pass, so the swap leaves waiting_ empty and reuses
    // both buffers.
    delivering_.swap(waiting_);
    tooLong = tooLong_;
    overflow = overflow_;
    tooLong_ = overflow_ = 0;
  }
  if (tooLong > 0)
    log.Warning(Format("Native: {0} message(s) dropped: parameter longer than {1} bytes", tooLong, MaxParamBytes));
  if (overflow > 0)
    log.Warning(Format("Native: {0} message(s) dropped: more than {1} waiting in one frame", overflow, MaxWaiting));
  for (const Message& m : delivering_) {
    // Looked up anew for each message, so a message can reach an object that an earlier receiver
    // created.
    GameObject* target = scene.Find(m.object);
    bool taken = false;
    if (target) {
      // A receiver may add components while it runs: index, not iterators.
      for (std::size_t i = 0; i < target->components().size(); ++i)
        if (auto* r = dynamic_cast<NativeMessageReceiver*>(target->components()[i].get()))
          taken = r->OnNativeMessage(m.method, m.param) || taken;
    }
    if (!taken)
      log.Warning(Format("Native: message {0}('{1}') to '{2}' not received{3}", m.method,
                         m.param.substr(0, 80), m.object, target ? std::string() : std::string(": no such object")));
  }
  delivering_.clear();
}

}  // namespace qor::platform
