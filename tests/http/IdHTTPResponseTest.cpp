// Response reading over the in-memory transport: every response of a kept-alive connection is read
// the same however the bytes are cut into receives, and reusing the connection never waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/IdHTTP.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "tests/support/Raising.h"
#include "tests/support/ScriptedIOHandler.h"

namespace {

// Three responses of one connection: a folded header and a chunked body with an extension and a
// trailer, a 100 before a body of known length, and a 404 whose body goes into the error.
const std::vector<std::string> Script = {
    "HTTP/1.1 200 OK\r\nX-Folded: a\r\n b\r\nTransfer-Encoding: chunked\r\n\r\n"
    "5;name=value\r\nhello\r\n6 ext\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n",
    "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc",
    "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"};

}  // namespace

TEST(IdHTTPResponse, ReadsTheSameAtEveryReceiveSize) {
  for (std::int32_t chunk = 1; chunk <= 40; ++chunk) {
    TScriptedIOHandler io;
    io.Answers = Script;
    io.MaxChunk = chunk;
    TIdHTTP http;
    http.SetIOHandler(&io);
    EXPECT_EQ(http.FetchDocument("http://h.test/1"), "hello world") << chunk;
    const TIdHTTPResponse& response = http.LastResponse();
    EXPECT_EQ(response.HeaderLines.LookupValue("X-Folded"), "a b") << chunk;
    // The record is reused: each head replaces every line of the one before, whatever their number.
    using Lines = std::vector<std::string>;
    EXPECT_EQ(response.HeaderLines.Lines(), (Lines{"X-Folded: a", " b", "Transfer-Encoding: chunked"})) << chunk;
    EXPECT_EQ(http.FetchDocument("http://h.test/2"), "abc") << chunk;
    EXPECT_EQ(response.StatusLine, "HTTP/1.1 200 OK") << chunk;
    EXPECT_EQ(response.HeaderLines.Lines(), Lines{"Content-Length: 3"}) << chunk;
    const auto e = Caught<EIdHTTPProtocolException>([&] { http.FetchDocument("http://h.test/3"); });
    ASSERT_TRUE(e) << chunk;
    EXPECT_EQ(e->ReplyCode, 404) << chunk;
    EXPECT_EQ(e->BodyText, "gone") << chunk;
    EXPECT_EQ(response.StatusLine, "HTTP/1.1 404 Not Found") << chunk;
    EXPECT_EQ(response.HeaderLines.Lines(), Lines{"Content-Length: 4"}) << chunk;
    EXPECT_EQ(io.Unplayed(), 0u) << chunk;
  }
}

TEST(IdHTTPResponse, ChunkedBodyAtEveryReceiveSize) {
  const std::string reply =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6 ext\r\n world\r\n0\r\n\r\n";
  for (std::int32_t chunk = 1; chunk <= 20; ++chunk) {
    TScriptedIOHandler io;
    io.Answers = {reply, reply};
    io.MaxChunk = chunk;
    TIdHTTP http;
    http.SetIOHandler(&io);
    EXPECT_EQ(http.FetchDocument("http://h.test/"), "hello world") << chunk;
    EXPECT_EQ(http.FetchDocument("http://h.test/"), "hello world") << chunk;
  }
}

// Before each exchange the client looks for a close by the peer. On a kept-alive connection
// nothing has arrived, so the look must not wait at all.
TEST(IdHTTPResponse, ReuseDoesNotWait) {
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  TScriptedIOHandler io;
  io.Answers.assign(5, reply);
  io.CloseWhenDrained = false;  // the server keeps the connection open and quiet
  TIdHTTP http;
  http.SetIOHandler(&io);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(http.FetchDocument("http://h.test/"), "ok");
  for (const std::int32_t timeout : io.WaitTimeouts) EXPECT_TRUE(timeout == 0 || timeout == EndlessWait) << timeout;
  EXPECT_EQ(io.Sent.find("GET / HTTP/1.1\r\n"), 0u);
}

