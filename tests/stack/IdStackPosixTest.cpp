#include "platform/posix/IdStackPosix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "connection/IdComponent.h"
#include "stack/IdException.h"
#include "tests/support/IdLoopback.h"

namespace {

// Keeps GlobalStack alive for the handles of a test.
class IdStackPosixTest : public ::testing::Test {
 protected:
  TIdComponent keeper_;
  TIdStack& stack_ = *GlobalStack;
};

}  // namespace

TEST_F(IdStackPosixTest, GlobalStackIsThePosixStack) {
  EXPECT_NE(dynamic_cast<TIdStackPosix*>(&stack_), nullptr);
}

TEST_F(IdStackPosixTest, FailedCallsReportTheWindowsSocketsCode) {
  TIdSocketHandle taken;
  BindLoopback(taken);
  TIdSocketHandle idle;  // bound, never listening: a connect to it is refused
  BindLoopback(idle);
  // Sockets of their own, kept open until the codes are read: closing one may fail and set a code.
  TIdSocketHandle first, second, third;
  for (TIdSocketHandle* handle : {&first, &second, &third}) handle->OpenHandle(Id_SOCK_STREAM, 0);
  struct Case {
    const char* what;
    std::function<std::int32_t()> call;
    std::int32_t want;
  };
  const Case cases[] = {
      {"close of no socket", [&] { return stack_.CloseSocketHandle(-1); }, 10009},
      {"bind to a port in use",
       [&] { return stack_.BindSocket(first.SocketId(), Id_PF_INET, "127.0.0.1", taken.Port); }, 10048},
      {"bind to an address of no interface",
       [&] { return stack_.BindSocket(second.SocketId(), Id_PF_INET, "192.0.2.1", 0); }, 10049},
      {"connect refused", [&] { return stack_.ConnectSocket(third.SocketId(), Id_PF_INET, "127.0.0.1", idle.Port); },
       10061},
      {"port out of range", [&] { return stack_.ConnectSocket(taken.SocketId(), Id_PF_INET, "127.0.0.1", 70000); },
       10022},
      {"negative length", [&] { return stack_.SendData(taken.SocketId(), "x", -1, 0); }, 10022},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), Id_SOCKET_ERROR) << c.what;
    EXPECT_EQ(stack_.QueryLastError(), c.want) << c.what;
  }
}

TEST_F(IdStackPosixTest, RefusedConnectRaisesWithTheExactText) {
  TIdSocketHandle idle;
  BindLoopback(idle);
  TIdSocketHandle client;
  client.OpenHandle(Id_SOCK_STREAM, 0);
  client.SetPeerEndpoint("127.0.0.1", idle.Port);
  const std::int32_t result = client.ConnectToPeer(Id_PF_INET);
  EXPECT_EQ(result, Id_SOCKET_ERROR);
  try {
    stack_.CheckSocketResult(result);
    FAIL() << "no exception";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.ErrorCode, 10061);
    EXPECT_EQ(e.Message, "Socket Error # 10061\r\nConnection refused.");
  }
  EXPECT_EQ(stack_.LastErrorCode, 10061);
}

TEST_F(IdStackPosixTest, ReservedInvalidNamesAreNotFoundWithoutAQuery) {
  for (const char* name : {"nonexistent.invalid", "NONEXISTENT.INVALID.", "invalid"}) {
    try {
      stack_.ResolveToAddress(name);
      FAIL() << name;
    } catch (const EIdSocketError& e) {
      EXPECT_EQ(e.ErrorCode, 11001) << name;
      EXPECT_EQ(e.Message, "Socket Error # 11001\r\nHost not found.") << name;
    }
    EXPECT_EQ(stack_.LastErrorCode, 11001);
  }
  EXPECT_EQ(stack_.HostToAddress("127.0.0.1"), "127.0.0.1");
}

