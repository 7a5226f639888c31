#include "connection/IdSSLIOHandlerSocket.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "stack/IdSocketHandle.h"
#include "util/IdSysUtils.h"

namespace IRS = IdResourceStrings;

namespace {

// The time left of a wait that may take several rounds.
class TDeadline {
 public:
  explicit TDeadline(std::int32_t ATimeout)
      : endless_(ATimeout == EndlessWait || ATimeout == DefaultWait),
        end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ATimeout, 0))) {}
  std::int32_t Left() const {
    if (endless_) return EndlessWait;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return static_cast<std::int32_t>(std::max<std::int64_t>(left.count(), 0));
  }

 private:
  bool endless_;
  std::chrono::steady_clock::time_point end_;
};

// The limit of one wait for ATimeout as a receive is given it (DefaultWait: none).
std::int32_t WaitLimit(std::int32_t ATimeout) {
  return ATimeout == EndlessWait || ATimeout == DefaultWait ? EndlessWait : std::max(ATimeout, 0);
}

[[noreturn]] void RaiseReadTimeout() {
  throw EIdReadTimeout(std::string(IRS::RSReadTimeout));
}

[[noreturn]] void RaiseClosed() {
  throw EIdClosedSocket(std::string(IRS::RSClosedSocket));
}

}  // namespace

TIdSSLIOHandlerSocket::TIdSSLIOHandlerSocket(TComponent* AOwner) : TIdIOHandlerSocket(AOwner) {}

TIdSSLIOHandlerSocket::~TIdSSLIOHandlerSocket() {
  if (destroyedDuringWait_ != nullptr) *destroyedDuringWait_ = true;
  TIdSSLIOHandlerSocket::CloseTransport();
}

std::shared_ptr<TIdSSLContext> TIdSSLIOHandlerSocket::Context() {
  if (!context_ || !(context_->Options() == SSLOptions))
    context_ = std::make_shared<TIdSSLContext>(*Library, SSLOptions);
  return context_;
}

void TIdSSLIOHandlerSocket::SetContext(std::shared_ptr<TIdSSLContext> AValue) {
  context_ = std::move(AValue);
  if (context_) SSLOptions = context_->Options();
}

void TIdSSLIOHandlerSocket::CloseTransport() {
  if (session_) {
    // close_notify goes out only where the send cannot block: a peer that stopped reading must not
    // hold up the close (which the window's own handlers may ask for).
    if (HasTransport() && SendWouldNotBlock()) session_->Shutdown();
    session_.reset();
  }
  TIdIOHandlerSocket::CloseTransport();
}

bool TIdSSLIOHandlerSocket::SendWouldNotBlock() {
  TIdSocketList writable{BoundSocket()->SocketId()};
  return Stack().WaitForSockets(nullptr, &writable, nullptr, 0) > 0;
}

void TIdSSLIOHandlerSocket::ConnectTransport(std::string_view AHost, std::int32_t APort, std::string_view ABoundIP,
                                             std::int32_t ABoundPort, std::int32_t ABoundPortLow,
                                             std::int32_t ABoundPortHigh, std::int32_t ATimeout) {
  session_.reset();
  closedWithoutNotify_ = false;
  handshakeBegun_ = false;
  connectedHost_ = AHost;
  handshakeTimeout_ = ATimeout == DefaultWait || ATimeout == 0 ? EndlessWait : ATimeout;
  if (!TlsBypass) Context();
  // The SOCKS negotiation inside the connect goes in the clear: the tunnel is below TLS.
  connecting_ = true;
  try {
    TIdIOHandlerSocket::ConnectTransport(AHost, APort, ABoundIP, ABoundPort, ABoundPortLow, ABoundPortHigh, ATimeout);
  } catch (...) {
    connecting_ = false;
    throw;
  }
  connecting_ = false;
  if (!TlsBypass) StartTls();
}

