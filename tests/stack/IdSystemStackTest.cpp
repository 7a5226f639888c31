// The behaviour every system's stack shares, run against the stack of the system the tests run on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "connection/IdComponent.h"
#include "stack/IdException.h"
#include "tests/support/IdLoopback.h"

namespace {

// What a close of no socket fails with: Windows Sockets checks the handle itself and finds no
// socket; POSIX closes it and finds no open file, a code the POSIX stack passes on. And the length
// of the no-delay option: one byte from Windows Sockets, an int from POSIX.
#ifdef _WIN32
constexpr std::int32_t NoSocketCloseCode = 10038;
constexpr std::int32_t NoDelayOptionLength = 1;
#else
constexpr std::int32_t NoSocketCloseCode = 10009;
constexpr std::int32_t NoDelayOptionLength = sizeof(int);
#endif

// Keeps GlobalStack alive for the handles of a test.
class IdSystemStackTest : public ::testing::Test {
 protected:
  TIdComponent keeper_;
  TIdStack& stack_ = *GlobalStack;
};

}  // namespace

TEST_F(IdSystemStackTest, FailedCallsReportTheWindowsSocketsCode) {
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
      {"close of no socket", [&] { return stack_.CloseSocketHandle(-1); }, NoSocketCloseCode},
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

// The last error belongs to the thread that made the failed call.
TEST_F(IdSystemStackTest, LastErrorIsKeptPerThread) {
  std::int32_t seenByOther = 0;
  EXPECT_EQ(stack_.CloseSocketHandle(-1), Id_SOCKET_ERROR);
  std::thread other([&] {
    stack_.SendData(-1, "x", -1, 0);
    seenByOther = stack_.QueryLastError();
  });
  other.join();
  EXPECT_EQ(seenByOther, 10022);
  EXPECT_EQ(stack_.QueryLastError(), NoSocketCloseCode);
}

TEST_F(IdSystemStackTest, WaitForSocketsKeepsOnlyTheReadyOnesAndHonoursTheTimeOut) {
  TIdLoopbackPair quiet;
  TIdLoopbackPair busy;
  ASSERT_EQ(busy.Client.SendBuffer("x", 1), 1);
  TIdSocketList readList{quiet.Server.SocketId(), busy.Server.SocketId()};
  TIdSocketList writeList{quiet.Client.SocketId()};
  EXPECT_EQ(stack_.WaitForSockets(&readList, &writeList, nullptr, 1000), 2);
  EXPECT_EQ(readList, TIdSocketList{busy.Server.SocketId()});
  EXPECT_EQ(writeList, TIdSocketList{quiet.Client.SocketId()});
  TIdSocketList one{busy.Server.SocketId()};
  EXPECT_EQ(stack_.WaitForSockets(&one, nullptr, nullptr, 1000), 1);
  EXPECT_EQ(one, TIdSocketList{busy.Server.SocketId()});

  TIdSocketList nothing{quiet.Server.SocketId()};
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(stack_.WaitForSockets(&nothing, nullptr, nullptr, 0), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_TRUE(nothing.empty());

  nothing = {quiet.Server.SocketId()};
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(stack_.WaitForSockets(&nothing, nullptr, nullptr, 300), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(IdSystemStackTest, LookUpsOptionsAndAddresses) {
  EXPECT_EQ(stack_.HostToAddress("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(stack_.ResolveToAddress("LocalHost"), "127.0.0.1");
  EXPECT_FALSE(stack_.LocalHostName().empty());
  EXPECT_EQ(stack_.ServiceToPort("8080"), 8080);
  try {
    stack_.ServiceToPort("no-such-service");
    FAIL() << "no exception";
  } catch (const EIdInvalidServiceName& e) {
    EXPECT_EQ(e.Message, "no-such-service is not a valid service.");
  }
  EXPECT_EQ(stack_.PortToServices(70000)->Count(), 0);
  EXPECT_EQ(stack_.DescribeSocketError(11001), "Socket Error # 11001\r\nHost not found.");
  EXPECT_EQ(stack_.NetToHost16(stack_.HostToNet16(0x1234)), 0x1234);
  EXPECT_EQ(stack_.HostToNet32(0x01020304), 0x04030201u);

  TIdLoopbackPair pair;
  std::int32_t family = 0;
  std::string ip;
  std::int32_t port = 0;
  stack_.PeerAddressOf(pair.Client.SocketId(), family, ip, port);
  EXPECT_EQ(family, Id_PF_INET);
  EXPECT_EQ(ip, "127.0.0.1");
  EXPECT_EQ(port, pair.Listener.Port);
  stack_.LocalAddressOf(pair.Listener.SocketId(), family, ip, port);
  EXPECT_EQ(port, pair.Listener.Port);
  EXPECT_THROW(stack_.PeerAddressOf(pair.Listener.SocketId(), family, ip, port), EIdSocketError);

  const std::int32_t on = 1;
  EXPECT_EQ(stack_.SetSocketOption(pair.Client.SocketId(), Id_IPPROTO_TCP, Id_TCP_NODELAY, &on, sizeof on), 0);
  std::int32_t value = 0;
  std::int32_t length = sizeof value;
  EXPECT_EQ(stack_.GetSocketOption(pair.Client.SocketId(), Id_IPPROTO_TCP, Id_TCP_NODELAY, &value, length), 0);
  EXPECT_NE(value, 0);
  EXPECT_EQ(length, NoDelayOptionLength);
}
