/*
 * Runs the global stack against real sockets on the loopback address and checks that POSIX
 * failures come back as Windows Sockets codes, such as 10061 for a refused connect. Socket calls
 * report failure by returning Id_SOCKET_ERROR; the code is then read with QueryLastError, or
 * turned into an EIdSocketError by CheckSocketResult, which also leaves it in LastErrorCode. A
 * code has to be read before another failing call replaces it.
 */
#include "platform/posix/IdStackPosix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "connection/IdComponent.h"
#include "stack/IdException.h"
#include "tests/support/IdLoopback.h"

namespace {

// Keeps GlobalStack alive for the handles of a test.
class IdStackPosixTest : public ::testing::Test {
 protected:
  TIdComponent keeper_;
  // Must stay below keeper_: members are initialised in declaration order, and GlobalStack is
  // dereferenced here.
  TIdStack& stack_ = *GlobalStack;
};

}  // namespace

TEST_F(IdStackPosixTest, GlobalStackIsThePosixStack) {
  EXPECT_NE(dynamic_cast<TIdStackPosix*>(&stack_), nullptr);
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

TEST_F(IdStackPosixTest, WaitForSocketsFailsInsteadOfWaitingOnNothing) {
  TIdSocketList none{Id_INVALID_SOCKET};
  TIdSocketList empty;
  const int closedNumber = ::dup(0);  // a number that no open descriptor holds once closed
  ::close(closedNumber);
  TIdSocketList closed{closedNumber};
  struct Case {
    const char* what;
    TIdSocketList* list;
    std::int32_t timeOut;
    std::int32_t want;
  };
  // The -7 is tried on a list without a socket, and 10022 instead of 10038 shows that the time-out
  // is checked first. The endless waits would hang the test if the call really waited.
  const Case cases[] = {{"no socket in the list", &none, EndlessWait, 10038},
                        {"empty list", &empty, EndlessWait, 10022},
                        {"no list", nullptr, EndlessWait, 10022},
                        {"negative time-out", &none, -7, 10022},
                        {"a closed descriptor", &closed, 0, 10038}};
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
  // The first send after the peer closed can still succeed, since the data is only queued locally;
  // the failure shows once the peer's reset has arrived. Hence up to 1000 tries, a millisecond
  // apart. An unsuppressed SIGPIPE would end the process here.
  for (int i = 0; i < 1000 && result != Id_SOCKET_ERROR; ++i) {
    result = pair.Client.SendBuffer(block.data(), static_cast<std::int32_t>(block.size()));
    if (result != Id_SOCKET_ERROR) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(result, Id_SOCKET_ERROR);
  const std::int32_t code = stack_.QueryLastError();
  EXPECT_TRUE(code == 10054 || code == 10058) << code;
}
