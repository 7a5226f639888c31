// Plays arbitrary bytes as a peer's to the connection layer: as a SOCKS proxy's replies (each
// version), and as a byte stream read by lines or into a stream. The head of the input picks the
// reader, how the bytes are cut into receives and which receive fails; the rest is the stream. Only
// the system's own exceptions may leave a read, and no read may hand out more than came in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "connection/IdIntercept.h"
#include "connection/IdSocks.h"
#include "connection/IdTCPConnection.h"
#include "stack/IdException.h"
#include "tests/support/ScriptedIOHandler.h"

namespace {

enum TReader : std::uint8_t { rSocks4, rSocks4A, rSocks5, rSocks5Login, rLines, rCount, rUntilClose, rPrefixed };

// The head of the input.
struct TPlan {
  TReader reader;
  bool asciiFilter;
  bool intercept;
  bool split;  // maSplit instead of maException; for streams, a stream other than a memory stream
  bool crLf;   // lines end in CR LF instead of LF
  // The peer goes quiet once the script has run out instead of closing (SOCKS readers wait for it),
  // and the intercept closes the transport on the block that drains the script.
  bool quiet;
  std::int32_t chunk;
  std::int32_t maxLength;
  std::int32_t failCall;
  std::int32_t count;
};

constexpr std::size_t HeadSize = 5;
constexpr std::int32_t FailCodes[] = {Id_WSAECONNABORTED, Id_WSAESHUTDOWN, Id_WSAECONNRESET, 10055};

TPlan ReadPlan(const std::uint8_t* AHead) {
  TPlan plan{};
  plan.reader = static_cast<TReader>(AHead[0] & 7);
  plan.asciiFilter = (AHead[0] & 0x08) != 0;
  plan.intercept = (AHead[0] & 0x10) != 0;
  plan.split = (AHead[0] & 0x20) != 0;
  plan.crLf = (AHead[0] & 0x40) != 0;
  plan.quiet = (AHead[0] & 0x80) != 0;
  plan.chunk = AHead[1] % 17;  // 0: whatever is there
  plan.maxLength = AHead[2] % 40;
  plan.failCall = AHead[3] % 12;
  plan.count = AHead[4] * 9;
  return plan;
}

void Check(bool ACondition) {
  if (!ACondition) std::abort();
}

void NegotiateThrough(TScriptedIOHandler& AHandler, TSocksVersion AVersion, bool ALogin) {
  TIdSocksInfo socks;
  socks.Version = AVersion;
  socks.Authentication = ALogin ? saUsernamePassword : saNoAuthentication;
  socks.Username = "user";
  socks.Password = "secret";
  socks.SetProxyIOHandler(&AHandler);
  socks.NegotiateProxy(AVersion == svSocks4 ? "127.0.0.1" : "origin.test", 8080, 50);
}

void ReadLines(TIdTCPConnection& AConnection, const TPlan& APlan, std::size_t AIncoming) {
  AConnection.MaxLineLength = APlan.maxLength;
  AConnection.MaxLineAction = APlan.split ? maSplit : maException;
  std::size_t delivered = 0;
  for (int i = 0; i < 64; ++i) {
    const std::string line = AConnection.ReceiveLine(APlan.crLf ? "\r\n" : "\n");
    Check(APlan.maxLength == 0 || line.size() <= static_cast<std::size_t>(APlan.maxLength));
    delivered += line.size();
    Check(APlan.intercept || delivered <= AIncoming);
    if (AConnection.LineEndedEarly()) Check(line.empty());
  }
}

void ReadStream(TIdTCPConnection& AConnection, const TPlan& APlan, std::size_t AIncoming) {
  TMemoryStream memory;
  TIdSimpleBuffer other;  // a memory stream of another kind: its chunks go through a block
  TStream& stream = APlan.split ? static_cast<TStream&>(other) : memory;
  stream.WriteText("head");
  const std::int32_t count = APlan.reader == rCount ? APlan.count : -1;
  try {
    AConnection.ReceiveToStream(stream, count, APlan.reader == rUntilClose);
    if (APlan.reader == rCount) Check(stream.Position() == 4 + count);
  } catch (const Exception&) {
    Check(stream.Size() == stream.Position());  // room that was not filled is cut off
    throw;
  }
  Check(APlan.intercept || stream.Size() <= static_cast<std::int64_t>(4 + AIncoming));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  static TScriptedStackScope scope;  // before the first component, for the scripted error codes
  if (ASize < HeadSize) return 0;
  const TPlan plan = ReadPlan(AData);
  const std::string_view incoming(reinterpret_cast<const char*>(AData + HeadSize), ASize - HeadSize);

  TIdTCPConnection connection;
  TScriptedIOHandler handler(incoming);
  handler.MaxChunk = plan.chunk;
  handler.FailReceiveCall = plan.failCall;
  handler.FailCode = FailCodes[AData[4] % 4];
  handler.CloseWhenDrained = !plan.quiet || plan.reader > rSocks5Login;
  connection.SetIOHandler(&handler);
  connection.ASCIIFilter = plan.asciiFilter;
  TIdConnectionIntercept intercept;
  intercept.OnReceive = [&](TIdConnectionIntercept&, TStream& AStream) {
    AStream.Seek(0, soEnd);
    AStream.WriteText(plan.quiet ? std::string(40, '+') : "+");  // every received block grows
    if (plan.quiet && handler.Unplayed() == 0) handler.CloseTransport();
  };
  if (plan.intercept) connection.SetIntercept(&intercept);
  try {
    switch (plan.reader) {
      case rSocks4:
      case rSocks4A:
      case rSocks5:
      case rSocks5Login:
        NegotiateThrough(handler,
                         plan.reader == rSocks4    ? svSocks4
                         : plan.reader == rSocks4A ? svSocks4A
                                                   : svSocks5,
                         plan.reader == rSocks5Login);
        break;
      case rLines:
        ReadLines(connection, plan, incoming.size());
        break;
      case rCount:
      case rUntilClose:
      case rPrefixed:
        ReadStream(connection, plan, incoming.size());
        break;
    }
  } catch (const Exception&) {
    // Every failure the connection raises on purpose is an Exception; anything else is a finding.
  }
  return 0;
}
