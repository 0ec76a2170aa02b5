#pragma once
// Text messages from native plugins to named scene objects, as the iOS plugins send them:
// an object name, a method name and one text parameter. Plugins may send from any thread;
// the world delivers the waiting messages once per frame on the main loop, before the
// frame's updates, to every component of the named active object that receives native
// messages. A message nobody takes, a parameter longer than MaxParamBytes and messages beyond
// MaxWaiting in one frame are logged and dropped.
//
//   world.services().Emplace<NativeMessages>();
//   messages.Send("CoreMotionHandler", "DistanceUpdate", "103.5");   // any thread
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace qor::platform {

class Log;
class Scene;

// A component that takes native messages; answers whether it knows the method.
class NativeMessageReceiver {
 public:
  virtual ~NativeMessageReceiver() = default;
  virtual bool OnNativeMessage(const std::string& method, const std::string& param) = 0;
};

class NativeMessages {
 public:
  static constexpr std::size_t MaxParamBytes = 4096;
  static constexpr std::size_t MaxWaiting = 1024;

  struct Message {
    std::string object, method, param;
  };

  // Any thread.
  void Send(std::string object, std::string method, std::string param);
  std::size_t Waiting() const;

  // Main loop: hands every waiting message to its object's receivers, in the order sent.
  void Deliver(Scene& scene, Log& log);

 private:
  mutable std::mutex mutex_;
  std::vector<Message> waiting_;
  std::vector<Message> delivering_;
  std::size_t tooLong_ = 0, overflow_ = 0;  // dropped since the last delivery
};

}  // namespace qor::platform