TEST_F(IdStackPosixTest, WaitForSocketsKeepsOnlyTheReadyOnes) {
  TIdLoopbackPair quiet;
  TIdLoopbackPair busy;
  ASSERT_EQ(busy.Client.SendBuffer("x", 1), 1);
  TIdSocketList readList{quiet.Server.SocketId(), busy.Server.SocketId()};
  TIdSocketList writeList{quiet.Client.SocketId()};
  EXPECT_EQ(stack_.WaitForSockets(&readList, &writeList, nullptr, 1000), 2);
  EXPECT_EQ(readList, TIdSocketList{busy.Server.SocketId()});
  EXPECT_EQ(writeList, TIdSocketList{quiet.Client.SocketId()});

  TIdSocketList nothingYet{quiet.Server.SocketId()};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(stack_.WaitForSockets(&nothingYet, nullptr, nullptr, 0), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_TRUE(nothingYet.empty());
}

TEST_F(IdStackPosixTest, WaitForSocketsFailsInsteadOfWaitingOnNothing) {
  TIdSocketList none{Id_INVALID_SOCKET};
  TIdSocketList empty;
  struct Case {
    const char* what;
    TIdSocketList* list;
    std::int32_t timeOut;
    std::int32_t want;
  };
  const Case cases[] = {{"no socket in the list", &none, EndlessWait, 10038},
                        {"empty list", &empty, EndlessWait, 10022},
                        {"no list", nullptr, EndlessWait, 10022},
                        {"negative time-out", &none, -7, 10022}};
  for (const Case& c : cases) {
    EXPECT_EQ(stack_.WaitForSockets(c.list, nullptr, nullptr, c.timeOut), Id_SOCKET_ERROR) << c.what;
    EXPECT_EQ(stack_.QueryLastError(), c.want) << c.what;
  }
}

TEST_F(IdStackPosixTest, SendingToAClosedPeerFailsWithoutKillingTheProcess) {
  TIdLoopbackPair pair;
  pair.Server.ReleaseSocket();
  const std::string block(4096, 'x');
  std::int32_t result = 0;
  for (int i = 0; i < 1000 && result != Id_SOCKET_ERROR; ++i) {
    result = pair.Client.SendBuffer(block.data(), static_cast<std::int32_t>(block.size()));
    if (result != Id_SOCKET_ERROR) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(result, Id_SOCKET_ERROR);
  const std::int32_t code = stack_.QueryLastError();
  EXPECT_TRUE(code == 10054 || code == 10058) << code;
}

TEST_F(IdStackPosixTest, ServiceToPortTakesNumbersAndRejectsUnknownNames) {
  EXPECT_EQ(stack_.ServiceToPort("8080"), 8080);
  try {
    stack_.ServiceToPort("no-such-service");
    FAIL() << "no exception";
  } catch (const EIdInvalidServiceName& e) {
    EXPECT_EQ(e.Message, "no-such-service is not a valid service.");
  }
  EXPECT_EQ(stack_.PortToServices(70000)->Count(), 0);
}

TEST_F(IdStackPosixTest, OptionsAndAddressesOfAConnection) {
  TIdLoopbackPair pair;
  const std::int32_t on = 1;
  EXPECT_EQ(stack_.SetSocketOption(pair.Client.SocketId(), Id_IPPROTO_TCP, Id_TCP_NODELAY, &on, sizeof on), 0);
  std::int32_t value = 0;
  std::int32_t length = sizeof value;
  EXPECT_EQ(stack_.GetSocketOption(pair.Client.SocketId(), Id_IPPROTO_TCP, Id_TCP_NODELAY, &value, length), 0);
  EXPECT_NE(value, 0);
  EXPECT_EQ(length, static_cast<std::int32_t>(sizeof value));

  std::int32_t family = 0;
  std::string ip;
  std::int32_t port = 0;
  stack_.PeerAddressOf(pair.Client.SocketId(), family, ip, port);
  EXPECT_EQ(family, Id_PF_INET);
  EXPECT_EQ(ip, "127.0.0.1");
  EXPECT_EQ(port, pair.Listener.Port);
  EXPECT_THROW(stack_.PeerAddressOf(pair.Listener.SocketId(), family, ip, port), EIdSocketError);
}

// The last error belongs to the thread that made the failed call.
TEST_F(IdStackPosixTest, LastErrorIsKeptPerThread) {
  std::int32_t seenByOther = 0;
  EXPECT_EQ(stack_.CloseSocketHandle(-1), Id_SOCKET_ERROR);
  std::thread other([&] {
    stack_.SendData(-1, "x", -1, 0);
    seenByOther = stack_.QueryLastError();
  });
  other.join();
  EXPECT_EQ(seenByOther, 10022);
  EXPECT_EQ(stack_.QueryLastError(), 10009);
}
