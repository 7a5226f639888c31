// The command-line harvester end to end: the real program against servers and proxies on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/ExternalServers.h"
#include "tests/support/HarvesterRun.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RequestHead.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScriptedHTTPServer.h"
#include "tests/support/TempDir.h"

namespace {

const std::string Program = HarvesterProgram();

const std::string Page =
    "<a href='http://one.test/' class='x'>1</a><a href=/local>2</a><a href=\"https://two.test/\">3</a>";
const std::string Items = "'http://one.test/' \n\"https://two.test/\"\n";

}  // namespace

TEST(Harvester, SendsTheWindowsRequestAndPrintsTheItems) {
  TScriptedHTTPServer server({{ReplyWithBody("HTTP/1.1 200 OK", "", Page)}});
  const TProgramResult result = Harvest({server.Url("/")});
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  EXPECT_EQ(result.Out, Items);
  EXPECT_EQ(result.Err, "");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            DefaultRequestHead("/", "127.0.0.1:" + std::to_string(server.Port()), "Accept-Charset: utf-8\r\n"));
}

TEST(Harvester, NullTerminatedItemsAndBytesKeptAsTheyCame) {
  TScriptedHTTPServer server({{ReplyWithBody("HTTP/1.1 200 OK", "", "<a href=http://x.test/\xe9\t>")}});
  const TProgramResult result = Harvest({"-0", server.Url("/")});
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  EXPECT_EQ(result.Out, std::string("http://x.test/\xe9\t\0", 17));
}

TEST(Harvester, AFailedUrlIsReportedAndTheNextOneStillRuns) {
  TScriptedHTTPServer server(
      {{ReplyWithBody("HTTP/1.1 404 Not Found", "", "gone")}, {ReplyWithBody("HTTP/1.1 200 OK", "", Page)}});
  const TProgramResult result = Harvest({server.Url("/missing"), server.Url("/")});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Err, "linkharvest: " + server.Url("/missing") + ": HTTP/1.1 404 Not Found\n");
  EXPECT_EQ(result.Out, Items);
  EXPECT_EQ(server.Connections(), 1);  // one kept-alive connection served both URLs
}

TEST(Harvester, ItemsOfABodyCutShortStayAndItsErrorFollows) {
  // The first chunk's first anchor is closed, its second stays open: the close cuts the second chunk off
  // before that anchor's ">".
  const std::string first = "<a href=http://a.test/>A</a><a href=http://b";
  TScriptedHTTPServer server(
      {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2c\r\n" + first + "\r\n40\r\n.test/", true}});
  // The next URL's page is scanned afresh: the anchor the cut left open is not continued there.
  TScriptedHTTPServer next({{ReplyWithBody("HTTP/1.1 200 OK", "", Page)}});
  const TProgramResult result = Harvest({server.Url("/"), next.Url("/")});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Out, "http://a.test/\n" + Items);
  EXPECT_EQ(result.Err,
            "linkharvest: " + server.Url("/") + ": Connection closed inside a chunk after 50 bytes of the body\n");
}

// The bytes of the last read that the close cuts short are the page's too: their items are listed.
// The bytes that came before a close or a time-out ended the body are the page's, however they
// were framed: the second item here comes on its own after the head and the first.
TEST(Harvester, ItemsOfTheLastBytesBeforeACloseOrATimeOutAreListed) {
  const struct {
    std::string Head;  // the head's framing lines, the blank line and what comes before the first item
    bool Closes;       // after the second item the server closes, or stays silent
    std::vector<std::string> Options;
    std::string Failure;
  } cases[] = {
      {"Content-Length: 100\r\n\r\n", true, {}, "Connection closed after 46 of 100 bytes of the body"},
      {"Content-Length: 100\r\n\r\n", false, {"--timeout", "500"}, "Read Timeout"},
      {"Transfer-Encoding: chunked\r\n\r\n64\r\n",
       false,
       {"--timeout", "0", "--max-time", "0.5"},
       "Operation timed out after 500 ms"},
      {"\r\n", false, {"--timeout", "500"}, "Read Timeout"},  // until the close
  };
  for (const auto& c : cases) {
    TLoopbackServer server([&c](TTestPeer& APeer, int) {
      APeer.ReadRequest();
      APeer.Write("HTTP/1.1 200 OK\r\n" + c.Head + "<a href=http://a.test/>");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the head and the first item read first
      APeer.Write("<a href=http://b.test/>");
      if (c.Closes) {
        APeer.Close();
      } else {
        APeer.WaitForClose(std::chrono::seconds(10));
      }
    });
    std::vector<std::string> arguments = c.Options;
    arguments.push_back(server.Url("/"));
    const TProgramResult result = Harvest(arguments);
    server.Stop();
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.Out, "http://a.test/\nhttp://b.test/\n") << c.Failure;
    EXPECT_EQ(result.Err, "linkharvest: " + server.Url("/") + ": " + c.Failure + "\n");
  }
}

