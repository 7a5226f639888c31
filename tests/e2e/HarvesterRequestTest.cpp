// The command line's requests: URL arguments as addresses of their own, credentials, headers,
// proxies, -v, -i, --max-time, redirect limits and the messages of failures.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/ExternalServers.h"
#include "tests/support/FullListener.h"
#include "tests/support/HarvesterRun.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RequestHead.h"
#include "tests/support/ScriptedHTTPServer.h"

namespace {

const std::string Page = "<a href='http://one.test/'>1</a>";
const std::string Items = "'http://one.test/'\n";

THTTPReply Ok() {
  return {ReplyWithBody("HTTP/1.1 200 OK", "", Page)};
}

THTTPReply RedirectTo(const std::string& ALocation) {
  return {"HTTP/1.1 302 Found\r\nLocation: " + ALocation + "\r\nContent-Length: 0\r\n\r\n"};
}

template <class TServer>
std::string HostOf(const TServer& AServer) {
  return "127.0.0.1:" + std::to_string(AServer.Port());
}

// AUrl ("http://...") with "user:password@" after its scheme.
std::string WithCredentials(std::string AUrl, const std::string& AUserInfo) {
  return AUrl.insert(7, AUserInfo + "@");
}

bool Contains(const std::string& AText, const std::string& APart) {
  return AText.find(APart) != std::string::npos;
}

}  // namespace

TEST(HarvesterRequest, EachUrlArgumentIsAnAddressOfItsOwn) {
  TScriptedHTTPServer server({Ok()});
  const std::string host = HostOf(server);
  struct Case {
    std::string argument;
    std::string err;  // empty: fetched
  };
  const Case cases[] = {
      {host + "/bare", ""},
      {"ftp://" + host + "/", "Unsupported protocol: ftp"},
      {"file:///etc/hostname", "Unsupported protocol: file"},
      {"http://[::1]:" + std::to_string(server.Port()) + "/", "IPv6 addresses are not supported"},
      {"http://127.0.0.1:99999/", "Port 99999 is out of range (1-65535)"},
  };
  for (const Case& c : cases) {
    const TProgramResult result = Harvest({c.argument});
    EXPECT_EQ(result.ExitStatus, c.err.empty() ? 0 : 1) << c.argument;
    EXPECT_EQ(result.Err, c.err.empty() ? "" : "linkharvest: " + c.argument + ": " + c.err + "\n");
  }
  ASSERT_EQ(server.Requests().size(), 1u);  // only the one http URL reached the server
  EXPECT_EQ(server.Requests()[0], DefaultRequestHead("/bare", host, "Accept-Charset: utf-8\r\n"));
  for (const std::string& argument : {std::string("-"), std::string()}) {
    const TProgramResult usage = Harvest({argument});
    EXPECT_EQ(usage.ExitStatus, 2) << "argument: " << argument;
  }
}

TEST(HarvesterRequest, CredentialsInTheUrlAreItsOwnAndNeverShown) {
  TScriptedHTTPServer elsewhere({{ReplyWithBody("HTTP/1.1 404 Not Found", "", "")}});
  TScriptedHTTPServer server({RedirectTo("/page"), Ok(), Ok(), RedirectTo(elsewhere.Url("/away"))});
  const std::string withCredentials = WithCredentials(server.Url("/a"), "bob:pw");
  const std::string shown = WithCredentials(server.Url("/a"), "bob:*****");
  const TProgramResult result =
      Harvest({"--with-page", "--user", "ann:x", withCredentials, server.Url("/b"), withCredentials});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Out, shown + "\t'http://one.test/'\n" + server.Url("/b") + "\t'http://one.test/'\n");
  EXPECT_EQ(result.Err, "linkharvest: " + shown + ": HTTP/1.1 404 Not Found\n");
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  const std::string bob = "\r\nAuthorization: Basic Ym9iOnB3\r\n";  // bob:pw
  const std::string ann = "\r\nAuthorization: Basic YW5uOng=\r\n";  // ann:x
  EXPECT_TRUE(Contains(requests[0], bob)) << requests[0];
  EXPECT_TRUE(Contains(requests[1], bob)) << requests[1];  // its redirect on the same host and port
  EXPECT_TRUE(Contains(requests[2], ann)) << requests[2];  // --user for the other URLs
  EXPECT_TRUE(Contains(requests[3], bob)) << requests[3];
  // A redirect to another port carries no credentials.
  ASSERT_EQ(elsewhere.Requests().size(), 1u);
  EXPECT_FALSE(Contains(elsewhere.Requests()[0], "Authorization")) << elsewhere.Requests()[0];
  EXPECT_FALSE(Contains(result.Err, "pw"));
}

