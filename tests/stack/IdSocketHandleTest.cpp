#include "stack/IdSocketHandle.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "connection/IdAntiFreeze.h"
#include "connection/IdComponent.h"
#include "stack/IdException.h"
#include "tests/support/CountingPump.h"
#include "tests/support/IdLoopback.h"
#include "tests/support/Raising.h"
#include "util/IdMessagePump.h"

namespace {

class IdSocketHandleTest : public ::testing::Test {
 protected:
  TIdComponent keeper_;  // keeps GlobalStack
};

}  // namespace

TEST_F(IdSocketHandleTest, StartsEmptyAndReleasesOnce) {
  TIdSocketHandle handle;
  EXPECT_EQ(handle.SocketId(), Id_INVALID_SOCKET);
  EXPECT_FALSE(handle.IsOpen());
  EXPECT_EQ(handle.Port, 0);
  EXPECT_EQ(handle.IP, "");
  handle.OpenHandle(Id_SOCK_STREAM, 0);
  EXPECT_TRUE(handle.IsOpen());
  const TIdStackSocketHandle socket = handle.SocketId();
  handle.ReleaseSocket();
  EXPECT_FALSE(handle.IsOpen());
  EXPECT_EQ(handle.SocketId(), socket);  // kept for the caller to see
  handle.ReleaseSocket();
}

TEST_F(IdSocketHandleTest, BindLocalWithoutRangeTakesTheSystemsPort) {
  TIdSocketHandle handle;
  handle.OpenHandle(Id_SOCK_STREAM, 0);
  handle.BindLocal();
  EXPECT_GT(handle.Port, 0);
  EXPECT_EQ(handle.IP, "0.0.0.0");
}

TEST_F(IdSocketHandleTest, BindLocalInARangeTakesTheHighestFreePort) {
  std::vector<std::unique_ptr<TIdSocketHandle>> holders;
  const std::int32_t base = ReserveConsecutivePorts(3, holders);
  holders[0]->ReleaseSocket();
  holders[1]->ReleaseSocket();  // base + 2 stays in use
  TIdSocketHandle handle;
  handle.OpenHandle(Id_SOCK_STREAM, 0);
  handle.IP = "127.0.0.1";
  handle.ClientPortMin = base;
  handle.ClientPortMax = base + 2;
  handle.BindLocal();
  EXPECT_EQ(handle.Port, base + 1);
}

TEST_F(IdSocketHandleTest, BindLocalFailuresNameTheirCause) {
  std::vector<std::unique_ptr<TIdSocketHandle>> holders;
  const std::int32_t base = ReserveConsecutivePorts(2, holders);
  struct Case {
    const char* what;
    std::int32_t port, min, max;
    std::string wantMessage;
    std::int32_t wantPort;
  };
  const Case cases[] = {
      {"inverted range", 0, 5002, 5000, "Invalid Port Range (5002 - 5000)", 0},
      {"every port of the range in use", 0, base, base + 1,
       "Can not bind in port range (" + std::to_string(base) + " - " + std::to_string(base + 1) + ")", base},
      {"a set port ignores the range", base, base + 2, base + 3,
       "Could not bind socket. Address and port are already in use.", base},
  };
  for (const Case& c : cases) {
    TIdSocketHandle handle;
    handle.OpenHandle(Id_SOCK_STREAM, 0);
    handle.IP = "127.0.0.1";
    handle.Port = c.port;
    handle.ClientPortMin = c.min;
    handle.ClientPortMax = c.max;
    EXPECT_EQ(MessageOf<EIdSocketHandleError>([&] { handle.BindLocal(); }), c.wantMessage) << c.what;
    EXPECT_EQ(handle.Port, c.wantPort) << c.what;
  }
}