TEST(Harvester, AConnectFailureNamesTheSocketErrorOnOneLine) {
  const TRefusingPort refusing;
  const std::string url = "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/";
  const TProgramResult result = Harvest({url});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Err, "linkharvest: " + url + ": Socket Error # 10061 Connection refused.\n");
  EXPECT_EQ(result.Out, "");
}

// A server's text in an error line cannot drive the terminal: control bytes are shown escaped.
TEST(Harvester, ControlBytesOfAStatusLineAreEscapedInTheErrorLine) {
  const struct {
    std::string Reason;
    std::string Shown;
  } cases[] = {
      {"\x1b[2J\x1b]0;owned\x07Gone", "\\x1b[2J\\x1b]0;owned\\x07Gone"},
      {"Not\tFound\x7f\x01", "Not\\x09Found\\x7f\\x01"},
      {"Caf\xc3\xa9 \\x41", "Caf\xc3\xa9 \\x41"},  // bytes of 0x80 up and printable ones stay as they came
  };
  for (const auto& c : cases) {
    TScriptedHTTPServer server({{ReplyWithBody("HTTP/1.1 404 " + c.Reason, "", "gone")}});
    const TProgramResult result = Harvest({server.Url("/")});
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.Err, "linkharvest: " + server.Url("/") + ": HTTP/1.1 404 " + c.Shown + "\n");
  }
}

// Nor can it in the lines of -v: a Location's control bytes are escaped in the head and the redirect line.
TEST(Harvester, ControlBytesOfAServersHeadAreEscapedInVerboseLines) {
  TScriptedHTTPServer server({{ReplyWithBody("HTTP/1.1 302 Found", "Location: /p\x1b]0;owned\x07!\r\n", "")},
                              {ReplyWithBody("HTTP/1.1 200 OK", "", Page)}});
  const TProgramResult result = Harvest({"-v", server.Url("/")});
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  EXPECT_EQ(result.Err.find('\x1b'), std::string::npos) << result.Err;
  EXPECT_EQ(result.Err.find('\x07'), std::string::npos) << result.Err;
  EXPECT_NE(result.Err.find("< Location: /p\\x1b]0;owned\\x07!\n"), std::string::npos) << result.Err;
  EXPECT_NE(result.Err.find("* Redirect to /p\\x1b]0;owned\\x07!\n"), std::string::npos) << result.Err;
}

// The client asks for no compression and decodes none: a compressed page fails its URL instead of
// listing no items as if it had none. A coding that compresses nothing leaves the page as it is.
// (The body here is plain text, so the items it seems to hold may be listed before the failure.)
TEST(Harvester, ACompressedPageFailsInsteadOfListingNothing) {
  const struct {
    std::string Header;
    int ExitStatus;
    std::string Err;
  } cases[] = {
      {"Content-Encoding: gzip", 1, ": Unsupported Content-Encoding: gzip\n"},
      {"Content-Encoding: identity, BR", 1, ": Unsupported Content-Encoding: identity, BR\n"},
      {"Content-Encoding: x-compress", 1, ": Unsupported Content-Encoding: x-compress\n"},
      {"Transfer-Encoding: gzip", 1, ": Unsupported Transfer-Encoding: gzip\n"},
      {"Content-Encoding: identity", 0, ""},
      {"Content-Encoding: utf-8", 0, ""},  // a server's mistake for a charset: no compression
  };
  for (const auto& c : cases) {
    TScriptedHTTPServer server({{ReplyWithBody("HTTP/1.1 200 OK", c.Header + "\r\n", Page)}});
    const TProgramResult result = Harvest({server.Url("/")});
    EXPECT_EQ(result.ExitStatus, c.ExitStatus) << c.Header;
    EXPECT_EQ(result.Err, c.Err.empty() ? "" : "linkharvest: " + server.Url("/") + c.Err);
    if (c.ExitStatus == 0) {
      EXPECT_EQ(result.Out, Items) << c.Header;
    }
  }
}

TEST(Harvester, UsageErrorsFetchNothing) {
  TScriptedHTTPServer server({{ReplyWithBody("HTTP/1.1 200 OK", "", Page)}});
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--bogus", server.Url("/")}, {server.Url("/"), "--timeout"}, {"--proxy", "nohost", server.Url("/")}}) {
    const TProgramResult result = RunProgram(Program, arguments);
    EXPECT_EQ(result.ExitStatus, 2) << arguments[0];
    EXPECT_NE(result.Err.find("usage: linkharvest"), std::string::npos);
  }
  EXPECT_EQ(server.Connections(), 0);
}