TEST(HarvesterRequest, UserAgentAndHeadersEditTheWindowsHead) {
  TScriptedHTTPServer elsewhere({Ok()});
  TScriptedHTTPServer server({RedirectTo(elsewhere.Url("/there")), Ok()});
  const TProgramResult result =
      Harvest({"-A", "me/1", "-H", "accept: text/plain", "-H", "X-One: 1", "-H", "Content-Type:", "-H",
               "Authorization: Bearer tok", "-H", "Cookie: c=1", server.Url("/here")});
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0], "GET /here HTTP/1.1\r\nHost: " + HostOf(server) +
                                      "\r\naccept: text/plain\r\nAccept-Charset: utf-8\r\nUser-Agent: me/1\r\n"
                                      "X-One: 1\r\nAuthorization: Bearer tok\r\nCookie: c=1\r\n\r\n");
  // The redirect goes to another port: the credential headers stay behind, the others follow.
  ASSERT_EQ(elsewhere.Requests().size(), 1u);
  EXPECT_EQ(elsewhere.Requests()[0], "GET /there HTTP/1.1\r\nHost: " + HostOf(elsewhere) +
                                         "\r\naccept: text/plain\r\nAccept-Charset: utf-8\r\nUser-Agent: me/1\r\n"
                                         "X-One: 1\r\n\r\n");
}

TEST(HarvesterRequest, VerboseShowsTheExchangeWithCredentialsMasked) {
  TScriptedHTTPServer server({RedirectTo("/page"), Ok()});
  const TProgramResult result = Harvest({"-v", "--user", "ann:secret", server.Url("/")});
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  const std::string want[] = {
      "* Connecting to 127.0.0.1 port " + std::to_string(server.Port()) + "\n",
      "* Connected.\n",
      "> GET / HTTP/1.1\n",
      "> Authorization: Basic *****\n>\n",
      "< HTTP/1.1 302 Found\n< Location: /page\n< Content-Length: 0\n<\n",
      "* Redirect to /page\n",
      "> GET /page HTTP/1.1\n",
      "< HTTP/1.1 200 OK\n",
  };
  std::size_t at = 0;
  for (const std::string& part : want) {
    const std::size_t found = result.Err.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << part << "\nin:\n" << result.Err;
    at = found + part.size();
  }
  EXPECT_FALSE(Contains(result.Err, "secret"));
  EXPECT_FALSE(Contains(result.Err, "YW5u"));
  EXPECT_EQ(result.Err.rfind("* Connecting", 0), 0u) << "nothing before the first connect";
}