TEST_F(IdSocketHandleTest, ConnectAndAcceptFillBothEnds) {
  TIdLoopbackPair pair;
  EXPECT_EQ(pair.Client.RemoteIP, "127.0.0.1");
  EXPECT_EQ(pair.Client.RemotePort, pair.Listener.Port);
  EXPECT_EQ(pair.Client.IP, "127.0.0.1");
  EXPECT_TRUE(pair.Server.IsOpen());
  EXPECT_EQ(pair.Server.Port, pair.Listener.Port);
  EXPECT_EQ(pair.Server.RemotePort, pair.Client.Port);

  ASSERT_EQ(pair.Client.SendBuffer("ping", 4), 4);
  ASSERT_TRUE(pair.Server.WaitReadable(5000));
  char buffer[8] = {};
  EXPECT_EQ(pair.Server.ReceiveBuffer(buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "ping");

  pair.Client.ReleaseSocket();  // the peer's close is readable too, as 0 bytes
  ASSERT_TRUE(pair.Server.WaitReadable(EndlessWait));
  EXPECT_EQ(pair.Server.ReceiveBuffer(buffer, sizeof buffer), 0);
}

TEST_F(IdSocketHandleTest, AcceptFromANonListeningSocketRaises) {
  TIdSocketHandle notListening;
  BindLoopback(notListening);
  TIdSocketHandle handle;
  try {
    handle.AcceptFrom(notListening.SocketId());
    FAIL() << "no exception";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.ErrorCode, 10022);
  }
  EXPECT_FALSE(handle.IsOpen());
}

TEST_F(IdSocketHandleTest, SetOptionRaisesForAFailedCall) {
  TIdSocketHandle handle;
  handle.OpenHandle(Id_SOCK_STREAM, 0);
  const std::int32_t on = 1;
  handle.SetOption(Id_IPPROTO_TCP, Id_TCP_NODELAY, &on, sizeof on);
  EXPECT_THROW(handle.SetOption(Id_IPPROTO_TCP, Id_TCP_NODELAY, &on, -1), EIdSocketError);
}

TEST_F(IdSocketHandleTest, WaitReadableOnAClosedHandleIsAGracefulClose) {
  TIdSocketHandle handle;
  EXPECT_THROW(handle.WaitReadable(0), EIdConnClosedGracefully);
  handle.OpenHandle(Id_SOCK_STREAM, 0);
  handle.ReleaseSocket();
  try {
    handle.WaitReadable(0);
    FAIL() << "no exception";
  } catch (const EIdConnClosedGracefully& e) {
    EXPECT_EQ(e.Message, "Connection Closed Gracefully.");
  }
}

TEST_F(IdSocketHandleTest, WaitReadableWithoutAntiFreezeIsOneWait) {
  TCountingPump pump;
  TIdLoopbackPair pair;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(pair.Server.WaitReadable(60));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(55));
  EXPECT_EQ(pump.Pumps, 0);
}

TEST_F(IdSocketHandleTest, WaitReadableIsSlicedForTheAntiFreeze) {
  struct Case {
    const char* what;
    std::int32_t idleTimeOut;
    std::int32_t timeOut;
    bool dataFirst;  // bytes are waiting before the wait starts
    bool want;
    int wantPumps;
  };
  const Case cases[] = {
      {"slices of 20, 50 and 50 ms", 50, 120, false, false, 3},
      {"a short wait is one slice", 50, 30, false, false, 1},
      {"data ends the wait without pumping", 50, 120, true, true, 0},
      {"an IdleTimeOut of 0 still ends", 0, 5, false, false, 5},
  };
  for (const Case& c : cases) {
    TCountingPump pump;
    TIdAntiFreeze antiFreeze;
    antiFreeze.IdleTimeOut = c.idleTimeOut;
    TIdLoopbackPair pair;
    if (c.dataFirst) {
      ASSERT_EQ(pair.Client.SendBuffer("x", 1), 1);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pair.Server.WaitReadable(c.timeOut), c.want) << c.what;
    EXPECT_EQ(pump.Pumps, c.wantPumps) << c.what;
    if (!c.want) {
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.timeOut)) << c.what;
    }
  }
}

TEST_F(IdSocketHandleTest, EndlessWaitPumpsUntilDataComes) {
  TCountingPump pump;
  TIdAntiFreeze antiFreeze;
  antiFreeze.IdleTimeOut = 10;
  TIdLoopbackPair pair;
  pump.OnPump = [&](int APumps) {
    if (APumps == 3) pair.Client.SendBuffer("x", 1);
  };
  EXPECT_TRUE(pair.Server.WaitReadable(EndlessWait));
  EXPECT_EQ(pump.Pumps, 3);
}

