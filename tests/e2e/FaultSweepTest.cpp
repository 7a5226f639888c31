// Every socket call of one full exchange fails in turn: a threaded connect through a SOCKS 5 proxy
// with a login, a redirect, a chunked body with a trailer and a cookie, then a second exchange on
// the kept connection. For each failed call: the exception has the right class (or the exchange
// recovered on a new connection, or the call's result is ignored), work spans are paired, no
// socket, descriptor or thread is left behind, and the same client completes a fresh exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "connection/IdIOHandlerSocket.h"
#include "connection/IdSocks.h"
#include "http/IdHTTP.h"
#include "stack/IdException.h"
#include "tests/support/Bytes.h"
#include "tests/support/FaultStack.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/Raising.h"
#include "tests/support/RequestHead.h"

namespace {

using namespace std::chrono_literals;

const std::string Moved = "HTTP/1.1 302 Found\r\nLocation: /page\r\nContent-Length: 5\r\n\r\nmoved";
const std::string Chunked =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nSet-Cookie: session=abc; path=/\r\n\r\n"
    "5\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: yes\r\n\r\n";

// A SOCKS 5 proxy that wants the login "user"/"secret" and then plays the origin itself: /start
// redirects to /page, /page is chunked and sets a cookie, anything else echoes the cookie it got.
void ServeProxiedOrigin(TTestPeer& APeer) {
  if (APeer.ReadExactly(3) != Bytes({5, 1, 2})) return;
  APeer.Write(Bytes({5, 2}));
  const std::string login = APeer.ReadExactly(2 + 4 + 1 + 6);
  if (login != Bytes({1, 4}) + "user" + Bytes({6}) + "secret") return;
  APeer.Write(Bytes({1, 0}));
  const std::string head = APeer.ReadExactly(5);
  if (head.size() != 5) return;
  APeer.ReadExactly(static_cast<unsigned char>(head[4]) + std::size_t{2});
  APeer.Write(Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 80}));
  for (;;) {
    const std::string request = APeer.ReadRequest();
    if (request.empty()) return;
    if (request.starts_with("GET /start ")) {
      APeer.Write(Moved);
    } else if (request.starts_with("GET /page ")) {
      APeer.Write(Chunked);
    } else {
      const std::string cookie = HeaderValue(request, "Cookie");
      APeer.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(cookie.size()) + "\r\n\r\n" + cookie);
    }
  }
}

// The client side: an HTTP client on its own socket handler, through the proxy, with its work
// spans counted.
struct TSweptClient {
  TIdIOHandlerSocket handler;
  TIdHTTP http;
  int openSpans = 0;

  explicit TSweptClient(std::int32_t AProxyPort) {
    handler.SocksInfo().Version = svSocks5;
    handler.SocksInfo().Host = "127.0.0.1";
    handler.SocksInfo().Port = AProxyPort;
    handler.SocksInfo().Authentication = saUsernamePassword;
    handler.SocksInfo().Username = "user";
    handler.SocksInfo().Password = "secret";
    handler.UseNagle = false;  // a socket option set on each connect
    http.SetIOHandler(&handler);
    http.ReadTimeout = 5000;  // a connect with a time-out runs on its thread
    http.HandleRedirects = true;
    http.OnWorkBegin = [this](TComponent&, TWorkMode, std::int32_t) { ++openSpans; };
    http.OnWorkEnd = [this](TComponent&, TWorkMode) { --openSpans; };
  }

  // The page behind the redirect, then the cookie it set, read back on the kept connection, which
  // is then closed.
  std::string Exchange() {
    std::string pages = http.FetchDocument("http://origin.test/start");
    pages += "|" + http.FetchDocument("http://origin.test/again");
    http.CloseConnection();
    return pages;
  }
};

const std::string WholeExchange = "hello world|session=abc";

