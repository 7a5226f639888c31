// The connect that another thread can end: the operation the connect thread relies on.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "connection/IdComponent.h"
#include "stack/IdSocketHandle.h"
#include "tests/support/FullListener.h"
#include "tests/support/IdLoopback.h"

namespace {

class IdConnectCancelThreadTest : public ::testing::Test {
 protected:
  TIdComponent keeper_;  // keeps GlobalStack alive
  TIdStack& stack_ = *GlobalStack;
};

}  // namespace

TEST_F(IdConnectCancelThreadTest, ConnectsFailsOrEndsWhenCancelled) {
  TIdSocketHandle listener;
  BindLoopback(listener);
  stack_.CheckSocketResult(stack_.ListenOnSocket(listener.SocketId(), 4));
  TIdSocketHandle idle;  // bound, never listening: a connect to it is refused
  BindLoopback(idle);
  TFullListener full;
  struct Case {
    const char* what;
    std::int32_t port;
    bool cancelFirst;
    std::int32_t wantError;  // 0: connected
  };
  const Case cases[] = {
      {"listening", listener.Port, false, 0},
      {"refused", idle.Port, false, 10061},
      {"cancelled before it began", full.Port(), true, 10004},
  };
  for (const Case& c : cases) {
    TIdSocketHandle client;
    client.OpenHandle(Id_SOCK_STREAM, 0);
    client.SetPeerEndpoint("127.0.0.1", c.port);
    const auto cancel = stack_.MakeConnectCancel();
    if (c.cancelFirst) cancel->Cancel();
    const std::int32_t result = client.ConnectToPeer(Id_PF_INET, cancel.get());
    EXPECT_EQ(result, c.wantError == 0 ? 0 : Id_SOCKET_ERROR) << c.what;
    if (c.wantError != 0) {
      EXPECT_EQ(stack_.QueryLastError(), c.wantError) << c.what;
    } else {
      EXPECT_EQ(client.RemotePort, c.port);
      EXPECT_EQ(client.SendBuffer("x", 1), 1) << "the socket blocks again after the connect";
    }
  }
}

TEST_F(IdConnectCancelThreadTest, ACancelFromAnotherThreadEndsAConnectInProgress) {
  TFullListener full;
  TIdSocketHandle client;
  client.OpenHandle(Id_SOCK_STREAM, 0);
  client.SetPeerEndpoint("127.0.0.1", full.Port());
  const auto cancel = stack_.MakeConnectCancel();
  std::int32_t result = 0;
  std::int32_t error = 0;
  std::thread connecting([&] {
    result = client.ConnectToPeer(Id_PF_INET, cancel.get());
    error = stack_.QueryLastError();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  cancel->Cancel();
  cancel->Cancel();  // twice is once
  connecting.join();
  EXPECT_EQ(result, Id_SOCKET_ERROR);
  EXPECT_EQ(error, 10004);
}
