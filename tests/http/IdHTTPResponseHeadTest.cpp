// The heads of one exchange: interim responses are read past, and the heads are bounded in bytes,
// in lines and in interim responses, also when the peer never stops sending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "http/IdHTTP.h"
#include "stack/IdException.h"
#include "tests/support/Raising.h"
#include "tests/support/ScriptedIOHandler.h"

namespace {

// Each bound has its own wording, and the whole text is compared with what Fetch returns, so a
// case also pins which of the two bounds was reached first.
const std::string TooManyBytes = Raised<EIdException>("Response header block exceeds 1048576 bytes");
const std::string TooManyLines = Raised<EIdException>("Response header block exceeds 10000 lines");

// ATimes must not be negative: the cast to an unsigned size would turn it into a huge count for
// the reserve.
std::string Repeat(const std::string& AText, int ATimes) {
  std::string result;
  result.reserve(AText.size() * static_cast<std::size_t>(ATimes));
  for (int i = 0; i < ATimes; ++i) result += AText;
  return result;
}

// After the scripted bytes, APattern over and over for ever.
class TEndlessIOHandler : public TScriptedIOHandler {
 public:
  // APattern must not be empty, since ReceiveRaw takes the position modulo its size.
  TEndlessIOHandler(std::string_view AHead, std::string APattern)
      : TScriptedIOHandler(AHead), pattern_(std::move(APattern)) {}
  // Plays the script through the base class first, then fills the whole buffer on every call. It
  // never returns 0 after that, so the reader never sees a close and only its own bounds can end
  // the reading.
  std::int32_t ReceiveRaw(void* ABuffer, std::int32_t ACount) override {
    if (Unplayed() > 0) return TScriptedIOHandler::ReceiveRaw(ABuffer, ACount);
    auto* out = static_cast<char*>(ABuffer);
    // The position carries over between receives, so the pattern stays whole across them: after a
    // receive of 20 bytes of a 17-byte pattern, the next one starts at its byte 3.
    for (std::int32_t i = 0; i < ACount; ++i) out[i] = pattern_[(offset_ + i) % pattern_.size()];
    offset_ += static_cast<std::size_t>(ACount);
    return ACount;
  }

 private:
  std::string pattern_;
  std::size_t offset_ = 0;
};

// The outcome of one GET over AIO: the body, or the class and message of the error.
std::string Fetch(TIdIOHandler& AIO, std::int32_t AMaxLineLength = 16384) {
  TIdHTTP http;
  http.SetIOHandler(&AIO);
  http.MaxLineLength = AMaxLineLength;
  std::string body;
  const std::string outcome = OutcomeOf([&] { body = http.FetchDocument("http://h.test/"); });
  if (outcome != "done") {
    // After an error the rest of the response may still be unread, so every failing case must also
    // have dropped the connection.
    EXPECT_FALSE(http.IsConnected()) << outcome;
  }
  return outcome == "done" ? "body: " + body : outcome;
}

}  // namespace

TEST(IdHTTPResponseHead, TheHeadsOfAnExchangeAreBounded) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";  // 15 bytes and one line of the bound
  const std::string end = "Content-Length: 2\r\n\r\nok";
  const std::string header = "X-A: 1\r\n";  // 6 bytes
  const std::string interim = "HTTP/1.1 103 Early Hints\r\n\r\n";
  // With the status line and "Content-Length: 2" (17 bytes), a value this long fills 1 MiB.
  const std::size_t fill = 1048576 - 15 - 17 - 3;
  // A maxLineLength of 0 switches off the connection's own line limit; otherwise the one long line
  // of the 1 MiB cases would fail on that before the bound of the head is reached.
  struct Case {
    std::string name, script, want;
    std::int32_t maxLineLength = 0;
  };
  // Line breaks and the blank line do not count. Status line, 9998 headers and Content-Length make
  // exactly 10000 lines, and one header more is refused. The 1050 continuation lines of 1000 bytes
  // each stay under 16384, yet add up to 1050000 bytes. In the last case each interim head has 200
  // lines, so 50 of them use up all 10000 and the final status line is one too many: the count
  // runs over the whole exchange, not per head.
  const Case cases[] = {
      {"10000 lines", ok + Repeat(header, 9998) + end, "body: ok"},
      {"10001 lines", ok + Repeat(header, 9999) + end, TooManyLines},
      {"1 MiB", ok + "X: " + std::string(fill, 'v') + "\r\n" + end, "body: ok"},
      {"1 MiB and a byte", ok + "X: " + std::string(fill + 1, 'v') + "\r\n" + end, TooManyBytes},
      {"1 MiB in continuation lines", ok + "X: v\r\n" + Repeat(" " + std::string(999, 'c') + "\r\n", 1050) + end,
       TooManyBytes, 16384},
      {"100 interim responses", Repeat(interim, 100) + ok + end, "body: ok"},
      {"101 interim responses", Repeat(interim, 101) + ok + end,
       Raised<EIdException>("Response has more than 100 interim responses")},
      {"lines across interim responses",
       Repeat("HTTP/1.1 100 Continue\r\n" + Repeat(header, 199) + "\r\n", 50) + ok + end, TooManyLines},
  };
  for (const Case& c : cases) {
    TScriptedIOHandler io(c.script);
    EXPECT_EQ(Fetch(io, c.maxLineLength), c.want) << c.name;
  }
}

