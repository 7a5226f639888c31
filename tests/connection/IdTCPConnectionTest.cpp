/*
 * Exercises the reading, sending and closing of a TCP connection without a network. A scripted I/O
 * handler plays given bytes in chunks, fails on request, and records what was sent and how long
 * each wait was to last. Received bytes pass the intercept and the ASCII filter on their way to
 * the input queue, from which the receive calls take them; tests therefore check the result
 * together with what is still unread, so that a lost or doubled byte shows. The last tests compare
 * the ways a received block can enter that queue. Handler and connection settings are made before
 * the call under test.
 */
#include "connection/IdTCPConnection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/IdIntercept.h"
#include "stack/IdException.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/Raising.h"
#include "tests/support/ScriptedIOHandler.h"
#include "tests/support/TempDir.h"

namespace {

// A connection on a scripted transport, with every work, status and disconnect event logged.
struct TScriptedConnection {
  TScriptedStackScope scope;  // before the first component
  TIdTCPConnection connection;
  TScriptedIOHandler handler;
  std::vector<std::string> log;

  // The handler plays AIncoming and then acts as a peer that has closed; a test that needs a quiet
  // but open peer sets CloseWhenDrained to false. The callbacks capture this, so the object must
  // not be copied or moved.
  explicit TScriptedConnection(std::string_view AIncoming = {}) : handler(AIncoming) {
    connection.SetIOHandler(&handler);
    connection.OnWorkBegin = [this](TComponent&, TWorkMode AMode, std::int32_t AMax) {
      log.push_back(Mode(AMode) + " begin " + std::to_string(AMax));
    };
    connection.OnWork = [this](TComponent&, TWorkMode AMode, std::int32_t ACount) {
      log.push_back(Mode(AMode) + " " + std::to_string(ACount));
    };
    connection.OnWorkEnd = [this](TComponent&, TWorkMode AMode) { log.push_back(Mode(AMode) + " end"); };
    connection.OnStatus = [this](TComponent&, TIdStatus, const std::string& AText) { log.push_back(AText); };
    connection.OnDisconnected = [this](TComponent&) { log.push_back("OnDisconnected"); };
  }

  static std::string Mode(TWorkMode AMode) { return AMode == wmRead ? "read" : "write"; }

  // Everything the reader has not taken: the input queue, then what the peer has yet to hand over.
  std::string Unread() {
    // The queued bytes come first because they arrived first, so the result is in stream order
    // however the receives were split. The queue's Size counts unread bytes only, which is why it
    // fits UnreadData.
    const TIdManagedBuffer& queue = connection.InputQueue();
    return std::string(queue.UnreadData(), static_cast<std::size_t>(queue.Size())) +
           std::string(handler.UnplayedBytes());
  }
};

// A stream that is not a memory stream, so that chunks go through a separate block.
class TCountingStream : public TStream {
 public:
  // All calls go to an inner memory stream, so contents and position behave as in one; just the
  // type differs, and with it the path ReceiveToStream chooses.
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override { return inner_.Read(ABuffer, ACount); }
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    ++Writes;
    return inner_.Write(ABuffer, ACount);
  }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override { return inner_.Seek(AOffset, AOrigin); }
  std::int64_t Size() const override { return inner_.Size(); }
  void SetSize(std::int64_t ANewSize) override { inner_.SetSize(ANewSize); }
  std::string Bytes() const { return std::string(inner_.Bytes()); }
  int Writes = 0;

 private:
  TMemoryStream inner_;
};

