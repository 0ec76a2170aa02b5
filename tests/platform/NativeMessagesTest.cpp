// Native plugin messages to named scene objects, delivered on the main loop.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/NativeMessages.h"
#include "support/TestWorld.h"

using namespace qor;
using platform::NativeMessages;

namespace {

// Plays the receiving side and writes each accepted message down as method(param), so one string
// comparison checks name, parameter and order together.
class Receiver : public platform::Component, public platform::NativeMessageReceiver {
 public:
  std::vector<std::string> got;
  bool OnNativeMessage(const std::string& method, const std::string& param) override {
    // Returning false means the message was not taken; this one name gives the drop test a refusal
    // by an object that does exist.
    if (method == "Unknown") return false;
    got.push_back(method + "(" + param + ")");
    return true;
  }
};

struct NativeMessagesTest : ::testing::Test {
  // The reference is bound from w, so w must stay declared above messages: members are initialised
  // in declaration order.
  NativeMessagesTest() : messages(w->services().Emplace<NativeMessages>()) {
    receiver = &w->scene().CreateObject("CoreMotionHandler").AddComponent<Receiver>();
  }
  test::TestWorld w;
  NativeMessages& messages;
  Receiver* receiver = nullptr;
};

}  // namespace

TEST_F(NativeMessagesTest, DeliveredInOrderAtTheNextFrame) {
  messages.Send("CoreMotionHandler", "DistanceUpdate", "12.5");
  messages.Send("CoreMotionHandler", "PaceUpdate", "0.4|1.8");
  EXPECT_TRUE(receiver->got.empty());  // not at the send
  EXPECT_EQ(messages.Waiting(), 2u);
  w->Frame(1 / 30.0f);
  EXPECT_EQ(receiver->got, (std::vector<std::string>{"DistanceUpdate(12.5)", "PaceUpdate(0.4|1.8)"}));
  EXPECT_EQ(messages.Waiting(), 0u);
  w->Frame(1 / 30.0f);
  EXPECT_EQ(receiver->got.size(), 2u);  // each once
}

TEST_F(NativeMessagesTest, MessagesNobodyTakesAreLoggedAndDropped) {
  const struct {
    const char* object;
    const char* method;
    const char* line;
  } cases[] = {
      {"Nobody", "DistanceUpdate", "Native: message DistanceUpdate('1') to 'Nobody' not received: no such object"},
      {"CoreMotionHandler", "Unknown", "Native: message Unknown('1') to 'CoreMotionHandler' not received"},
  };
  // A missing object and a refusing one give different lines: only the first ends in "no such
  // object".
  for (const auto& c : cases) {
    messages.Send(c.object, c.method, "1");
    w->Frame(1 / 30.0f);
    EXPECT_TRUE(w.Logged(c.line)) << c.line;
  }
  EXPECT_TRUE(receiver->got.empty());
}

TEST_F(NativeMessagesTest, OverlongAndTooManyMessagesAreDroppedWithALogLine) {
  // One byte over the limit. This message takes no waiting place: of the MaxWaiting + 5 sent after
  // it, exactly MaxWaiting still arrive and 5 are dropped.
  messages.Send("CoreMotionHandler", "DistanceUpdate", std::string(NativeMessages::MaxParamBytes + 1, '7'));
  for (std::size_t i = 0; i < NativeMessages::MaxWaiting + 5; ++i)
    messages.Send("CoreMotionHandler", "StepCountReturned", std::to_string(i));
  w->Frame(1 / 30.0f);
  EXPECT_EQ(receiver->got.size(), NativeMessages::MaxWaiting);
  EXPECT_TRUE(w.Logged("Native: 1 message(s) dropped: parameter longer than 4096 bytes"));
  EXPECT_TRUE(w.Logged("Native: 5 message(s) dropped: more than 1024 waiting in one frame"));
}

TEST_F(NativeMessagesTest, APluginThreadSendsWhileTheMainLoopRuns) {
  // Stays below the 1024 that may wait in one frame, so nothing is dropped even if the thread
  // sends everything between two frames.
  constexpr int kCount = 800;
  std::thread plugin([this] {
    for (int i = 0; i < kCount; ++i) messages.Send("CoreMotionHandler", "StepCountReturned", std::to_string(i));
  });
  // The frame limit ends the loop if a message gets lost, so the test fails at the count below
  // instead of hanging.
  while (receiver->got.size() < static_cast<std::size_t>(kCount) && w->clock().frameCount < 100000)
    w->Frame(1 / 30.0f);
  plugin.join();
  // One more frame after the join would bring out a message delivered twice.
  w->Frame(1 / 30.0f);
  ASSERT_EQ(receiver->got.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(receiver->got[static_cast<std::size_t>(i)], "StepCountReturned(" + std::to_string(i) + ")");
}