// A peer that never ends its head (or its trailer) is refused once the bound is reached; memory stays
// bounded.
TEST(IdHTTPResponseHead, AnEndlessHeadIsRefused) {
  {
    // At 15 bytes a line, 10000 lines come to about 150000 bytes, so the line bound is reached
    // long before the byte bound.
    TEndlessIOHandler io("HTTP/1.1 200 OK\r\n", "X-Endless: more\r\n");
    EXPECT_EQ(Fetch(io), TooManyLines);
  }
  {
    // The second line never ends, so the line count cannot help: the bytes must be checked while a
    // line is still incomplete.
    TEndlessIOHandler io("HTTP/1.1 200 OK\r\nX: ", "v");
    EXPECT_EQ(Fetch(io, 0), TooManyBytes);  // no line limit of the connection's own
  }
  {
    // With an empty script the pattern plays from the first receive. Each head here is complete
    // and short, so only the count of interim responses stops it.
    TEndlessIOHandler io("", "HTTP/1.1 100 Continue\r\n\r\n");
    EXPECT_EQ(Fetch(io), Raised<EIdException>("Response has more than 100 interim responses"));
  }
  {
    // The trailer after the last chunk is a header block too.
    TEndlessIOHandler io("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n",
                         "X-Trailer: more\r\n");
    // The error names bytes although lines this short pass 10000 much sooner: the line bound of
    // the heads is not what ends a trailer.
    EXPECT_EQ(Fetch(io), Raised<EIdException>("Chunked trailer exceeds 1048576 bytes"));
  }
}

// The response after an interim one is the answer, and nothing of it stays for the next call.
TEST(IdHTTPResponseHead, InterimResponsesAreReadPast) {
  TScriptedIOHandler io;
  io.Answers = {
      "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst",
      "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond"};
  // The connection stays open between the two calls, so a byte left over from the first answer
  // would stand in front of the second and spoil it.
  io.CloseWhenDrained = false;
  TIdHTTP http;
  http.SetIOHandler(&io);
  EXPECT_EQ(http.FetchDocument("http://h.test/1"), "first");
  EXPECT_EQ(http.LastResponse().StatusCode, 200);
  EXPECT_EQ(http.FetchDocument("http://h.test/2"), "second");
  EXPECT_EQ(io.Unplayed(), 0u);
}

// The decision depends on the facts alone, so it is checked as a table, with no connection or
// client.
TEST(IdHTTPResponseHead, DecideResponseStep) {
  struct Case {
    std::string name;
    TIdStepFacts facts;
    TIdResponseStep step;
    TIdBodyAction body;
  };
  // The values go in by position, in the order in which TIdStepFacts declares its members.
  const auto facts = [](TIdResponseKind AKind, bool AHandle, bool ALeft, bool AConfirmed, bool AAuthorized,
                        bool AInProcess, bool AConnected) {
    return TIdStepFacts{AKind, AHandle, ALeft, AConfirmed, AAuthorized, AInProcess, AConnected};
  };
  // When a redirect is followed or a login retried on a live connection, the old body is drained
  // first, or it would be read as the next response. On a closed connection there is nothing to
  // drain, hence baNone. The last row sets every flag to show that a refused response raises
  // whatever the other facts say.
  const Case cases[] = {
      {"redirect followed", facts(rkRedirect, true, true, true, false, false, true), rsFollow, baDrain},
      {"redirect followed, closed", facts(rkRedirect, true, true, true, false, false, false), rsFollow, baNone},
      {"redirect refused by the handler", facts(rkRedirect, true, true, false, false, false, true), rsDone, baRaise},
      {"redirect at the limit", facts(rkRedirect, true, false, true, false, false, true), rsDone, baRaise},
      {"redirect not handled, confirmed", facts(rkRedirect, false, false, true, false, false, true), rsDone, baDrain},
      {"redirect not handled", facts(rkRedirect, false, true, false, false, false, true), rsDone, baRaise},
      {"success", facts(rkSuccess, false, true, false, false, false, true), rsDone, baRead},
      {"success, closed", facts(rkSuccess, false, true, false, false, false, false), rsUnresolved, baNone},
      {"401 refused", facts(rkAuthorization, false, true, false, false, true, true), rsDone, baRaise},
      {"401 in process", facts(rkAuthorization, false, true, false, true, true, true), rsRetryAuthorized, baDrain},
      {"401 to the caller", facts(rkAuthorization, false, true, false, true, false, true), rsDone, baRead},
      {"401, closed", facts(rkAuthorization, false, true, false, true, true, false), rsFollow, baNone},
      {"407 in process", facts(rkProxyAuthorization, false, true, false, true, true, true), rsRetryAuthorized, baDrain},
      {"407 refused", facts(rkProxyAuthorization, false, true, false, false, false, true), rsDone, baRaise},
      {"refused", facts(rkRefused, true, true, true, true, true, true), rsDone, baRaise},
  };
  for (const Case& c : cases) {
    const TIdStepDecision got = DecideResponseStep(c.facts);
    EXPECT_EQ(got.Step, c.step) << c.name;
    EXPECT_EQ(got.Body, c.body) << c.name;
  }
}

TEST(IdHTTPResponseHead, ResponseKindOf) {
  struct Case {
    std::int32_t status;
    bool location;
    TIdResponseKind want;
  };
  // A Location turns even a 200 or a 304 into a redirect, while a 301 is one without it. The -1 is
  // what ParseStatusCode gives for a status line with no number, and it counts as refused.
  const Case cases[] = {{301, false, rkRedirect},      {304, false, rkRefused},
                        {304, true, rkRedirect},       {200, true, rkRedirect},
                        {201, false, rkSuccess},       {204, false, rkSuccess},
                        {401, false, rkAuthorization}, {407, false, rkProxyAuthorization},
                        {101, false, rkRefused},       {-1, false, rkRefused},
                        {500, false, rkRefused}};
  for (const Case& c : cases) EXPECT_EQ(ResponseKindOf(c.status, c.location), c.want) << c.status << " " << c.location;
}
