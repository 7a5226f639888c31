/*
 * Exercises the Windows stack over real loopback sockets, with a second thread at the other end
 * where a blocking call needs one. The socket tests go through the global stack held by the
 * fixture, while TIdSocketListWindows is tested alone as a set of at most 64 entries. Failed
 * socket calls return Id_SOCKET_ERROR and leave a code for QueryLastError, whereas a set that is
 * too large raises EIdStackSetSizeExceeded. The cancellable connects share one cancel object, so
 * the successful and the refused connect have to come before Cancel.
 */
#include "platform/windows/IdStackWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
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

// The library's own last error is cleared by much that runs between a failed call and the look at
// its code; the stack keeps the code it read right at the call.
TEST_F(IdStackWindowsTest, TheCodeOutlivesWhatClearsTheLibrarysLastError) {
  // No stack call between here and the check may fail, or its code would replace the 10038 set by
  // this close.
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
  // A repeated handle is enough to pass the limit, since entries are counted and not distinct
  // sockets: 64 + 1 = 65.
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
  // Order is not kept: {1, 2, 3} becomes {3, 2}, so an index taken before a removal may name
  // another socket after it.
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
  // Can succeed before AcceptFrom runs, because the system completes the handshake for a listening
  // socket and queues the connection.
  ASSERT_EQ(stack_.ConnectSocketCancellable(client.SocketId(), Id_PF_INET, "127.0.0.1", listener.Port, *cancel), 0);
  TIdSocketHandle server;
  ASSERT_TRUE(server.AcceptFrom(listener.SocketId()));
  // Blocking again: a receive waits for the byte instead of failing with 10035.
  std::thread sender([&] {
    // The delay makes it likely that the receive starts before any data is there; a socket left
    // non-blocking by the cancellable connect would then return at once with an error.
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
  // This port accepted a connect above, so the failure comes from the earlier Cancel and not from
  // the address.
  EXPECT_EQ(stack_.ConnectSocketCancellable(late.SocketId(), Id_PF_INET, "127.0.0.1", listener.Port, *cancel),
            Id_SOCKET_ERROR);
  EXPECT_EQ(stack_.QueryLastError(), Id_WSAEINTR);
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
  // 7 is odd, so i * 7 modulo 256 runs through all 256 byte values before repeating: 0, 7, 14 and
  // so on. Line-end bytes are thus included, and a translation of them on the way would change the
  // contents.
  for (int i = 0; i < 100000; ++i) contents += static_cast<char>(i * 7);
  // The temporary stream closes at the end of the statement, so the file is written out before it
  // is sent.
  std::ofstream(path, std::ios::binary) << contents;
  TIdLoopbackPair pair;
  std::string received;
  // Reading has to run alongside the sending: 100000 bytes may not fit in the socket buffers, and
  // the sender would then wait for a reader that never starts. A result of 0 or less ends the
  // loop, so a dropped connection shows as a mismatch below.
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