TEST(HarvesterRequest, EachProxyGetsOnlyItsOwnCredentialsAndTheLastProxyWins) {
  TScriptedHTTPServer proxy({Ok()});
  const TProgramResult result = Harvest(
      {"-v", "--socks5", "127.0.0.1:1", "--proxy", HostOf(proxy), "--proxy-user", "pat:pw", "http://site.test/x"});
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  EXPECT_EQ(result.Err.rfind("* Connecting to HTTP proxy " + HostOf(proxy).replace(9, 1, " port ") + "\n", 0), 0u)
      << result.Err;
  ASSERT_EQ(proxy.Requests().size(), 1u);
  const std::string request = proxy.Requests()[0];
  EXPECT_EQ(request.rfind("GET http://site.test:80/x HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_TRUE(Contains(request, "\r\nProxy-Authorization: Basic cGF0OnB3\r\n")) << request;
  EXPECT_FALSE(Contains(request, "\r\nAuthorization:")) << request;

  // The SOCKS login never reaches an HTTP proxy: the combination is refused before any fetch.
  const TProgramResult refused = Harvest({"--proxy", HostOf(proxy), "--socks-user", "sam:pw", "http://site.test/"});
  EXPECT_EQ(refused.ExitStatus, 2);
  EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST(HarvesterRequest, FailuresNameWhatFailed) {
  const TRefusingPort refusing;
  const std::string deadProxy = "127.0.0.1:" + std::to_string(refusing.Port());
  TLoopbackServer silent([](TTestPeer& APeer, int) {
    APeer.ReadRequest();
    APeer.Close();
  });
  TLoopbackServer mute([](TTestPeer& APeer, int) { APeer.WaitForClose(std::chrono::seconds(10)); });
  const std::string muteProxy = "127.0.0.1:" + std::to_string(mute.Port());
  TFullListener full;  // a proxy that never answers the connect
  const std::string fullProxy = "127.0.0.1:" + std::to_string(full.Port());
  // SOCKS 4 proxies: one closes instead of answering, one grants the tunnel to a peer that stays silent.
  TLoopbackServer socks4Closes([](TTestPeer& APeer, int) {
    APeer.ReadExactly(9);
    APeer.Close();
  });
  TLoopbackServer socks4ToSilence([](TTestPeer& APeer, int) {
    APeer.ReadExactly(9);
    APeer.Write(std::string("\0\x5a\0\0\0\0\0\0", 8));
    APeer.WaitForClose(std::chrono::seconds(10));
  });
  TScriptedHTTPServer truncated({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(28, 'x'), true}});
  TScriptedHTTPServer cutHead({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", true}});
  // A close after a status line, or inside it: an answer came, so the reply was not empty.
  TScriptedHTTPServer statusOnly({{"HTTP/1.1 200 OK\r\n", true}});
  TScriptedHTTPServer cutStatus({{"HTTP/1.1 20", true}});
  TScriptedHTTPServer notHttp({{"hello world\r\n\r\n", true}});
  TScriptedHTTPServer emptyStatus({{"\r\n\r\n", true}});
  TScriptedHTTPServer garbageProxy({{"\x01garbage", true}});                  // no line, then a close
  TScriptedHTTPServer redirectingProxy({RedirectTo("http://127.0.0.1:1/")});  // answers the CONNECT so
  TScriptedHTTPServer toFtp({RedirectTo("ftp://127.0.0.1/x")});
  TScriptedHTTPServer toIPv6({RedirectTo("http://[::1]/x")});
  TScriptedHTTPServer toBadPort({RedirectTo("http://127.0.0.1:99999/x")});
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"--proxy", deadProxy, "http://site.test/"},
       "linkharvest: http://site.test/: proxy " + deadProxy + ": Socket Error # 10061 Connection refused.\n"},
      // A line break in the URL given stays off the message's one line.
      {{"http://" + deadProxy + "/a\r\nb"},
       "linkharvest: http://" + deadProxy + "/a b: Socket Error # 10061 Connection refused.\n"},
      {{"--socks5", deadProxy, "http://site.test/"},
       "linkharvest: http://site.test/: proxy " + deadProxy + ": Socket Error # 10061 Connection refused.\n"},
      {{"--timeout", "300", "--proxy", fullProxy, "http://site.test/"},
       "linkharvest: http://site.test/: proxy " + fullProxy + ": Connect timed out.\n"},
      // SOCKS 4 looks the target's name up on this side: a name that is not found is the target's fault.
      {{"--socks4", muteProxy, "http://nosuch.invalid/"},
       "linkharvest: http://nosuch.invalid/: host nosuch.invalid: Socket Error # 11001 Host not found.\n"},
      {{"--socks4", "nosuch.invalid:1080", "http://site.test/"},
       "linkharvest: http://site.test/: proxy nosuch.invalid:1080: Socket Error # 11001 Host not found.\n"},
      {{"--socks4", HostOf(socks4Closes), "http://127.0.0.1:9/"},
       "linkharvest: http://127.0.0.1:9/: proxy " + HostOf(socks4Closes) + ": Connection Closed Gracefully.\n"},
      // Once the tunnel is open, a silent TLS peer is the origin's fault, as a silent HTTP one is.
      {{"--timeout", "300", "--socks4", HostOf(socks4ToSilence), "https://127.0.0.1:9/"},
       "linkharvest: https://127.0.0.1:9/: Read Timeout\n"},
      {{silent.Url("/")}, "linkharvest: " + silent.Url("/") + ": Empty reply from server\n"},
      // Past --max-time the time-out is the failure, also where SOCKS 5 calls it a silent server.
      {{"--timeout", "0", "--max-time", "0.5", "--socks5", muteProxy, "http://site.test/"},
       "linkharvest: http://site.test/: Operation timed out after 500 ms\n"},
      {{truncated.Url("/")},
       "linkharvest: " + truncated.Url("/") + ": Connection closed after 28 of 100 bytes of the body\n"},
      {{cutHead.Url("/")}, "linkharvest: " + cutHead.Url("/") + ": Connection closed inside the response header\n"},
      {{statusOnly.Url("/")},
       "linkharvest: " + statusOnly.Url("/") + ": Connection closed inside the response header\n"},
      {{cutStatus.Url("/")}, "linkharvest: " + cutStatus.Url("/") + ": Connection closed inside the response header\n"},
      {{notHttp.Url("/")}, "linkharvest: " + notHttp.Url("/") + ": Invalid status line: \"hello world\"\n"},
      {{emptyStatus.Url("/")}, "linkharvest: " + emptyStatus.Url("/") + ": Invalid status line: \"\"\n"},
      {{"--proxy", HostOf(garbageProxy), "https://site.test/"},
       "linkharvest: https://site.test/: Connection closed inside the response header\n"},
      // A proxy's redirect is no tunnel: it fails, never sent back to the proxy as a CONNECT target.
      {{"--proxy", HostOf(redirectingProxy), "https://site.test/"},
       "linkharvest: https://site.test/: HTTP/1.1 302 Found\n"},
      // A redirect's target is checked as a URL argument is.
      {{toFtp.Url("/")}, "linkharvest: " + toFtp.Url("/") + ": Unsupported protocol: ftp\n"},
      {{toIPv6.Url("/")}, "linkharvest: " + toIPv6.Url("/") + ": IPv6 addresses are not supported\n"},
      {{toBadPort.Url("/")}, "linkharvest: " + toBadPort.Url("/") + ": Port 99999 is out of range (1-65535)\n"},
  };
  for (const Case& c : cases) {
    const TProgramResult result = Harvest(c.arguments);
    EXPECT_EQ(result.ExitStatus, 1) << c.arguments[0];
    EXPECT_EQ(result.Err, c.err);
  }
  EXPECT_EQ(redirectingProxy.Requests().size(), 1u);
}

TEST(HarvesterRequest, InputFileAndStandardInputFeedOneSharedConnection) {
  TScriptedHTTPServer server({Ok()});
  TTempDir folder;
  // A list may begin with a byte order mark, as Windows editors write it (and one may follow
  // another where two lists were joined).
  const std::string bom = "\xef\xbb\xbf";
  const std::string list =
      folder.WriteFile("urls.txt", bom + "# pages\n" + server.Url("/1") + "\n\n   \n  " + server.Url("/2") + "  \r\n");
  const TProgramResult fromFile = Harvest({server.Url("/0"), "-i", list});
  EXPECT_EQ(fromFile.ExitStatus, 0) << fromFile.Err;
  EXPECT_EQ(fromFile.Out, Items + Items + Items);
  const TProgramResult fromStdin = Harvest({"--input=-"}, bom + server.Url("/3") + "\n" + bom + server.Url("/4"));
  EXPECT_EQ(fromStdin.ExitStatus, 0) << fromStdin.Err;
  EXPECT_EQ(fromStdin.Out, Items + Items);
  std::vector<std::string> paths;
  for (const std::string& request : server.Requests()) paths.push_back(request.substr(4, 2));
  EXPECT_EQ(paths, (std::vector<std::string>{"/0", "/1", "/2", "/3", "/4"}));
  EXPECT_EQ(server.Connections(), 2);  // one per run

  const TProgramResult missing = Harvest({"-i", folder.Path() + "/none.txt"});
  EXPECT_EQ(missing.ExitStatus, 2);
  EXPECT_EQ(missing.Err, "linkharvest: cannot read " + folder.Path() + "/none.txt: No such file or directory\n");

  // A line without end (-i /dev/zero) cannot take the memory: past 1 MiB the input is refused.
  const std::string longLine(1024 * 1024 + 1, 'a');
  const std::string longList = folder.WriteFile("long.txt", server.Url("/5") + "\n" + longLine + "\n");
  const TProgramResult tooLong = Harvest({"-i", longList});
  EXPECT_EQ(tooLong.ExitStatus, 2);
  EXPECT_EQ(tooLong.Err, "linkharvest: cannot read " + longList + ": line 2 is longer than 1048576 bytes\n");
  const TProgramResult tooLongInput = Harvest({"-i", "-"}, server.Url("/6") + "\n" + longLine);
  EXPECT_EQ(tooLongInput.ExitStatus, 1);
  EXPECT_EQ(tooLongInput.Out, Items);
  EXPECT_EQ(tooLongInput.Err, "linkharvest: cannot read standard input: line 2 is longer than 1048576 bytes\n");
}

TEST(HarvesterRequest, MaxTimeEndsATrickleAndTheNextUrlRuns) {
  std::atomic<bool> stop{false};
  TLoopbackServer trickle([&](TTestPeer& APeer, int) {
    APeer.ReadRequest();
    APeer.Write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    while (!stop && APeer.Fd() >= 0) {
      APeer.Write("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (APeer.WaitForClose(std::chrono::milliseconds(1))) break;
    }
  });
  TScriptedHTTPServer next({Ok()});
  const auto start = std::chrono::steady_clock::now();
  const TProgramResult result = Harvest({"--max-time", "0.6", trickle.Url("/"), next.Url("/")});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  stop = true;
  trickle.Stop();
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Err, "linkharvest: " + trickle.Url("/") + ": Operation timed out after 600 ms\n");
  EXPECT_EQ(result.Out, Items);
  EXPECT_LT(elapsed, std::chrono::seconds(8));  // a bound far above the limit: only a hang fails it
}

TEST(HarvesterRequest, ARedirectToANetworkPathGoesToItsHost) {
  TScriptedHTTPServer elsewhere({Ok()});
  TScriptedHTTPServer server({RedirectTo("//" + HostOf(elsewhere) + "/there")});
  const TProgramResult result = Harvest({server.Url("/")});
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  EXPECT_EQ(result.Out, Items);
  ASSERT_EQ(elsewhere.Requests().size(), 1u);
  EXPECT_EQ(elsewhere.Requests()[0].rfind("GET /there HTTP/1.1\r\n", 0), 0u) << elsewhere.Requests()[0];
}

TEST(HarvesterRequest, MaxRedirectsCountsRedirectsAndReachingItFails) {
  TScriptedHTTPServer server({RedirectTo("/r2"), RedirectTo("/page"), Ok()});
  const TProgramResult result = Harvest({"--max-redirects", "2", server.Url("/r1")});
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  EXPECT_EQ(result.Out, Items);
  EXPECT_EQ(server.Requests().size(), 3u);

  struct Case {
    std::vector<std::string> options;
    std::size_t requests;  // the first one and the redirects followed
  };
  for (const Case& c : {Case{{"--max-redirects", "1"}, 2}, Case{{}, 15}, Case{{"--max-redirects=0"}, 1}}) {
    TScriptedHTTPServer endless({RedirectTo("/again")});
    std::vector<std::string> arguments = c.options;
    arguments.push_back(endless.Url("/"));
    const TProgramResult failed = Harvest(arguments);
    EXPECT_EQ(failed.ExitStatus, 1) << c.requests;
    EXPECT_EQ(failed.Err, "linkharvest: " + endless.Url("/") + ": HTTP/1.1 302 Found\n");
    EXPECT_EQ(endless.Requests().size(), c.requests);
  }
}

TEST(HarvesterRequest, ProgressCountsTheBodyAndLeavesTheLineEmpty) {
  // A chunked body in two chunks a little apart, so that the bar is drawn for each.
  TLoopbackServer chunked([](TTestPeer& APeer, int) {
    APeer.ReadRequest();
    APeer.Write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n<a hr\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    APeer.Write("1c\r\nef='http://one.test/'>1</a>\r\n0\r\n\r\n");
    APeer.WaitForClose(std::chrono::seconds(10));
  });
  TScriptedHTTPServer known({Ok()});
  const TProgramResult result = RunProgram(HarvesterProgram(), {"--progress", chunked.Url("/"), known.Url("/")});
  chunked.Stop();
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  EXPECT_EQ(result.Out, Items + Items);
  EXPECT_TRUE(Contains(result.Err, "\r1/2  5 B")) << result.Err;
  EXPECT_TRUE(Contains(result.Err, "\r1/2  33 B  ")) << result.Err;  // the chunks count as one body
  EXPECT_TRUE(Contains(result.Err, "\r2/2  32 B of 32 B  100%")) << result.Err;
  // Every drawing is blanked again: the stream ends with blanks and a carriage return.
  ASSERT_FALSE(result.Err.empty());
  // Fed from standard input, the run does not know its length.
  const TProgramResult piped = RunProgram(HarvesterProgram(), {"--progress", "-i", "-"}, 60, known.Url("/") + "\n");
  EXPECT_TRUE(Contains(piped.Err, "\r1  32 B of 32 B  100%")) << piped.Err;
  EXPECT_EQ(result.Err.back(), '\r');
  EXPECT_EQ(result.Err.find_first_not_of(' ', result.Err.rfind('\r', result.Err.size() - 2) + 1),
            result.Err.size() - 1);
}