std::string Letters(std::size_t ACount) {
  std::string text;
  // The letter depends on the position, so a dropped, doubled or misplaced run of bytes changes
  // the text. Letters(28) ends in "zab".
  for (std::size_t i = 0; i < ACount; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

}  // namespace

TEST(IdTCPConnection, ReceiveLineFindsTheTerminatorWhereverTheBytesAreSplit) {
  struct Case {
    std::string incoming;
    std::string terminator;
    std::string wantLine;
    std::string wantRest;
  };
  // An empty terminator works as LF, and with LF one CR before it is dropped: "x\r\r\n" gives
  // "x\r". Any other terminator is matched as it stands. In "aXYXYZ" the first "XY" is a false
  // start, so the search has to go back and find the match that begins at the second X.
  const Case cases[] = {
      {"ab\r\ncd", "", "ab", "cd"},       {"ab\r\ncd", "\r\n", "ab", "cd"},
      {"ab\ncd", "\n", "ab", "cd"},       {"\nx", "", "", "x"},
      {"x\r\r\n", "", "x\r", ""},         {"\r\n", "\n", "", ""},
      {"abcXYZdef", "XYZ", "abc", "def"}, {"aXYXYZ", "XYZ", "aXY", ""},
      {"a\rb\r\n", "\r\n", "a\rb", ""},
  };
  for (const Case& c : cases) {
    // Every chunk size from one byte to the whole input is tried, so a terminator is also cut in
    // two: with chunks of 3, "ab\r\ncd" arrives as "ab\r" and "\ncd".
    for (std::int32_t chunk = 1; chunk <= static_cast<std::int32_t>(c.incoming.size()); ++chunk) {
      TScriptedConnection s(c.incoming);
      s.handler.MaxChunk = chunk;
      s.handler.CloseWhenDrained = false;
      EXPECT_EQ(s.connection.ReceiveLine(c.terminator), c.wantLine) << c.incoming << ", chunk " << chunk;
      EXPECT_EQ(s.Unread(), c.wantRest) << c.incoming << ", chunk " << chunk;
      EXPECT_FALSE(s.connection.LineWasSplit());
      EXPECT_FALSE(s.connection.LineEndedEarly());
    }
  }
}

TEST(IdTCPConnection, ReceiveLineKeepsToTheLengthLimit) {
  struct Case {
    std::string incoming;
    std::int32_t maxLength;
    TIdMaxLineAction action;
    std::string wantLine;  // "!" for EIdReadLnMaxLineLengthExceeded
    bool wantSplit;
    std::string wantRest;
  };
  // A split takes exactly the first four bytes and leaves the rest for the next call. An exceeded
  // limit with maException takes nothing, so the whole line can still be read afterwards. A limit
  // of 0 means none, and the 40000 letters come back in one piece.
  const Case cases[] = {
      {"abcdef\n", 4, maSplit, "abcd", true, "ef\n"},
      {"abcdef\n", 4, maException, "!", false, "abcdef\n"},
      {"abcd\n", 4, maException, "abcd", false, ""},
      {"abc\r\n", 4, maException, "abc", false, ""},   // the CR counts, and still fits
      {"abcd\r\n", 4, maSplit, "abcd", true, "\r\n"},  // the CR counts, and no longer fits
      {"abcdefgh", 4, maSplit, "abcd", true, "efgh"},  // more than the limit queued, no LF yet
      {Letters(40000) + "\n", 0, maException, Letters(40000), false, ""},
  };
  for (const Case& c : cases) {
    TScriptedConnection s(c.incoming);
    // The peer stays open, so "abcdefgh", which has no LF, must be split because of its length and
    // not because the connection ended.
    s.handler.CloseWhenDrained = false;
    s.connection.MaxLineLength = c.maxLength;
    s.connection.MaxLineAction = c.action;
    if (c.wantLine == "!") {
      EXPECT_THROW(s.connection.ReceiveLine(), EIdReadLnMaxLineLengthExceeded) << c.incoming;
    } else {
      EXPECT_EQ(s.connection.ReceiveLine(), c.wantLine) << c.incoming;
    }
    EXPECT_EQ(s.connection.LineWasSplit(), c.wantSplit) << c.incoming;
    EXPECT_EQ(s.Unread(), c.wantRest) << c.incoming;
  }
}

TEST(IdTCPConnection, APeerThatClosesMidLineEndsTheLineEarlyAndKeepsItsBytes) {
  TScriptedConnection s("abc");
  // The unfinished line is not returned. The result is the same as for an empty line, and
  // LineEndedEarly() is what tells the two apart.
  EXPECT_EQ(s.connection.ReceiveLine(), "");
  EXPECT_TRUE(s.connection.LineEndedEarly());
  EXPECT_EQ(s.connection.InputQueue().Size(), 3);
  // When the peer closes, "Disconnected." comes before the event and there is no "Disconnecting.";
  // CloseConnection reports in another order.
  EXPECT_EQ(s.log, (std::vector<std::string>{"Disconnected.", "OnDisconnected"}));
  EXPECT_FALSE(s.handler.HasTransport());
  // The first call after the close returned quietly, but a further one raises even though three
  // bytes are still queued. ReceiveAvailable needs no terminator and still gets them.
  EXPECT_EQ(MessageOf<EIdConnClosedGracefully>([&] { s.connection.ReceiveLine(); }), "Connection Closed Gracefully.");
  EXPECT_EQ(s.connection.ReceiveAvailable(), "abc");
  EXPECT_THROW(s.connection.ReceiveLine(), EIdConnClosedGracefully);
}

TEST(IdTCPConnection, ReceiveLineWaitsWithTheGivenOrTheDefaultTimeOut) {
  struct Case {
    std::int32_t timeout;
    std::int32_t readTimeout;
    bool wantReadTimeout;
    std::int32_t wantWait;
  };
  // A time-out passed to the call ends the line early without an exception, and it wins over
  // ReadTimeout. With DefaultWait the property applies and its expiry raises; a ReadTimeout of 0
  // becomes an endless wait.
  const Case cases[] = {
      {50, 0, false, 50}, {50, 400, false, 50}, {DefaultWait, 30, true, 30}, {DefaultWait, 0, true, EndlessWait}};
  for (const Case& c : cases) {
    TScriptedConnection s("no end");
    s.handler.CloseWhenDrained = false;  // a quiet peer: every wait passes its time-out
    s.connection.ReadTimeout = c.readTimeout;
    if (c.wantReadTimeout) {
      EXPECT_THROW(s.connection.ReceiveLine("\n", c.timeout), EIdReadTimeout) << c.timeout << "/" << c.readTimeout;
    } else {
      EXPECT_EQ(s.connection.ReceiveLine("\n", c.timeout), "");
      EXPECT_TRUE(s.connection.LineEndedEarly());
    }
    EXPECT_EQ(s.handler.WaitTimeouts.back(), c.wantWait) << c.timeout << "/" << c.readTimeout;
    // A time-out costs nothing: the six bytes of "no end" remain queued and the connection stays
    // open, so the read can be tried again.
    EXPECT_EQ(s.connection.InputQueue().Size(), 6);
    EXPECT_TRUE(s.connection.IsConnected());
  }
}

TEST(IdTCPConnection, ReceivedBytesPassTheInterceptAndTheASCIIFilter) {
  TScriptedConnection s("xx\xE9\n");
  // Two blocks result: "xx", which the intercept empties, and 0xE9 with the LF. 0xE9 & 0x7F is
  // 0x69, the letter i.
  s.handler.MaxChunk = 2;
  TIdConnectionIntercept intercept;
  int blocks = 0;
  intercept.OnReceive = [&](TIdConnectionIntercept&, TStream& AStream) {
    // A block emptied by the intercept must not be taken for the peer's close, which is also
    // reported as nothing received.
    if (++blocks == 1) AStream.SetSize(0);  // the first block is swallowed; the cycle waits on
  };
  s.connection.SetIntercept(&intercept);
  s.connection.ASCIIFilter = true;
  EXPECT_EQ(s.connection.ReceiveLine(), "i");  // 0xE9 masked to 7 bits
  EXPECT_EQ(blocks, 2);
}

namespace {

// The intercepted kind uses a memory stream as well, so it differs from skMemory by the intercept
// alone.
enum TStreamKind { skMemory, skOther, skIntercepted };
const char* const StreamKindNames[] = {"memory stream", "other stream", "intercepted"};

// Runs ABody with a connection whose chunks reach the stream each way ReceiveToStream has.
void ForEachStreamKind(const std::function<void(TScriptedConnection&, TStream&, std::function<std::string()>)>& ABody,
                       std::string_view AIncoming) {
  for (TStreamKind kind : {skMemory, skOther, skIntercepted}) {
    SCOPED_TRACE(StreamKindNames[kind]);
    TScriptedConnection s(AIncoming);
    // It has no OnReceive handler and leaves the bytes as they are, so ABody can expect the same
    // contents for all three kinds.
    TIdConnectionIntercept intercept;
    if (kind == skIntercepted) s.connection.SetIntercept(&intercept);
    TMemoryStream memory;
    TCountingStream other;
    TStream& stream = kind == skOther ? static_cast<TStream&>(other) : memory;
    // ABytes reads back whichever stream was passed, because TStream itself offers no view of its
    // contents here.
    ABody(s, stream, [&] { return kind == skOther ? other.Bytes() : std::string(memory.Bytes()); });
  }
}

}  // namespace

TEST(IdTCPConnection, ReceiveToStreamTakesTheQueuedBytesFirst) {
  ForEachStreamKind(
      [](TScriptedConnection& s, TStream& AStream, std::function<std::string()> ABytes) {
        s.handler.CloseWhenDrained = false;
        s.handler.MaxChunk = 7;
        while (s.handler.Unplayed() > 0) s.connection.FillInputBuffer(true, DefaultWait, true);
        // Six receives of seven bytes have filled the queue before the stream read starts.
        ASSERT_EQ(s.connection.InputQueue().Size(), 42);
        // 42 queued bytes and these 58 make the 100 asked for. The new part starts with w, where
        // the queued letters would have gone on with q, so the seam shows in the result.
        s.handler.Feed(Letters(200).substr(100, 58));
        // Text already in the stream shows that writing starts at the current position; the end is
        // then at 4 + 100 = 104.
        AStream.WriteText("head");
        s.connection.ReceiveToStream(AStream, 100, false);
        EXPECT_EQ(ABytes(), "head" + Letters(42) + Letters(200).substr(100, 58));
        EXPECT_EQ(AStream.Position(), 104);
        // The counts are running totals. The queued bytes are reported as one step and the
        // remaining 58 as another, although they arrive in pieces of seven.
        EXPECT_EQ(s.log, (std::vector<std::string>{"read begin 100", "read 42", "read 100", "read end"}));
      },
      Letters(42));
}

TEST(IdTCPConnection, ReceiveToStreamByCountRaisesOnAnEarlyCloseAndKeepsTheUnfinishedChunk) {
  ForEachStreamKind(
      [](TScriptedConnection& s, TStream& AStream, std::function<std::string()> ABytes) {
        // 70 bytes make two full chunks of 32 and leave six. Receives of five bytes do not line up
        // with the chunks, so chunks have to be assembled from several of them.
        s.connection.RecvBufferSize = 32;
        s.handler.MaxChunk = 5;
        EXPECT_THROW(s.connection.ReceiveToStream(AStream, 100, false), EIdConnClosedGracefully);
        EXPECT_EQ(ABytes(), Letters(64));
        EXPECT_EQ(AStream.Size(), 64);
        // The six bytes of the third chunk never reach the stream; they stay readable on the
        // connection after the exception.
        EXPECT_EQ(s.Unread(), Letters(70).substr(64));
        // The span is closed even though the read raises, so "read end" comes last.
        EXPECT_EQ(s.log, (std::vector<std::string>{"read begin 100", "read 32", "read 64", "Disconnected.",
                                                   "OnDisconnected", "read end"}));
      },
      Letters(70));
}

TEST(IdTCPConnection, ReceiveToStreamUntilCloseDeliversEveryByte) {
  ForEachStreamKind(
      [](TScriptedConnection& s, TStream& AStream, std::function<std::string()> ABytes) {
        s.connection.RecvBufferSize = 32;
        s.handler.MaxChunk = 9;
        // With the last argument true the read goes on until the close and takes no count from the
        // data, so the total is unknown and the span begins with 0.
        s.connection.ReceiveToStream(AStream, -1, true);
        EXPECT_EQ(ABytes(), Letters(100));
        EXPECT_EQ(s.connection.InputQueue().Size(), 0);
        // The last bytes before the close come without a progress event of their own.
        EXPECT_EQ(s.log, (std::vector<std::string>{"read begin 0", "read 32", "read 64", "read 96", "Disconnected.",
                                                   "OnDisconnected", "read end"}));
      },
      Letters(100));
}

TEST(IdTCPConnection, AnInterceptThatGrowsTheLastBlockAndDropsTheConnectionOverflowsNothing) {
  // The intercept turns each 3-byte block into 40 bytes and closes the transport on the last one,
  // so the chunk ends with more queued than its 8-byte block holds.
  TScriptedConnection s("abcdef");
  s.handler.MaxChunk = 3;
  s.connection.RecvBufferSize = 8;
  TIdConnectionIntercept intercept;
  intercept.OnReceive = [&](TIdConnectionIntercept&, TStream& AStream) {
    // The added text has to go behind the received bytes, wherever the stream stands when the
    // event is called.
    AStream.Seek(0, soEnd);
    AStream.WriteText(std::string(37, '+'));
    // The handler has nothing left to play once the last block is handed over, so this runs for
    // "def" and not for "abc".
    if (s.handler.Unplayed() == 0) s.handler.CloseTransport();
  };
  s.connection.SetIntercept(&intercept);
  TMemoryStream stream;
  s.connection.ReceiveToStream(stream, -1, true);
  // Each block has grown from 3 to 40 bytes, and all 80 arrive, although the second 40 are queued
  // when the connection is already gone.
  EXPECT_EQ(stream.Bytes(), "abc" + std::string(37, '+') + "def" + std::string(37, '+'));
  EXPECT_EQ(s.connection.InputQueue().Size(), 0);
}

TEST(IdTCPConnection, ReceiveToStreamOfNothingOrOfAPrefixedCount) {
  // The length is given because the text contains zero bytes, at which a plain C string would end.
  // The first four bytes are the number 5, most significant byte first.
  TScriptedConnection s(std::string("\0\0\0\5hello", 9) + "rest");
  s.handler.CloseWhenDrained = false;
  TMemoryStream stream;
  // A count of 0 opens and closes a span but takes nothing, so the four count bytes are still
  // there for the next read.
  s.connection.ReceiveToStream(stream, 0, false);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(s.log, (std::vector<std::string>{"read begin 0", "read end"}));
  s.log.clear();
  // With -1 and no reading until the close, the count comes from the data. Its own four bytes are
  // not part of the progress: the span begins with 5 and ends at 5.
  s.connection.ReceiveToStream(stream, -1, false);
  EXPECT_EQ(stream.Bytes(), "hello");
  EXPECT_EQ(s.log, (std::vector<std::string>{"read begin 5", "read 5", "read end"}));
  EXPECT_EQ(s.Unread(), "rest");
}

TEST(IdTCPConnection, ACountThePeerAnnouncesButNeverSendsCostsNoMemory) {
  TMemoryStream memory;
  TCountingStream other;
  for (TStream* stream : {static_cast<TStream*>(&memory), static_cast<TStream*>(&other)}) {
    // A 4-byte count of almost 2 GiB, ten bytes, and the close.
    TScriptedConnection s(std::string("\x7f\xff\xff\xf0", 4) + "ten bytes.");
    // The announced count is 0x7ffffff0, or 2147483632. Growth of the process is held below 64
    // MiB, so memory has to follow what arrives and not what was promised.
    const std::int64_t before = ResidentBytes();
    EXPECT_THROW(s.connection.ReceiveToStream(*stream, -1, false), EIdConnClosedGracefully);
    EXPECT_LT(ResidentBytes() - before, std::int64_t{64} << 20);
    EXPECT_EQ(stream->Size(), 10);  // what came with the count was queued, and goes first
  }
}

TEST(IdTCPConnection, ReceiveErrorsOfAGoneConnectionLetTheReaderTakeWhatIsQueued) {
  struct Case {
    std::int32_t code;
    std::int32_t failCall;  // the first receive brings "ab"
    std::string wantLine;   // "!" for EIdSocketError with the code
    bool wantOpen;
  };
  // 10053 (connection aborted) and 10058 (socket shut down) drop the transport. They raise when
  // nothing is queued; with "ab" queued the line just ends early. 10054 (reset by peer) raises in
  // both situations and leaves the transport in place.
  const Case cases[] = {
      {10053, 1, "!", false}, {10058, 1, "!", false}, {10053, 2, "", false},
      {10054, 1, "!", true},  {10054, 2, "!", true},
  };
  for (const Case& c : cases) {
    TScriptedConnection s("ab");
    s.handler.MaxChunk = 2;
    s.handler.FailCode = c.code;
    s.handler.FailReceiveCall = c.failCall;
    s.handler.CloseWhenDrained = false;
    if (c.wantLine == "!") {
      const auto e = Caught<EIdSocketError>([&] { s.connection.ReceiveLine(); });
      // The fallback to 0 makes a missing exception a failed comparison instead of a null
      // dereference.
      EXPECT_EQ(e ? e->ErrorCode : 0, c.code);
    } else {
      EXPECT_EQ(s.connection.ReceiveLine(), c.wantLine) << c.code;
      EXPECT_TRUE(s.connection.LineEndedEarly());
    }
    EXPECT_EQ(s.handler.HasTransport(), c.wantOpen) << c.code << " on call " << c.failCall;
    EXPECT_EQ(s.connection.InputQueue().Size(), c.failCall == 1 ? 0 : 2) << c.code << " on call " << c.failCall;
  }
}

TEST(IdTCPConnection, ReceiveAllReadsUntilTheCloseInOneSpan) {
  TScriptedConnection s("hello world");
  // Eleven bytes in pieces of four need three receives. Their total is unknown in advance, hence
  // the 0 in the opening event.
  s.handler.MaxChunk = 4;
  EXPECT_EQ(s.connection.ReceiveAll(), "hello world");
  EXPECT_EQ(s.log.front(), "read begin 0");
  EXPECT_EQ(s.log.back(), "read end");
  EXPECT_FALSE(s.connection.IsConnected());
}

TEST(IdTCPConnection, PollForCloseCompletesADisconnectWithoutATimeOut) {
  TScriptedConnection s;
  s.handler.CloseWhenDrained = false;
  s.connection.PollForClose(true);
  // A poll of a quiet peer waits with a time-out of 1 and returns without raising when that
  // passes.
  EXPECT_EQ(s.handler.WaitTimeouts, std::vector<std::int32_t>{1});
  EXPECT_TRUE(s.connection.IsConnected());
  s.handler.CloseWhenDrained = true;
  // Now the poll meets the peer's close. It completes the disconnect, with its status and event,
  // and still does not raise.
  s.connection.PollForClose(false);
  EXPECT_FALSE(s.connection.IsConnected());
  EXPECT_EQ(s.log, (std::vector<std::string>{"Disconnected.", "OnDisconnected"}));
}

TEST(IdTCPConnection, SendsLinesTextAndBatches) {
  TScriptedConnection s;
  s.connection.SendLine("");
  EXPECT_EQ(s.handler.Sent, "\r\n");

  s.handler.Sent.clear();
  s.handler.SendSizes.clear();
  // With -1 the batch has no size at which it sends by itself, so all 27 bytes wait for
  // EndSendBatch and leave in one send.
  s.connection.BeginSendBatch(-1);
  s.connection.SendLine("GET / HTTP/1.1");
  s.connection.SendLine("Host: a");
  s.connection.SendLine("");
  EXPECT_EQ(s.handler.Sent, "");
  s.connection.EndSendBatch();
  EXPECT_EQ(s.handler.Sent, "GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(s.handler.SendSizes.size(), 1u);
  EXPECT_FALSE(s.connection.SendBatchOpen());

  s.handler.Sent.clear();
  s.connection.BeginSendBatch(10);
  const std::string bytes = Letters(25);
  s.connection.SendBytes(bytes.data(), 25);
  // Reaching the limit of ten sends ten bytes. The other fifteen wait for EndSendBatch, although
  // they are more than the limit too.
  EXPECT_EQ(s.handler.Sent, bytes.substr(0, 10));
  s.connection.EndSendBatch();
  EXPECT_EQ(s.handler.Sent, bytes);

  s.handler.Sent.clear();
  s.connection.BeginSendBatch(-1);
  s.connection.SendText("dropped");
  // Discarding drops the text unsent and leaves no batch open; ending or flushing after that does
  // nothing and raises nothing.
  s.connection.DiscardSendBatch();
  s.connection.EndSendBatch();
  s.connection.FlushSendBatch(-1);  // no batch open: nothing
  EXPECT_EQ(s.handler.Sent, "");
}

TEST(IdTCPConnection, SendingNeedsAConnectionButAnEmptyTextChecksNothing) {
  TScriptedStackScope scope;
  TIdTCPConnection connection;
  // There is no I/O handler at all, yet sending zero bytes returns before the connection is
  // checked.
  connection.SendText("");
  connection.SendBytes("x", 0);
  EXPECT_EQ(MessageOf<EIdNotConnected>([&] { connection.SendText("x"); }), "Not Connected");
}

TEST(IdTCPConnection, EverySendCallCountsAsWriteProgress) {
  TScriptedConnection s;
  // The transport takes at most four bytes per call, so "short" needs two sends and the running
  // total goes 4, 5.
  s.handler.MaxSendChunk = 4;
  TIdConnectionIntercept intercept;
  intercept.OnSend = [](TIdConnectionIntercept&, TStream& AStream) {
    // The intercept replaces the outgoing block. Progress then counts the 13 bytes that really
    // leave, as 4, 8, 12, 13, and not the five that were passed in.
    AStream.SetSize(0);
    AStream.WriteText("a longer text");
  };
  s.connection.WithWorkSpan(wmWrite, 0, [&] { s.connection.SendText("short"); });
  EXPECT_EQ(s.log, (std::vector<std::string>{"write begin 0", "write 4", "write 5", "write end"}));
  s.log.clear();
  s.handler.Sent.clear();
  s.connection.SetIntercept(&intercept);
  s.connection.WithWorkSpan(wmWrite, 0, [&] { s.connection.SendText("short"); });
  EXPECT_EQ(s.handler.Sent, "a longer text");
  EXPECT_EQ(s.log,
            (std::vector<std::string>{"write begin 0", "write 4", "write 8", "write 12", "write 13", "write end"}));
}

TEST(IdTCPConnection, SendErrorsOfAGoneConnectionDropTheSocket) {
  struct Case {
    std::int32_t code;
    bool wantOpen;
  };
  // 10054 drops the transport here, while the same code on a receive leaves it. 10055, a lack of
  // buffer space, says nothing about the connection, which stays open.
  const Case cases[] = {{10058, false}, {10053, false}, {10054, false}, {10055, true}};
  for (const Case& c : cases) {
    TScriptedConnection s;
    s.handler.FailSendCall = 1;
    s.handler.FailCode = c.code;
    const auto e = Caught<EIdSocketError>([&] { s.connection.SendText("data"); });
    EXPECT_EQ(e ? e->ErrorCode : 0, c.code);
    EXPECT_EQ(s.handler.HasTransport(), c.wantOpen) << c.code;
  }
}

TEST(IdTCPConnection, ASendThatMovesNothingCompletesTheDisconnect) {
  TScriptedConnection s;
  // A send that returns zero counts as the peer's close, not as a reason to try again, and goes
  // through the same status and event as a close found while reading.
  s.handler.ZeroSendCall = 1;
  EXPECT_THROW(s.connection.SendText("data"), EIdConnClosedGracefully);
  EXPECT_EQ(s.log, (std::vector<std::string>{"Disconnected.", "OnDisconnected"}));
  EXPECT_FALSE(s.connection.IsConnected());
}

TEST(IdTCPConnection, SendFromStreamSendsChunksInOneWriteSpan) {
  TScriptedConnection s;
  s.connection.SendBufferSize = 4;
  TMemoryStream stream;
  stream.WriteText("0123456789");
  // After WriteText the stream stands at its end, yet all ten bytes are sent from the start. They
  // follow their length as a four-byte number, most significant byte first.
  s.connection.SendFromStream(stream, true, true, 0);
  EXPECT_EQ(s.handler.Sent, std::string("\0\0\0\x0a", 4) + "0123456789");
  // The first send is the count, and 4, 4 and 2 are the chunks. The count is left out of the
  // progress, which runs to 10 and not to 14.
  EXPECT_EQ(s.handler.SendSizes, (std::vector<std::int32_t>{4, 4, 4, 2}));
  EXPECT_EQ(s.log, (std::vector<std::string>{"write begin 10", "write 4", "write 8", "write 10", "write end"}));

  s.log.clear();
  stream.SetPosition(0);
  // Twelve bytes are asked of a stream that holds ten. The exception still closes the write span.
  EXPECT_THROW(s.connection.SendFromStream(stream, false, false, 12), EIdNoDataToRead);
  EXPECT_EQ(s.log.back(), "write end");
}

TEST(IdTCPConnection, SendFileSendsTheFileOrNamesTheMissingOne) {
  TScriptedConnection s;
  TTempDir dir;
  const std::string name = dir.WriteFile("body.txt", "file body");
  EXPECT_EQ(s.connection.SendFile(name), 9);
  EXPECT_EQ(s.handler.Sent, "file body");
  EXPECT_EQ(MessageOf<EIdFileNotFound>([&] { s.connection.SendFile(dir.Path() + "/missing"); }),
            "File \"" + dir.Path() + "/missing\" not found");
}

TEST(IdTCPConnection, CloseConnectionReportsAndDetachesOnlyAnAttachedIntercept) {
  for (const bool attached : {true, false}) {
    TScriptedConnection s;
    TIdConnectionIntercept intercept;
    intercept.OnDisconnect = [&](TIdConnectionIntercept&) { s.log.push_back("intercept detached"); };
    s.connection.SetIntercept(&intercept);
    // SetIntercept on a connection that is already open does not attach the intercept.
    // OnDisconnect fires only for one that has been attached.
    if (attached) intercept.AttachConnection(s.connection);
    s.connection.CloseConnection();
    std::vector<std::string> want{"Disconnecting.", "OnDisconnected", "Disconnected."};
    // The intercept is told after "Disconnecting." and before the connection's own event.
    if (attached) want.insert(want.begin() + 1, "intercept detached");
    EXPECT_EQ(s.log, want) << "attached " << attached;
    EXPECT_EQ(intercept.AttachedConnection, nullptr);
    EXPECT_TRUE(s.connection.PeerClosed());
    EXPECT_FALSE(s.handler.HasTransport());
    EXPECT_EQ(s.connection.IOHandler(), &s.handler);  // not the connection's own, so it stays
  }
}

TEST(IdTCPConnection, ReferencedComponentsAreClearedWhenTheyGo) {
  TScriptedStackScope scope;
  TIdTCPConnection connection;
  auto handler = std::make_unique<TScriptedIOHandler>();
  auto intercept = std::make_unique<TIdConnectionIntercept>();
  connection.SetIOHandler(handler.get());
  connection.SetIntercept(intercept.get());
  // The scripted handler is set but is not a socket handler, so this accessor gives null for it.
  EXPECT_EQ(connection.SocketHandler(), nullptr);
  // Both components are destroyed while the connection still refers to them; the connection has to
  // drop the references, or the calls below would reach freed objects.
  handler.reset();
  intercept.reset();
  EXPECT_EQ(connection.IOHandler(), nullptr);
  EXPECT_EQ(connection.Intercept(), nullptr);
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_THROW(connection.ReceiveLine(), EIdNotConnected);
  // Called with false as its first argument, a fill without a handler reports 0 bytes where
  // ReceiveLine raises.
  EXPECT_EQ(connection.FillInputBuffer(false, DefaultWait, true), 0);
}

namespace {

// What a connection shows after each step of a receive script: the step's result, the flags, the
// queue's Size, ReadOffset and unread bytes.
struct TReceiveScript {
  std::string incoming;
  // 0 puts no limit on a chunk, so the size of a receive then follows from recvBufferSize.
  std::int32_t maxChunk = 0;
  std::int32_t recvBufferSize = 32768;
  bool asciiFilter = false;
  std::int32_t maxLineLength = 16384;
  TIdMaxLineAction maxLineAction = maException;
  bool closeWhenDrained = true;
  std::vector<std::string> steps;
};

// AStep on s: "fill", "fill 5ms", "line", "line 5ms", "lines N", "exact N", "all" (the whole queue
// taken), "intercept" (one that adds a byte to every block) and "plain" (APlain: no intercept, or
// one that changes nothing). No ReceiveToStream: beside an intercept its chunks take another way.
std::string RunStep(TScriptedConnection& s, TIdConnectionIntercept& AChanging, TIdConnectionIntercept* APlain,
                    const std::string& AStep) {
  TIdTCPConnection& c = s.connection;
  TIdManagedBuffer& queue = c.InputQueue();
  const auto count = [&] { return std::stoi(AStep.substr(AStep.find(' ') + 1)); };
  std::string result;
  try {
    if (AStep == "fill") {
      result = std::to_string(c.FillInputBuffer(true, DefaultWait, true));
    } else if (AStep == "fill 5ms") {
      result = std::to_string(c.FillInputBuffer(true, 5, false));
    } else if (AStep == "line") {
      result = c.ReceiveLine();
    } else if (AStep == "line 5ms") {
      result = c.ReceiveLine("\n", 5);
    } else if (AStep.starts_with("lines ")) {
      std::string lines;
      for (int i = count(); i > 0; --i) lines += c.ReceiveLine() + "|";
      // Length and hash stand in for thousands of lines, which keeps a failure readable. Both runs
      // happen in one process, so their hashes are comparable.
      result = std::to_string(lines.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(lines));
    } else if (AStep.starts_with("exact ")) {
      result.resize(static_cast<std::size_t>(count()));
      c.ReceiveExact(result.data(), count());
    } else if (AStep == "all") {
      result = queue.TakeText(static_cast<std::int32_t>(queue.Size()));
    } else {
      // Every step not named above ends here, so a misspelt one would act as "plain".
      c.SetIntercept(AStep == "intercept" ? &AChanging : APlain);
    }
  } catch (const EIdException& e) {
    // An exception becomes the step's result, and the script goes on, so that the state after a
    // failure is compared as well.
    result = "raised " + e.Message;
  }
  // The flags and the queue are read after the step has ended. ReadOffset is included so that the
  // two ways of filling the queue must also agree on its layout.
  return AStep + " -> " + result + (c.LineWasSplit() ? " split" : "") + (c.LineEndedEarly() ? " early" : "") +
         (c.PeerClosed() ? " closed" : "") + " | size " + std::to_string(queue.Size()) + ", offset " +
         std::to_string(queue.ReadOffset()) + ", unread " +
         std::string(queue.UnreadData(), static_cast<std::size_t>(queue.Size()));
}

// Every step's outcome and the connection's events. With AThroughIntercept the connection has an
// intercept that changes nothing, which keeps every received block a copy in the input queue.
std::vector<std::string> RunScript(const TReceiveScript& AScript, bool AThroughIntercept) {
  TScriptedConnection s(AScript.incoming);
  s.handler.MaxChunk = AScript.maxChunk;
  s.handler.CloseWhenDrained = AScript.closeWhenDrained;
  s.connection.RecvBufferSize = AScript.recvBufferSize;
  s.connection.ASCIIFilter = AScript.asciiFilter;
  s.connection.MaxLineLength = AScript.maxLineLength;
  s.connection.MaxLineAction = AScript.maxLineAction;
  TIdConnectionIntercept passThrough;
  TIdConnectionIntercept changing;
  changing.OnReceive = [](TIdConnectionIntercept&, TStream& AStream) {
    AStream.Seek(0, soEnd);
    AStream.WriteText("+");
  };
  TIdConnectionIntercept* plain = AThroughIntercept ? &passThrough : nullptr;
  s.connection.SetIntercept(plain);
  std::vector<std::string> outcome;
  // One read span around the whole script makes the progress events appear in the log, where the
  // two runs are compared on them too.
  s.connection.WithWorkSpan(wmRead, 0, [&] {
    for (const std::string& step : AScript.steps) outcome.push_back(RunStep(s, changing, plain, step));
  });
  outcome.insert(outcome.end(), s.log.begin(), s.log.end());
  return outcome;
}

std::string Response(std::string_view ABody) {
  return "HTTP/1.1 200 OK\r\nLength: " + std::to_string(ABody.size()) + "\r\n\r\n" + std::string(ABody);
}

}  // namespace

TEST(IdTCPConnection, TheReceiveBlockLentToTheQueueGivesWhatACopyWouldGive) {
  const std::string twoResponses = Response("body") + Response("next");
  const std::string head = "line line line";
  std::string shortLines;
  for (int i = 0; i < 4000; ++i) shortLines += "line " + std::to_string(i % 10) + "..\n";
  // Response("body") is 17 + 11 + 2 + 4 = 34 bytes, so chunks of 34 bring one whole response each
  // and the queue runs empty between them, while chunks of 20 end inside a header. Other scripts
  // read while bytes are queued, change the intercept with bytes queued, exceed the line limit, or
  // meet a close or a quiet peer in the middle of a line.
  const TReceiveScript scripts[] = {
      {.incoming = twoResponses,
       .maxChunk = 34,
       .steps = {"line", "line", "line", "exact 4", "line", "line", "line", "exact 4", "fill"}},
      {.incoming = twoResponses,
       .maxChunk = 20,
       .steps = {"line", "line", "line", "exact 4", "line", "all", "line", "line", "all", "fill"}},
      {.incoming = Letters(60) + "\n" + Letters(9) + "\n",
       .maxChunk = 7,
       .steps = {"fill", "fill", "fill", "exact 3", "all", "fill", "line", "exact 2", "line", "line"}},
      {.incoming = "abc\ndef\nghi\njkl\n",
       .maxChunk = 5,
       .steps = {"fill", "intercept", "fill", "line", "plain", "fill", "line", "all", "line", "intercept", "line"}},
      {.incoming = "\xC1\xE2\n\xE3\x64\n\xFF", .maxChunk = 3, .asciiFilter = true, .steps = {"line", "line", "all"}},
      {.incoming = Letters(100) + "\nnext\n", .recvBufferSize = 16, .maxLineLength = 0, .steps = {"line", "line"}},
      {.incoming = Letters(25) + "\nab\n",
       .recvBufferSize = 16,
       .maxLineLength = 10,
       .maxLineAction = maSplit,
       .steps = {"line", "line", "line", "line"}},
      {.incoming = Letters(25) + "\nab\n", .recvBufferSize = 16, .maxLineLength = 10, .steps = {"line", "all", "line"}},
      {.incoming = "abc\nde", .maxChunk = 4, .steps = {"line", "line", "line", "all"}},
      {.incoming = "ab\ncd", .closeWhenDrained = false, .steps = {"line", "line 5ms", "fill 5ms", "all"}},
      {.incoming = shortLines, .steps = {"lines 3300", "line", "lines 690", "all", "line"}},
  };
  for (const TReceiveScript& script : scripts) {
    const std::vector<std::string> lent = RunScript(script, false);
    const std::vector<std::string> copied = RunScript(script, true);
    // The number of logged events may differ between the runs, and the loop indexes both lists by
    // the length of the first.
    ASSERT_EQ(lent.size(), copied.size());
    for (std::size_t i = 0; i < lent.size(); ++i) {
      EXPECT_EQ(lent[i], copied[i]) << "script of " << script.steps.size() << " steps on "
                                    << script.incoming.substr(0, 20);
    }
  }
}

namespace {

// A scripted transport that notes where each receive put its bytes.
class TBlockNotingHandler : public TScriptedIOHandler {
 public:
  using TScriptedIOHandler::TScriptedIOHandler;
  std::int32_t ReceiveRaw(void* ABuffer, std::int32_t ACount) override {
    // Noted before the receive, so a call that fails is recorded too. The addresses serve only for
    // comparison; the block may have changed hands since.
    Blocks.push_back(ABuffer);
    return TScriptedIOHandler::ReceiveRaw(ABuffer, ACount);
  }
  std::vector<const void*> Blocks;
};

}  // namespace

TEST(IdTCPConnection, TheReceiveBlockCirculatesThroughTheInputQueue) {
  TScriptedStackScope scope;
  TIdTCPConnection connection;
  TBlockNotingHandler handler("one\ntwo\nthr");
  // The receives bring "one\n", "two\n" and "thr": two complete lines and the start of a third.
  handler.MaxChunk = 4;
  handler.CloseWhenDrained = false;
  connection.SetIOHandler(&handler);
  const TIdManagedBuffer& queue = connection.InputQueue();
  // An empty memory stream gives the capacity to compare with, so the test does not assume that it
  // is zero.
  const std::int64_t emptyCapacity = TMemoryStream().Capacity();

  EXPECT_EQ(connection.ReceiveLine(), "one");
  EXPECT_LE(queue.Capacity(), emptyCapacity) << "the emptied queue holds no block";
  // The next receive into an empty queue: the block comes back from the queue and is its content.
  EXPECT_EQ(connection.FillInputBuffer(true, DefaultWait, true), 4);
  // ASSERT, because the next checks index the second entry.
  ASSERT_EQ(handler.Blocks.size(), 2u);
  EXPECT_EQ(handler.Blocks[1], handler.Blocks[0]);
  EXPECT_EQ(queue.Memory(), handler.Blocks[0]);
  // A receive while bytes are queued: the queue keeps a copy of them and gives the block back.
  EXPECT_EQ(connection.FillInputBuffer(true, DefaultWait, true), 3);
  EXPECT_EQ(handler.Blocks[2], handler.Blocks[0]);
  // "two\n" was still queued when "thr" arrived, so the seven bytes now lie in storage of the
  // queue's own and the block is free for the next receive.
  EXPECT_NE(queue.Memory(), handler.Blocks[0]);
  EXPECT_EQ(connection.ReceiveLine(), "two");
  handler.Feed("ee\n");
  EXPECT_EQ(connection.ReceiveLine(), "three");
  EXPECT_EQ(handler.Blocks.back(), handler.Blocks[0]);
  // Reading "three" has emptied the queue, which releases its own storage as well.
  EXPECT_LE(queue.Capacity(), emptyCapacity);
}
