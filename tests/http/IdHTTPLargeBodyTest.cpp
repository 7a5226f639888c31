// Bodies and uploads beyond 2 GiB: the framing counts in 64 bits while the 32-bit properties and
// the work counts stay within their range. The bytes are made and counted on the fly, never held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "http/IdHTTP.h"
#include "stack/IdException.h"
#include "tests/support/ScriptedIOHandler.h"
#include "util/IdStreams.h"

namespace {

constexpr std::int64_t Beyond2GiB = (std::int64_t{1} << 31) + 10;

// Plays the scripted head, then ABodySize bytes of 'x', then closes. Sent bytes are counted; only
// the first few kilobytes are kept.
class TLargeIOHandler : public TScriptedIOHandler {
 public:
  TLargeIOHandler(std::string_view AHead, std::int64_t ABodySize) : TScriptedIOHandler(AHead), bodyLeft_(ABodySize) {}

  std::int32_t ReceiveRaw(void* ABuffer, std::int32_t ACount) override {
    if (Unplayed() > 0 || bodyLeft_ == 0) return TScriptedIOHandler::ReceiveRaw(ABuffer, ACount);
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(ACount, bodyLeft_));
    std::memset(ABuffer, 'x', static_cast<std::size_t>(n));
    bodyLeft_ -= n;
    return n;
  }
  std::int32_t SendRaw(const void* ABuffer, std::int32_t ACount) override {
    constexpr std::size_t kept = 4096;
    if (SentHead.size() < kept) {
      SentHead.append(static_cast<const char*>(ABuffer), std::min<std::size_t>(ACount, kept - SentHead.size()));
    }
    SentCount += ACount;
    return ACount;
  }

  std::string SentHead;
  std::int64_t SentCount = 0;

 private:
  std::int64_t bodyLeft_;
};

// Counts what is written and keeps nothing; reads give 'u' bytes up to its size.
class TCountingStream : public TStream {
 public:
  explicit TCountingStream(std::int64_t ASize = 0) : size_(ASize) {}
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    const std::int64_t n = std::max<std::int64_t>(0, std::min(ACount, size_ - position_));
    std::memset(ABuffer, 'u', static_cast<std::size_t>(n));
    position_ += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t ACount) override {
    position_ += ACount;
    size_ = std::max(size_, position_);
    return ACount;
  }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    if (AOrigin == soBeginning) position_ = AOffset;
    if (AOrigin == soCurrent) position_ += AOffset;
    if (AOrigin == soEnd) position_ = size_ + AOffset;
    return position_;
  }
  std::int64_t Size() const override { return size_; }
  void SetSize(std::int64_t ANewSize) override {
    size_ = ANewSize;
    position_ = std::min(position_, size_);
  }

 private:
  std::int64_t size_;
  std::int64_t position_ = 0;
};

// The largest work count reported, and whether any was negative.
struct TWorkSeen {
  std::int32_t MaxBegin = 0;
  std::int32_t MaxCount = 0;
  bool Negative = false;
};

void WatchWork(TIdHTTP& AHttp, TWorkSeen& ASeen) {
  AHttp.OnWorkBegin = [&](TComponent&, TWorkMode, std::int32_t AMax) {
    ASeen.MaxBegin = std::max(ASeen.MaxBegin, AMax);
    ASeen.Negative |= AMax < 0;
  };
  AHttp.OnWork = [&](TComponent&, TWorkMode, std::int32_t ACount) {
    ASeen.MaxCount = std::max(ASeen.MaxCount, ACount);
    ASeen.Negative |= ACount < 0;
  };
}

}  // namespace

TEST(IdHTTPLargeBody, BodiesBeyond2GiBByLengthAndUntilClose) {
  struct Case {
    std::string name, head;
  };
  const Case cases[] = {
      {"Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Beyond2GiB) + "\r\n\r\n"},
      {"until close", "HTTP/1.1 200 OK\r\n\r\n"},
  };
  for (const Case& c : cases) {
    TLargeIOHandler io(c.head, Beyond2GiB);
    TIdHTTP http;
    http.SetIOHandler(&io);
    http.RecvBufferSize = 1 << 20;
    TWorkSeen seen;
    WatchWork(http, seen);
    TCountingStream body;
    http.FetchToStream("http://h.test/", &body);
    EXPECT_EQ(body.Size(), Beyond2GiB) << c.name;
    EXPECT_EQ(http.LastResponse().ContentLength(), -1) << c.name;
    EXPECT_EQ(http.LastResponse().ContentLengthKnown, c.name == "Content-Length") << c.name;
    EXPECT_FALSE(seen.Negative) << c.name;
    EXPECT_EQ(seen.MaxCount, std::numeric_limits<std::int32_t>::max()) << c.name;
  }
}

// A length that no memory of the machine could hold is not reserved once the bytes that came pass the
// trusted room: the body is held as it arrives, and its cut end fails the call as any other would.
TEST(IdHTTPLargeBody, ALengthNoMemoryCouldHoldIsNeverReserved) {
  constexpr std::int64_t promised = std::int64_t{1} << 41;
  constexpr std::int64_t sent = std::int64_t{80} << 20;  // past the 64 MiB believed without a promise
  TLargeIOHandler io("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(promised) + "\r\n\r\n", sent);
  TIdHTTP http;
  http.SetIOHandler(&io);
  TStringStream body;
  try {
    http.FetchToStream("http://h.test/", &body);
  } catch (const EIdException&) {
    // the body was cut short: what the call says of it is no matter here
  }
  EXPECT_EQ(body.Size(), sent);
}

TEST(IdHTTPLargeBody, AnUploadBeyond2GiBSendsItsTrueLength) {
  TLargeIOHandler io("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 0);
  TIdHTTP http;
  http.SetIOHandler(&io);
  http.SendBufferSize = 1 << 20;
  TWorkSeen seen;
  WatchWork(http, seen);
  TCountingStream upload(Beyond2GiB);
  TStringStream response;
  http.RunRequest(hmPost, "http://h.test/up", &response, &upload);
  EXPECT_EQ(response.DataString(), "ok");
  EXPECT_NE(io.SentHead.find("\r\nContent-Length: " + std::to_string(Beyond2GiB) + "\r\n"), std::string::npos)
      << io.SentHead.substr(0, 300);
  const std::size_t headSize = io.SentHead.find("\r\n\r\n") + 4;
  EXPECT_EQ(io.SentCount, static_cast<std::int64_t>(headSize) + Beyond2GiB);
  EXPECT_EQ(seen.MaxBegin, std::numeric_limits<std::int32_t>::max());
  EXPECT_FALSE(seen.Negative);
}
