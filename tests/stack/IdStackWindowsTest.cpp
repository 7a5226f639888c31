#include "platform/windows/IdStackWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "connection/IdComponent.h"
#include "stack/IdException.h"
#include "tests/support/IdLoopback.h"

namespace {

// Keeps GlobalStack alive for the handles of a test.
class IdStackWindowsTest : public ::testing::Test {
 protected:
  TIdComponent keeper_;
  TIdStack& stack_ = *GlobalStack;
};

}  // namespace

TEST_F(IdStackWindowsTest, GlobalStackIsTheWindowsStackAndStartedTheLibrary) {
  EXPECT_NE(dynamic_cast<TIdStackWindows*>(&stack_), nullptr);
  EXPECT_TRUE(SocketLibraryStarted());
  EXPECT_EQ(ServeFileHook, &TransmitWholeFile);
}

TEST_F(IdStackWindowsTest, FailedCallsReportTheLibrarysCode) {
  TIdSocketHandle taken;
  BindLoopback(taken);
  TIdSocketHandle idle;  // bound, never listening: a connect to it is refused
  BindLoopback(idle);
  TIdSocketHandle first, second, third;
  for (TIdSocketHandle* handle : {&first, &second, &third}) handle->OpenHandle(Id_SOCK_STREAM, 0);
  struct Case {
    const char* what;
    std::function<std::int32_t()> call;
    std::int32_t want;
  };
  const Case cases[] = {
      {"close of no socket", [&] { return stack_.CloseSocketHandle(-1); }, 10038},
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

// The library's own last error is cleared by much that runs between a failed call and the look at
// its code; the stack keeps the code it read right at the call.
TEST_F(IdStackWindowsTest, TheCodeOutlivesWhatClearsTheLibrarysLastError) {
  ASSERT_EQ(stack_.CloseSocketHandle(-1), Id_SOCKET_ERROR);
  TIdLoopbackPair pair;  // successful socket calls
  std::mutex lock;
  { const std::lock_guard guard(lock); }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread([] {}).join();
  try {
    throw EIdException("thrown and caught");
  } catch (const EIdException&) {
  }
  EXPECT_EQ(stack_.QueryLastError(), 10038);
  try {
    stack_.CheckSocketResult(Id_SOCKET_ERROR);
    FAIL() << "no exception";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.ErrorCode, 10038);
    EXPECT_EQ(e.Message, "Socket Error # 10038\r\nSocket operation on non-socket.");
  }
}

TEST_F(IdStackWindowsTest, LastErrorIsKeptPerThread) {
  std::int32_t seenByOther = 0;
  EXPECT_EQ(stack_.CloseSocketHandle(-1), Id_SOCKET_ERROR);
  std::thread other([&] {
    stack_.SendData(-1, "x", -1, 0);
    seenByOther = stack_.QueryLastError();
  });
  other.join();
  EXPECT_EQ(seenByOther, 10022);
  EXPECT_EQ(stack_.QueryLastError(), 10038);
}

TEST_F(IdStackWindowsTest, WaitForSocketsKeepsOnlyTheReadyOnesAndHonoursTheTimeOut) {
  TIdLoopbackPair quiet;
  TIdLoopbackPair busy;
  ASSERT_EQ(busy.Client.SendBuffer("x", 1), 1);
  TIdSocketList readList{quiet.Server.SocketId(), busy.Server.SocketId()};
  TIdSocketList writeList{quiet.Client.SocketId()};
  EXPECT_EQ(stack_.WaitForSockets(&readList, &writeList, nullptr, 1000), 2);
  EXPECT_EQ(readList, TIdSocketList{busy.Server.SocketId()});
  EXPECT_EQ(writeList, TIdSocketList{quiet.Client.SocketId()});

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

TEST_F(IdStackWindowsTest, WaitForSocketsTakesSixtyFourSocketsAndRaisesBeforeWaitingOnMore) {
  // Datagram sockets are writable at once.
  std::vector<std::unique_ptr<TIdSocketHandle>> sockets;
  TIdSocketList full;
  for (int i = 0; i < 64; ++i) {
    sockets.push_back(std::make_unique<TIdSocketHandle>());
    sockets.back()->OpenHandle(Id_SOCK_DGRAM, 0);
    full.push_back(sockets.back()->SocketId());
  }
  EXPECT_EQ(stack_.WaitForSockets(nullptr, &full, nullptr, 1000), 64);
  EXPECT_EQ(full.size(), 64u);

  TIdSocketList tooMany = full;
  tooMany.push_back(full[0]);
  const auto start = std::chrono::steady_clock::now();
  try {
    stack_.WaitForSockets(nullptr, &tooMany, nullptr, EndlessWait);
    FAIL() << "no exception";
  } catch (const EIdStackSetSizeExceeded& e) {
    EXPECT_EQ(e.Message, "Set Size Exceeded.");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(tooMany.size(), 65u);
}

TEST(IdSocketListWindows, IncludeExcludeAndBounds) {
  TIdSocketListWindows set;
  for (TIdStackSocketHandle socket : {1, 2, 3}) set.Include(socket);
  set.Exclude(1);  // the last entry takes the place of the removed one
  ASSERT_EQ(set.Size(), 2);
  EXPECT_EQ(set.SocketAt(0), 3);
  EXPECT_EQ(set.SocketAt(1), 2);
  set.Exclude(9);  // not in the set
  EXPECT_EQ(set.Size(), 2);
  EXPECT_THROW(set.SocketAt(2), EIdStackSetSizeExceeded);
  EXPECT_THROW(set.SocketAt(-1), EIdStackSetSizeExceeded);

  while (set.Size() < 64) set.Include(2);  // a socket may be in the set more than once
  EXPECT_THROW(set.Include(4), EIdStackSetSizeExceeded);
  EXPECT_EQ(set.Size(), 64);
}

TEST_F(IdStackWindowsTest, CancellableConnectConnectsRefusesAndEndsOnCancel) {
  TIdSocketHandle listener;
  BindLoopback(listener);
  stack_.CheckSocketResult(stack_.ListenOnSocket(listener.SocketId(), 4));
  const std::unique_ptr<TIdConnectCancel> cancel = stack_.MakeConnectCancel();

  TIdSocketHandle client;
  client.OpenHandle(Id_SOCK_STREAM, 0);
  ASSERT_EQ(stack_.ConnectSocketCancellable(client.SocketId(), Id_PF_INET, "127.0.0.1", listener.Port, *cancel), 0);
  TIdSocketHandle server;
  ASSERT_TRUE(server.AcceptFrom(listener.SocketId()));
  // Blocking again: a receive waits for the byte instead of failing with 10035.
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.SendBuffer("y", 1);
  });
  char byte = 0;
  EXPECT_EQ(client.ReceiveBuffer(&byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  sender.join();

  TIdSocketHandle idle;
  BindLoopback(idle);
  TIdSocketHandle refused;
  refused.OpenHandle(Id_SOCK_STREAM, 0);
  EXPECT_EQ(stack_.ConnectSocketCancellable(refused.SocketId(), Id_PF_INET, "127.0.0.1", idle.Port, *cancel),
            Id_SOCKET_ERROR);
  EXPECT_EQ(stack_.QueryLastError(), 10061);

  cancel->Cancel();  // lasts: a connect begun afterwards ends at once
  TIdSocketHandle late;
  late.OpenHandle(Id_SOCK_STREAM, 0);
  EXPECT_EQ(stack_.ConnectSocketCancellable(late.SocketId(), Id_PF_INET, "127.0.0.1", listener.Port, *cancel),
            Id_SOCKET_ERROR);
  EXPECT_EQ(stack_.QueryLastError(), Id_WSAEINTR);
}

TEST_F(IdStackWindowsTest, LookUpsAndAddresses) {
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
}

TEST_F(IdStackWindowsTest, DatagramsCarryTheirSender) {
  TIdSocketHandle receiver;
  receiver.OpenHandle(Id_SOCK_DGRAM, 0);
  receiver.IP = "127.0.0.1";
  receiver.BindLocal();
  TIdSocketHandle sender;
  sender.OpenHandle(Id_SOCK_DGRAM, 0);
  sender.IP = "127.0.0.1";
  sender.BindLocal();
  ASSERT_EQ(stack_.SendDatagram(sender.SocketId(), "ping", 4, 0, "127.0.0.1", receiver.Port), 4);
  char buffer[16] = {};
  std::string ip;
  std::int32_t port = 0;
  ASSERT_EQ(stack_.ReceiveDatagram(receiver.SocketId(), buffer, sizeof buffer, 0, ip, port), 4);
  EXPECT_EQ(std::string(buffer, 4), "ping");
  EXPECT_EQ(ip, "127.0.0.1");
  EXPECT_EQ(port, sender.Port);
}

TEST_F(IdStackWindowsTest, TransmitWholeFileSendsTheFileAndGivesItsSize) {
  const std::string path = ::testing::TempDir() + "transmit-whole-file.bin";
  std::string contents;
  for (int i = 0; i < 100000; ++i) contents += static_cast<char>(i * 7);
  std::ofstream(path, std::ios::binary) << contents;
  TIdLoopbackPair pair;
  std::string received;
  std::thread reader([&] {
    char buffer[8192];
    while (received.size() < contents.size()) {
      const std::int32_t n = pair.Server.ReceiveBuffer(buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  EXPECT_EQ(TransmitWholeFile(pair.Client.SocketId(), path), static_cast<std::int64_t>(contents.size()));
  reader.join();
  EXPECT_EQ(received, contents);
  EXPECT_EQ(TransmitWholeFile(pair.Client.SocketId(), path + ".missing"), 0);
  std::remove(path.c_str());
}