void TIdSSLIOHandlerSocket::StartTls() {
  if (session_) return;
  if (!HasTransport()) RaiseClosed();
  handshakeBegun_ = true;
  const std::shared_ptr<TIdSSLContext> context = Context();
  auto session = std::make_unique<TIdSSLSocket>(*context, BoundSocket()->SocketId());
  session->SetPeerName(TlsHostName.empty() ? connectedHost_ : TlsHostName, context->Options().VerifyPeer);
  session_ = std::move(session);
  closedWithoutNotify_ = false;
  const TDeadline deadline(handshakeTimeout_);
  for (;;) {
    const TIdTlsStep step = session_->Handshake();
    if (step == tsDone) break;
    if (step == tsWantRead) {
      const TWaitResult waited = WaitReadable(deadline.Left());
      if (waited == wrGone) RaiseClosed();
      if (waited == wrTimedOut) {
        session_.reset();
        RaiseReadTimeout();
      }
      continue;
    }
    const std::int32_t code = session_->StackError();
    const std::string reason = session_->FailureReason();
    session_.reset();
    if (step == tsStackError) Stack().RaiseForError(code);
    throw EIdSSLProtocolReplyError("TLS handshake failed: " + reason);
  }
  ReportStatus(hsStatusText, {Format(IRS::RSOSSLStatusString, {session_->StateText()})});
  if (OnHandshakeDone) OnHandshakeDone(*this);
}

TIdSSLSocket& TIdSSLIOHandlerSocket::ActiveSession() {
  if (!session_) StartTls();
  return *session_;
}

TIdSSLIOHandlerSocket::TWaitResult TIdSSLIOHandlerSocket::WaitReadable(std::int32_t ATimeout) {
  bool destroyed = false;
  destroyedDuringWait_ = &destroyed;
  bool ready = false;
  try {
    ready = BoundSocket()->WaitReadable(ATimeout);
  } catch (...) {
    if (!destroyed) destroyedDuringWait_ = nullptr;
    throw;
  }
  if (destroyed) return wrGone;  // nothing of this handler may be touched any more
  destroyedDuringWait_ = nullptr;
  if (!session_ || !HasTransport()) return wrGone;
  if (!ready) return wrTimedOut;
  session_->MarkReadable();
  return wrReady;
}

bool TIdSSLIOHandlerSocket::WaitForData(std::int32_t ATimeout) {
  if (!UsesTls()) return TIdIOHandlerSocket::WaitForData(ATimeout);
  TIdSSLSocket& session = ActiveSession();
  readTimeout_ = ATimeout;
  if (session.Pending()) return true;
  for (;;) {
    // A close or a failure is ready too: the receive that follows reports it.
    if (session_->Peek() != tsWantRead) return true;
    // Each wait has the whole time-out: bytes of a record that came in part are bytes, so a record
    // that arrives slowly but steadily is no stalled peer (the time-out of a plain socket's wait).
    const TWaitResult waited = WaitReadable(WaitLimit(ATimeout));
    if (waited == wrGone) return true;  // the caller finds its transport gone
    if (waited == wrTimedOut) return false;
  }
}

std::int32_t TIdSSLIOHandlerSocket::ReceiveRaw(void* ABuffer, std::int32_t ACount) {
  if (!UsesTls()) return TIdIOHandlerSocket::ReceiveRaw(ABuffer, ACount);
  return Transfer([&](TIdSSLSocket& ASession, std::int32_t& VCount) { return ASession.Read(ABuffer, ACount, VCount); });
}

std::int32_t TIdSSLIOHandlerSocket::SendRaw(const void* ABuffer, std::int32_t ACount) {
  if (!UsesTls()) return TIdIOHandlerSocket::SendRaw(ABuffer, ACount);
  // A send waits for bytes only when the peer starts a new handshake inside the session.
  return Transfer(
      [&](TIdSSLSocket& ASession, std::int32_t& VCount) { return ASession.Write(ABuffer, ACount, VCount); });
}

template <class Call>
std::int32_t TIdSSLIOHandlerSocket::Transfer(Call&& ACall) {
  if (!HasTransport()) RaiseClosed();
  ActiveSession();
  for (;;) {
    std::int32_t count = 0;
    switch (const TIdTlsStep step = ACall(*session_, count)) {
      case tsDone:
        return count;
      case tsClosed:
        return 0;
      case tsCut:
        closedWithoutNotify_ = true;
        return 0;
      case tsWantRead:
        switch (WaitReadable(WaitLimit(readTimeout_))) {  // the whole time-out for each wait, as above
          case wrGone:
            return 0;
          case wrTimedOut:
            RaiseReadTimeout();
          case wrReady:
            break;
        }
        break;
      default:
        RaiseFor(step);
    }
  }
}

void TIdSSLIOHandlerSocket::RaiseFor(TIdTlsStep AStep) {
  if (AStep == tsStackError) Stack().RaiseForError(session_->StackError());
  throw EIdSSLProtocolReplyError("TLS failed: " + session_->FailureReason());
}