// A failure inside a response leaves its unread rest on the connection, which the next call would
// take for its own response: the connection goes. The transport here times out at once when its
// bytes are played and the peer stays quiet.
TEST(IdHTTPResponse, AFailureInsideAResponseDropsTheConnection) {
  TScriptedIOHandler io("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345");
  io.CloseWhenDrained = false;
  TIdHTTP http;
  http.SetIOHandler(&io);
  EXPECT_THROW(http.FetchDocument("http://h.test/"), EIdReadTimeout);
  EXPECT_FALSE(http.IsConnected());
}

// An error status is the failure even when its body is cut, stalls or goes on past what is kept
// (what the body says is only extra), and an answer with no status line at all has no framing to
// read: it fails at once.
TEST(IdHTTPResponse, AnErrorStatusIsTheFailureWhateverItsBodyDoes) {
  const struct {
    std::string Reply;
    bool Closes;  // after its bytes the peer closes, or stays quiet
    std::int32_t ReplyCode;
    std::string BodyText;
  } cases[] = {
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\n12345", true, 404, "12345"},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\n12345", false, 404, "12345"},
      {"HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n12", true, 500, "12"},
      {"hello\r\n\r\nnot http", false, -1, ""},
      // A body past the bound of a head is not kept whole: its first MiB tells enough.
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 3000000\r\n\r\n" + std::string(3000000, 'e'), false, 404,
       std::string(std::size_t{1} << 20, 'e')},
  };
  for (const auto& c : cases) {
    TScriptedIOHandler io(c.Reply);
    io.CloseWhenDrained = c.Closes;
    TIdHTTP http;
    http.SetIOHandler(&io);
    const auto e = Caught<EIdHTTPProtocolException>([&] { http.FetchDocument("http://h.test/"); });
    ASSERT_TRUE(e) << c.Reply;
    EXPECT_EQ(e->ReplyCode, c.ReplyCode) << c.Reply;
    EXPECT_EQ(e->BodyText, c.BodyText) << c.Reply;
    EXPECT_FALSE(http.IsConnected()) << c.Reply;  // the unread rest goes with the connection
  }
}

TEST(IdHTTPResponse, ARedirectWhoseBodyCannotBeDroppedIsFollowedOnANewConnection) {
  TScriptedIOHandler io("HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 10\r\n\r\n12345");
  io.CloseWhenDrained = false;
  TIdHTTP http;
  http.SetIOHandler(&io);
  http.HandleRedirects = true;
  int connects = 0;
  http.OnConnected = [&](TComponent&) { ++connects; };
  // Nothing answers the second request.
  EXPECT_THROW(http.FetchDocument("http://h.test/a"), EIdReadTimeout);
  EXPECT_EQ(connects, 2);
  EXPECT_NE(io.Sent.find("GET /b HTTP/1.1\r\n"), std::string::npos);
}

TEST(IdHTTPResponse, ParseChunkSizeLine) {
  struct Case {
    std::string line;
    std::string want;  // the size in decimal, or the outcome
  };
  const std::string tooLarge = Raised<EIdException>(IdResourceStrings::RSHTTPChunkSizeTooLarge);
  const Case cases[] = {
      {"1a", "26"},
      {"1A;ext=1", "26"},
      {"1a ;ext", "26"},
      {"1a\t;ext", "26"},
      {"10 anything at all", "16"},
      {"0", "0"},
      {"000", "0"},
      {"7fffffffffffffff", "9223372036854775807"},
      {"8000000000000000", tooLarge},
      {"10000000000000000", tooLarge},
      {"zz", Raised<EIdException>("Invalid chunk size line: zz")},
      {"", Raised<EIdException>("Invalid chunk size line: ")},
      {";ext", Raised<EIdException>("Invalid chunk size line: ;ext")},
      {" 1a", Raised<EIdException>("Invalid chunk size line:  1a")},
      {"-1", Raised<EIdException>("Invalid chunk size line: -1")},
      {"0x1a", Raised<EIdException>("Invalid chunk size line: 0x1a")},
      {std::string(100, 'g'), Raised<EIdException>("Invalid chunk size line: " + std::string(64, 'g'))},
  };
  for (const Case& c : cases) {
    std::string got;
    const std::string outcome = OutcomeOf([&] { got = std::to_string(ParseChunkSizeLine(c.line)); });
    EXPECT_EQ(outcome == "done" ? got : outcome, c.want) << c.line;
  }
}
