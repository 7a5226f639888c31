/*
 * Receives are served from incoming_, with played_ marking how far it has been handed over. Sends
 * are appended to Sent, and each blank line found there feeds the next of Answers into incoming_.
 * A scripted failure returns the socket error value and leaves its code in a thread-local
 * variable, which the replacement stack reports when the caller asks for the last error.
 */
#include "tests/support/ScriptedIOHandler.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "tests/support/SystemStack.h"

namespace {

// The code the next QueryLastError of this thread reports; 0: the system's own.
thread_local std::int32_t scriptedError = 0;

class TScriptedErrorStack : public TIdSystemStack {
 public:
  std::int32_t QueryLastError() override {
    // Reading the code clears it, so one scripted failure is reported once and later queries reach
    // the system again.
    if (scriptedError != 0) return std::exchange(scriptedError, 0);
    return TIdSystemStack::QueryLastError();
  }
};

std::unique_ptr<TIdStack> MakeScriptedErrorStack() {
  return std::make_unique<TScriptedErrorStack>();
}

}  // namespace

TScriptedIOHandler::TScriptedIOHandler(std::string_view AIncoming, TComponent* AOwner)
    : TIdIOHandler(AOwner), incoming_(AIncoming) {}

TScriptedIOHandler::~TScriptedIOHandler() {
  // Named with its class because a destructor does not dispatch to a derived override.
  TScriptedIOHandler::CloseTransport();
}

void TScriptedIOHandler::Feed(std::string_view ABytes) {
  incoming_.erase(0, played_);  // what was handed over is not kept
  played_ = 0;
  incoming_ += ABytes;
}

void TScriptedIOHandler::ConnectTransport(std::string_view AHost, std::int32_t APort, std::string_view, std::int32_t,
                                          std::int32_t, std::int32_t, std::int32_t ATimeout) {
  ConnectedHost = AHost;
  ConnectedPort = APort;
  ConnectTimeout = ATimeout;
  open_ = true;
}

bool TScriptedIOHandler::WaitForData(std::int32_t ATimeout) {
  if (!open_) throw EIdConnClosedGracefully(std::string(IdResourceStrings::RSConnectionClosedGracefully));
  ++WaitCalls;
  WaitTimeouts.push_back(ATimeout);
  // Data is also reported for a close, once every answer has been played, and for a receive that
  // is due to fail; without these the caller would see a time-out and never make the receive that
  // shows the event.
  return Unplayed() > 0 || (CloseWhenDrained && answered_ == Answers.size()) || ReceiveCalls + 1 == FailReceiveCall;
}

std::int32_t TScriptedIOHandler::ReceiveRaw(void* ABuffer, std::int32_t ACount) {
  if (!open_) throw EIdClosedSocket(std::string(IdResourceStrings::RSClosedSocket));
  if (++ReceiveCalls == FailReceiveCall) return Fail();
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
  std::size_t n = std::min(Unplayed(), static_cast<std::size_t>(std::max(ACount, 0)));
  if (MaxChunk > 0) n = std::min(n, static_cast<std::size_t>(MaxChunk));
  std::memcpy(ABuffer, incoming_.data() + played_, n);
  played_ += n;
  return static_cast<std::int32_t>(n);
}

std::int32_t TScriptedIOHandler::SendRaw(const void* ABuffer, std::int32_t ACount) {
  if (!open_) throw EIdClosedSocket(std::string(IdResourceStrings::RSClosedSocket));
  ++SendCalls;
  if (SendCalls == FailSendCall) return Fail();
  // Neither this call nor a failed one adds to Sent or SendSizes, though both count in SendCalls.
  if (SendCalls == ZeroSendCall) return 0;
  std::int32_t n = std::max(ACount, 0);
  if (MaxSendChunk > 0) n = std::min(n, MaxSendChunk);
  Sent.append(static_cast<const char*>(ABuffer), static_cast<std::size_t>(n));
  SendSizes.push_back(n);
  // One send may complete several heads, and a blank line may be split between sends: after
  // "\r\n\r" the search position stays put, so a following "\n" completes the match.
  for (std::size_t at;
       answered_ < Answers.size() && (at = Sent.find("\r\n\r\n", headSearchFrom_)) != std::string::npos;) {
    headSearchFrom_ = at + 4;
    Feed(Answers[answered_++]);
  }
  return n;
}

std::int32_t TScriptedIOHandler::Fail() {
  // Any other stack would ignore scriptedError and report an unrelated code, so the test is
  // stopped with a clear message.
  if (dynamic_cast<TScriptedErrorStack*>(GlobalStack) == nullptr) {
    throw std::logic_error("a scripted socket error needs a TScriptedStackScope made before the first component");
  }
  scriptedError = FailCode;
  return Id_SOCKET_ERROR;
}

TScriptedStackScope::TScriptedStackScope() : previous_(GlobalStackClass) {
  // The class pointer matters only when the stack is made; changing it later would leave the
  // existing stack in use.
  assert(GlobalStack == nullptr && "made before the first component");
  GlobalStackClass = &MakeScriptedErrorStack;
}

TScriptedStackScope::~TScriptedStackScope() {
  GlobalStackClass = previous_;
}