TEST_F(IdSocketHandleTest, AHandlerThatClosesTheHandleEndsTheWait) {
  TCountingPump pump;
  TIdAntiFreeze antiFreeze;
  antiFreeze.IdleTimeOut = 10;
  TIdLoopbackPair pair;
  pump.OnPump = [&](int) { pair.Server.ReleaseSocket(); };
  EXPECT_THROW(pair.Server.WaitReadable(1000), EIdConnClosedGracefully);
  EXPECT_EQ(pump.Pumps, 1);
}

TEST_F(IdSocketHandleTest, AFailedWaitRaisesItsCodeAtOnceInsteadOfTimingOut) {
  // A reset peer leaves an error pending on the socket; a descriptor closed behind the handle's
  // back is no socket any more. Each wait fails with its code, also an endless one under the
  // anti-freeze, which must neither spin nor pass the failure off as a time-out.
  struct Case {
    const char* what;
    std::function<void(TIdLoopbackPair&)> spoil;
    std::int32_t wantCode;
    const char* wantText;
  };
  const Case cases[] = {
      {"reset by the peer",
       [](TIdLoopbackPair& APair) {
         const linger abort{1, 0};
         GlobalStack->SetSocketOption(APair.Client.SocketId(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
         GlobalStack->CloseSocketHandle(APair.Client.SocketId());  // no shutdown first: the peer hears only the reset
         APair.Client.ClearBinding(false);
       },
       10054, "Socket Error # 10054\r\nConnection reset by peer."},
      {"closed behind the handle",
       [](TIdLoopbackPair& APair) { GlobalStack->CloseSocketHandle(APair.Server.SocketId()); }, 10038,
       "Socket Error # 10038\r\nSocket operation on non-socket."},
  };
  for (const Case& c : cases) {
    for (const bool antiFreezeApplies : {false, true}) {
      TCountingPump pump;
      pump.OnPump = [](int APumps) {
        if (APumps > 100) throw std::runtime_error("the wait spins");
      };
      std::unique_ptr<TIdAntiFreeze> antiFreeze;
      if (antiFreezeApplies) {
        antiFreeze = std::make_unique<TIdAntiFreeze>();
        antiFreeze->IdleTimeOut = 5;
      }
      TIdLoopbackPair pair;
      c.spoil(pair);
#ifdef _WIN32
      // The sockets of Windows report a reset peer as readable, and the reset shows on the receive;
      // under Wine that receive may even read as an orderly close.
      if (c.wantCode == 10054) {
        EXPECT_TRUE(pair.Server.WaitReadable(antiFreezeApplies ? EndlessWait : 2000)) << c.what;
        char byte = 0;
        const std::int32_t received = pair.Server.ReceiveBuffer(&byte, 1);
        EXPECT_TRUE(received == 0 || (received == Id_SOCKET_ERROR && GlobalStack->QueryLastError() == 10054))
            << received;
        continue;
      }
#endif
      const auto e = Caught<EIdSocketError>([&] { pair.Server.WaitReadable(antiFreezeApplies ? EndlessWait : 2000); });
      ASSERT_TRUE(e) << c.what;
      EXPECT_EQ(e->ErrorCode, c.wantCode) << c.what;
      EXPECT_EQ(e->Message, c.wantText) << c.what;
      EXPECT_EQ(pump.Pumps, 0) << c.what;
    }
  }
}

TEST_F(IdSocketHandleTest, CopySettingsFromTakesTheEndsOnly) {
  TIdLoopbackPair pair;
  pair.Client.ClientPortMin = 7000;
  pair.Client.ClientPortMax = 7010;
  TIdSocketHandle copy;
  copy.CopySettingsFrom(pair.Client);
  EXPECT_EQ(copy.IP, pair.Client.IP);
  EXPECT_EQ(copy.Port, pair.Client.Port);
  EXPECT_EQ(copy.RemoteIP, "127.0.0.1");
  EXPECT_EQ(copy.RemotePort, pair.Listener.Port);
  EXPECT_EQ(copy.ClientPortMin, 0);
  EXPECT_FALSE(copy.IsOpen());
  EXPECT_EQ(copy.SocketId(), Id_INVALID_SOCKET);

  TIdSocketHandle assigned;
  assigned.Assign(pair.Server);
  EXPECT_EQ(assigned.RemotePort, pair.Client.Port);
  EXPECT_THROW(assigned.CopySettingsFrom(TComponent()), EConvertError);
}
