// An in-memory transport for tests and fuzzers. It plays scripted bytes as the peer's, hands over
// at most MaxChunk bytes per receive (so that a line can be split at every offset), can fail the
// n-th receive or send with a socket error code, reports the peer's close once the script has run
// out, and records everything sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/IdIOHandler.h"
#include "stack/IdStack.h"

class TScriptedIOHandler : public TIdIOHandler {
 public:
  // Open, as a transport whose connect has succeeded, with AIncoming to play.
  explicit TScriptedIOHandler(std::string_view AIncoming = {}, TComponent* AOwner = nullptr);
  ~TScriptedIOHandler() override;

  // More bytes from the peer, after those not yet handed over.
  void Feed(std::string_view ABytes);
  // Scripted bytes not yet handed over.
  std::size_t Unplayed() const { return incoming_.size() - played_; }
  std::string_view UnplayedBytes() const { return std::string_view(incoming_).substr(played_); }

  // Replies played one per request head sent (at its blank line), after the scripted bytes: a
  // server answers only what it was asked, so nothing waits on a kept connection between two.
  std::vector<std::string> Answers;
  std::int32_t MaxChunk = 0;      // most bytes one ReceiveRaw hands over; 0: no limit
  std::int32_t MaxSendChunk = 0;  // most bytes one SendRaw takes; 0: no limit
  // When every scripted byte has been handed over: true, the peer closes (WaitForData is true and
  // ReceiveRaw gives 0); false, the peer stays quiet (WaitForData gives false, a time-out).
  bool CloseWhenDrained = true;
  // The n-th ReceiveRaw or SendRaw call (counted from 1) fails with -1 and FailCode as the socket
  // error; 0: none. A TScriptedStackScope must be alive for the code to be seen.
  std::int32_t FailReceiveCall = 0;
  std::int32_t FailSendCall = 0;
  std::int32_t FailCode = Id_WSAECONNRESET;
  // The n-th SendRaw call sends nothing and gives 0; 0: none.
  std::int32_t ZeroSendCall = 0;

  std::string Sent;                     // every byte sent, in order
  std::vector<std::int32_t> SendSizes;  // what each successful SendRaw took
  std::int32_t ReceiveCalls = 0;
  std::int32_t SendCalls = 0;
  std::int32_t WaitCalls = 0;
  std::vector<std::int32_t> WaitTimeouts;  // the time-out of each WaitForData
  std::string ConnectedHost;               // the arguments of the last ConnectTransport
  std::int32_t ConnectedPort = 0;
  std::int32_t ConnectTimeout = 0;

  void CloseTransport() override { open_ = false; }
  void ConnectTransport(std::string_view AHost, std::int32_t APort, std::string_view ABoundIP, std::int32_t ABoundPort,
                        std::int32_t ABoundPortLow, std::int32_t ABoundPortHigh, std::int32_t ATimeout) override;
  bool HasTransport() override { return open_; }
  // EIdConnClosedGracefully once closed, like a socket handle.
  bool WaitForData(std::int32_t ATimeout) override;
  // EIdClosedSocket once closed, like the socket I/O handler.
  std::int32_t ReceiveRaw(void* ABuffer, std::int32_t ACount) override;
  std::int32_t SendRaw(const void* ABuffer, std::int32_t ACount) override;

 private:
  std::int32_t Fail();

  std::string incoming_;
  std::size_t played_ = 0;
  std::size_t answered_ = 0;        // Answers played so far
  std::size_t headSearchFrom_ = 0;  // where the next request head's blank line is looked for in Sent
  bool open_ = true;
};

// While it lives, GlobalStack is made of a POSIX stack whose QueryLastError reports the code of a
// scripted failure. Make it before the first component and let it go after the last.
class TScriptedStackScope {
 public:
  TScriptedStackScope();
  ~TScriptedStackScope();
  TScriptedStackScope(const TScriptedStackScope&) = delete;
  TScriptedStackScope& operator=(const TScriptedStackScope&) = delete;

 private:
  TIdStackClass previous_;
};