// A TLS file or folder that cannot be read is a usage error at the start, not a failure of each https URL.
TEST(Harvester, AnUnreadableTlsFileOrFolderIsAUsageError) {
  const TTempDir dir;
  const std::string file = dir.WriteFile("ca.pem", "");
  const std::string missing = dir.Path() + "/missing.pem";
  TScriptedHTTPServer server({{ReplyWithBody("HTTP/1.1 200 OK", "", Page)}});
  const struct {
    std::string Option;
    std::string Path;
    std::string Why;
  } cases[] = {
      {"--cacert", missing, "No such file or directory"},
      {"--cert", missing, "No such file or directory"},
      {"--key", dir.Path(), "Is a directory"},
      {"--capath", missing, "No such file or directory"},
      {"--capath", file, "Not a directory"},
  };
  for (const auto& c : cases) {
    const TProgramResult result = RunProgram(Program, {c.Option, c.Path, server.Url("/")});
    EXPECT_EQ(result.ExitStatus, 2) << c.Option;
    const std::string line = "linkharvest: " + c.Option + " cannot read " + c.Path + ": " + c.Why + "\n";
    EXPECT_EQ(result.Err.substr(0, result.Err.find('\n') + 1), line);
  }
  EXPECT_EQ(server.Connections(), 0);
  // Those that can be read pass (an empty file is the TLS layer's to refuse).
  EXPECT_EQ(RunProgram(Program, {"--cacert", file, "--capath", dir.Path(), server.Url("/")}).ExitStatus, 0);
}

// With -v each connection's close is shown once, also when the peer closed it first.
TEST(Harvester, VerboseShowsEachCloseOnce) {
  const std::string replies[] = {ReplyWithBody("HTTP/1.1 200 OK", "", Page), "HTTP/1.1 200 OK\r\n\r\n" + Page};
  for (const std::string& reply : replies) {
    TScriptedHTTPServer server({{reply, true}});
    const TProgramResult result = Harvest({"-v", server.Url("/"), server.Url("/")});
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_NE(result.Err.find("* Disconnected.\n"), std::string::npos) << result.Err;
    EXPECT_EQ(result.Err.find("* Disconnected.\n* Disconnect"), std::string::npos) << result.Err;
  }
}

TEST(Harvester, RedirectsAreFollowedOrReported) {
  TScriptedHTTPServer server({{"HTTP/1.1 302 Found\r\nLocation: /page\r\nContent-Length: 0\r\n\r\n"},
                              {ReplyWithBody("HTTP/1.1 200 OK", "", Page)}});
  EXPECT_EQ(Harvest({server.Url("/")}).Out, Items);

  TScriptedHTTPServer refusing({{"HTTP/1.1 302 Found\r\nLocation: /page\r\nContent-Length: 0\r\n\r\n"}});
  const TProgramResult result = Harvest({"--no-follow", refusing.Url("/")});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Err, "linkharvest: " + refusing.Url("/") + ": HTTP/1.1 302 Found\n");
}

TEST(Harvester, BasicCredentialsAndHttp10) {
  TScriptedHTTPServer server({{ReplyWithBody("HTTP/1.0 200 OK", "", Page)}});
  const TProgramResult result = Harvest({"--http1.0", "--user", "ann:s3cret", server.Url("/")});
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string request = server.Requests()[0];
  EXPECT_EQ(request.rfind("GET / HTTP/1.0\r\nConnection: keep-alive\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nAuthorization: Basic YW5uOnMzY3JldA==\r\n"), std::string::npos) << request;
}

TEST(Harvester, ThroughTinyproxyAndMicrosocks) {
  if (!ProgramAvailable("tinyproxy") || !ProgramAvailable("microsocks")) GTEST_SKIP() << "proxies missing";
  TScriptedHTTPServer origin({{ReplyWithBody("HTTP/1.1 200 OK", "", Page)}});
  TTinyproxyServer proxy;
  const TProgramResult viaProxy = Harvest({"--proxy", "127.0.0.1:" + std::to_string(proxy.Port()), origin.Url("/")});
  EXPECT_EQ(viaProxy.ExitStatus, 0) << viaProxy.Err;
  EXPECT_EQ(viaProxy.Out, Items);

  TMicrosocksServer socks("sam", "pw");
  const TProgramResult viaSocks =
      Harvest({"--socks5", "127.0.0.1:" + std::to_string(socks.Port()), "--socks-user", "sam:pw", origin.Url("/")});
  EXPECT_EQ(viaSocks.ExitStatus, 0) << viaSocks.Err;
  EXPECT_EQ(viaSocks.Out, Items);

  const TProgramResult badLogin =
      Harvest({"--socks5", "127.0.0.1:" + std::to_string(socks.Port()), "--socks-user", "sam:wrong", origin.Url("/")});
  EXPECT_EQ(badLogin.ExitStatus, 1);
  EXPECT_NE(badLogin.Err.find("Authentication error to socks server."), std::string::npos) << badLogin.Err;
}

TEST(Harvester, ThroughASocks4Peer) {
  // A SOCKS 4 proxy that checks the request and then answers as the origin itself.
  std::string seen;
  TLoopbackServer socks4([&](TTestPeer& APeer, int) {
    seen = APeer.ReadExactly(9);
    APeer.Write(std::string("\0\x5a\0\0\0\0\0\0", 8));
    APeer.ReadRequest();
    APeer.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Page.size()) + "\r\n\r\n" + Page);
  });
  const TProgramResult result = Harvest({"--socks4", "127.0.0.1:" + std::to_string(socks4.Port()), "http://10.1.2.3/"});
  socks4.Stop();
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  EXPECT_EQ(result.Out, Items);
  EXPECT_EQ(seen, std::string("\x04\x01\x00\x50\x0a\x01\x02\x03\x00", 9));
}
