// Every socket call of a TLS exchange fails in turn, the TLS bytes included: they go through the
// handler's own BIO over the stack, so the failing stack sees them. Against nginx over TLS: a
// threaded connect, the handshake, a page, a second page on the kept connection, then the close
// with its close_notify. For each failed call: the right class, nothing left behind, and the same
// client fetches again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "connection/IdSSLIOHandlerSocket.h"
#include "http/IdHTTP.h"
#include "stack/IdException.h"
#include "tests/support/ExternalServers.h"
#include "tests/support/FaultStack.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/Raising.h"
#include "tests/support/TestCertificates.h"

namespace {

struct TSweptClient {
  TIdSSLIOHandlerSocket handler;
  TIdHTTP http;
  int connects = 0;

  TSweptClient(const std::string& ACaFile, std::int32_t APort) : url("https://127.0.0.1:" + std::to_string(APort)) {
    handler.SSLOptions.RootCertFile = ACaFile;
    http.SetIOHandler(&handler);
    http.ReadTimeout = 5000;  // a connect with a time-out runs on its thread
    http.OnConnected = [this](TComponent&) { ++connects; };
  }
  std::string Pages() { return http.FetchDocument(url + "/a.html") + "|" + http.FetchDocument(url + "/b.html"); }
  std::string url;
};

std::string ClassOf(const std::string& AOutcome) {
  return AOutcome.substr(0, AOutcome.find(':'));
}

}  // namespace

TEST(HTTPSFaultSweep, EveryFailedCallOfATlsExchangeIsReportedAndLeavesNothingBehind) {
  if (!ProgramAvailable("nginx") || !ProgramAvailable("openssl")) GTEST_SKIP() << "nginx or openssl missing";
  const TTestCertificates certificates;
  TTempDir site;
  site.WriteFile("a.html", "first");
  site.WriteFile("b.html", "second");
  TTlsNginxServer nginx(site.Path(), certificates.Server);
  const std::string whole = "first|second";
  const auto name = [](const std::type_info& AType) { return std::string(AType.name()); };

  // One clean run counts the calls of the exchange and the close after it.
  std::int32_t calls = 0;
  {
    TFaultStackScope faults;
    TSweptClient client(certificates.CaFile, nginx.Port());
    ASSERT_EQ(client.Pages(), whole);
    client.http.CloseConnection();
    calls = faults.Calls();
    ASSERT_EQ(client.connects, 1);
  }
  for (const std::int32_t code : {10055, 10053}) {
    for (std::int32_t n = 1; n <= calls; ++n) {
      const int descriptors = OpenDescriptorCount();
      const int threads = SettledThreadCount();
      TFaultStackScope faults;
      std::string where;
      {
        TSweptClient client(certificates.CaFile, nginx.Port());
        faults.FailCall(n, code);
        std::string pages;
        std::int32_t callsBeforeClose = 0;
        const std::string outcome = OutcomeOf([&] {
          pages = client.Pages();
          callsBeforeClose = faults.Calls();
          client.http.CloseConnection();
        });
        where = "call " + std::to_string(n) + " (" + faults.FailedCall() + "), code " + std::to_string(code);
        if (outcome == "done") {
          EXPECT_EQ(pages, whole) << where;
          // Success only where the failure is in the close (its results are ignored), the client
          // recovered on a new connection, or the run needed fewer calls than the clean one (the
          // peer's bytes came in fewer pieces) and failed none.
          const bool ignored = n > callsBeforeClose || faults.FailedCall().empty();
          EXPECT_TRUE(ignored || client.connects > 1) << where << ": a failure reported as success";
        } else {
          std::vector<std::string> allowed = {name(typeid(EIdSocketError))};
          if (faults.FailedOffThread()) allowed = {name(typeid(EIdConnectException))};
          if (faults.FailedCall() == "OpenSocket") allowed = {name(typeid(EIdInvalidSocket))};
          EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), ClassOf(outcome)) != allowed.end())
              << where << ": " << outcome;
        }
        faults.FailCall(0, 0);
        EXPECT_EQ(OutcomeOf([&] { pages = client.http.FetchDocument(client.url + "/a.html"); }), "done") << where;
        EXPECT_EQ(pages, "first") << where;
      }
      EXPECT_EQ(faults.LiveSockets(), 0) << where;
      EXPECT_EQ(OpenDescriptorCount(), descriptors) << where;
      EXPECT_EQ(ThreadCountDownTo(threads), threads) << where;
    }
  }
}
