// Each scripted response is read one byte per receive, and cut by the peer's close at every offset:
// whole it gives its result, cut it gives what the bytes up to the cut allow, or the right error,
// and never a success for a body that its framing says is incomplete.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "http/IdHTTP.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "tests/support/Raising.h"
#include "tests/support/ScriptedIOHandler.h"
#include "util/IdSysUtils.h"

namespace {

// fStatusError: a body by length after an error status, which stays the failure however the body is cut.
enum TFraming { fLength, fChunked, fUntilClose, fNoBody, fStatusError };

struct TGrindCase {
  std::string name;
  std::string script;
  TFraming framing = fLength;
  std::string whole;  // the outcome of the whole script
  // Where the body starts, and for a chunked body where its data lies (offsets into the script).
  std::size_t bodyStart = 0;
  std::vector<std::pair<std::size_t, std::size_t>> data;
};

TGrindCase Framed(std::string AName, const std::string& AHead, const std::string& ABody, TFraming AFraming,
                  std::string AWhole) {
  return {std::move(AName), AHead + ABody, AFraming, std::move(AWhole), AHead.size(), {}};
}

// A chunked body of the given size lines and data, then ATail (the last chunk and the trailer).
TGrindCase Chunked(std::string AName, const std::string& AHead,
                   const std::vector<std::pair<std::string, std::string>>& AChunks, const std::string& ATail,
                   std::string AWhole) {
  TGrindCase c{std::move(AName), AHead, fChunked, std::move(AWhole), AHead.size(), {}};
  for (const auto& [sizeLine, data] : AChunks) {
    c.script += sizeLine + "\r\n";
    c.data.emplace_back(c.script.size(), c.script.size() + data.size());
    c.script += data + "\r\n";
  }
  c.script += ATail;
  return c;
}

// The outcome of one GET over AScript: "body: " and the body, or the class and message raised.
std::string Fetch(const std::string& AScript, std::int32_t AMaxChunk) {
  TScriptedIOHandler io(AScript);
  io.MaxChunk = AMaxChunk;
  TIdHTTP http;
  http.SetIOHandler(&io);
  std::string body;
  const std::string outcome = OutcomeOf([&] { body = http.FetchDocument("http://h.test/"); });
  return outcome == "done" ? "body: " + body : outcome;
}

// What the first ACut bytes of Ac may give when the peer closes after them.
std::string CutOutcome(const TGrindCase& AC, std::size_t ACut) {
  const std::size_t arrived = ACut - AC.bodyStart;
  switch (AC.framing) {
    case fLength: {
      const std::size_t length = AC.script.size() - AC.bodyStart;
      return Raised<EIdTruncatedBody>(Format(IdResourceStrings::RSHTTPTruncatedBody,
                                             {static_cast<std::int64_t>(arrived), static_cast<std::int64_t>(length)}));
    }
    case fChunked: {
      std::size_t data = 0;
      for (const auto& [from, to] : AC.data) data += ACut <= from ? 0 : std::min(ACut, to) - from;
      return Raised<EIdTruncatedBody>(
          Format(IdResourceStrings::RSHTTPTruncatedChunkedBody, {static_cast<std::int64_t>(data)}));
    }
    case fUntilClose:
      return "body: " + AC.script.substr(AC.bodyStart, arrived);
    case fNoBody:
    case fStatusError:
      break;
  }
  return AC.whole;
}

// A cut inside the heads never passes for a success: the response was not all there.
bool IsHeadCutError(const std::string& AOutcome) {
  const std::string statusError = typeid(EIdHTTPProtocolException).name();
  return AOutcome == Raised<EIdConnClosedGracefully>(IdResourceStrings::RSConnectionClosedGracefully) ||
         AOutcome == Raised<EIdException>(IdResourceStrings::RSHTTPTruncatedHead) ||
         AOutcome.starts_with(statusError + ": ");
}

}  // namespace

TEST(IdHTTPResponseGrind, EveryCutGivesTheWholeResultOrTheRightError) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunkedHead = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const TGrindCase cases[] = {
      Framed("length, folded header", ok + "Content-Length: 10\r\nX-Folded: a\r\n b\r\n\r\n", "0123456789", fLength,
             "body: 0123456789"),
      Chunked("chunked, extensions and a trailer", chunkedHead, {{"5;name=value", "hello"}, {"6 ext", " world"}},
              "0\r\nX-Trailer: t\r\n\r\n", "body: hello world"),
      Chunked("chunked, not a size", chunkedHead, {}, "zz\r\n", Raised<EIdException>("Invalid chunk size line: zz")),
      Framed("interim responses, then a length",
             "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n" + ok +
                 "Content-Length: 3\r\n\r\n",
             "abc", fLength, "body: abc"),
      Framed("until close", ok + "\r\n", "everything", fUntilClose, "body: everything"),
      Framed("404 with a body", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\n", "gone", fStatusError,
             Raised<EIdHTTPProtocolException>("HTTP/1.1 404 Not Found")),
      Framed("redirect not followed", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 5\r\n\r\n", "moved",
             fStatusError, Raised<EIdHTTPProtocolException>("HTTP/1.1 302 Found")),
      Framed("204 with a length", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", "", fNoBody, "body: "),
  };
  for (const TGrindCase& c : cases) {
    EXPECT_EQ(Fetch(c.script, 0), c.whole) << c.name << ", whole";
    EXPECT_EQ(Fetch(c.script, 1), c.whole) << c.name << ", one byte per receive";
    for (std::size_t cut = 0; cut < c.script.size(); ++cut) {
      const std::string got = Fetch(c.script.substr(0, cut), 1);
      if (cut < c.bodyStart) {
        EXPECT_TRUE(IsHeadCutError(got)) << c.name << ", cut at " << cut << ": " << got;
      } else {
        EXPECT_EQ(got, CutOutcome(c, cut)) << c.name << ", cut at " << cut;
      }
    }
  }
}