// The exception classes a failure of ACall may end the exchange with.
std::vector<std::string> AllowedOutcomes(const std::string& ACall, bool AOffThread) {
  const auto name = [](const std::type_info& AType) { return std::string(AType.name()); };
  // On the connect thread every failure becomes the connect's.
  if (AOffThread) return {name(typeid(EIdConnectException))};
  if (ACall == "OpenSocket") return {name(typeid(EIdInvalidSocket))};
  // The SOCKS 5 negotiation turns every failure to hear the proxy into its own.
  if (ACall == "ReceiveData" || ACall == "WaitForSockets") {
    return {name(typeid(EIdSocketError)), name(typeid(EIdSocksServerRespondError))};
  }
  return {name(typeid(EIdSocketError))};
}

// The class part of an OutcomeOf text.
std::string ClassOf(const std::string& AOutcome) {
  return AOutcome.substr(0, AOutcome.find(':'));
}

void Sweep(std::int32_t ACode) {
  // One clean run counts the calls.
  std::int32_t calls = 0;
  {
    TFaultStackScope faults;
    TLoopbackServer proxy([](TTestPeer& APeer, int) { ServeProxiedOrigin(APeer); });
    TSweptClient client(proxy.Port());
    ASSERT_EQ(client.Exchange(), WholeExchange);
    calls = faults.Calls();
    ASSERT_EQ(proxy.Accepted(), 1) << "the second exchange goes over the kept connection";
  }
  for (std::int32_t n = 1; n <= calls; ++n) {
    const int descriptors = OpenDescriptorCount();
    const int threads = SettledThreadCount();
    TFaultStackScope faults;
    TLoopbackServer proxy([](TTestPeer& APeer, int) { ServeProxiedOrigin(APeer); });
    std::string failedCall;
    {
      TSweptClient client(proxy.Port());
      faults.FailCall(n, ACode);
      std::string pages;
      const std::string outcome = OutcomeOf([&] { pages = client.Exchange(); });
      failedCall = faults.FailedCall();
      const std::string where = "call " + std::to_string(n) + " (" + failedCall + "), code " + std::to_string(ACode);
      if (outcome == "done") {
        EXPECT_EQ(pages, WholeExchange) << where;
        // Success counts only where the failed call's result is ignored or a retry recovered; a run
        // that needed fewer calls than the clean one (the peer's bytes came in fewer pieces) failed
        // none.
        const bool ignored = failedCall.empty() || failedCall == "ShutdownSocket" || failedCall == "CloseSocketHandle";
        EXPECT_TRUE(ignored || proxy.Accepted() > 1) << where << ": a failure reported as success";
      } else {
        const std::vector<std::string> allowed = AllowedOutcomes(failedCall, faults.FailedOffThread());
        EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), ClassOf(outcome)) != allowed.end())
            << where << ": " << outcome;
      }
      EXPECT_EQ(client.openSpans, 0) << where << ": work spans unpaired";

      faults.FailCall(0, 0);
      EXPECT_EQ(OutcomeOf([&] { pages = client.http.FetchDocument("http://origin.test/start"); }), "done") << where;
      EXPECT_EQ(pages, "hello world") << where;
      EXPECT_EQ(client.openSpans, 0) << where;
    }
    proxy.Stop();
    const std::string where = "call " + std::to_string(n) + " (" + failedCall + "), code " + std::to_string(ACode);
    EXPECT_EQ(faults.LiveSockets(), 0) << where;
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << where;
    EXPECT_EQ(ThreadCountDownTo(threads), threads) << where;
  }
}

}  // namespace

TEST(FaultSweep, EveryFailedCallOfAFullExchangeIsReportedAndLeavesNothingBehind) {
  // 10055 is no code any caller tolerates; 10053 is one the receive and send paths read as a
  // connection that is gone.
  for (const std::int32_t code : {10055, 10053}) {
    SCOPED_TRACE("code " + std::to_string(code));
    Sweep(code);
  }
}
