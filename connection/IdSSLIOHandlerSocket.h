// The socket I/O handler of TLS connections. While TlsBypass is set it passes bytes through like
// the plain socket handler; otherwise it runs TLS over the socket: a handshake right after the
// connect (or at the first receive or send when TLS is switched on over an open connection, as in
// a proxy's tunnel), then encrypted receives and sends.
//
// The library is loaded at the first handshake. Its calls never wait and never see an exception:
// when a call needs bytes that have not arrived, the handler waits for the socket outside it, in
// the socket handle's slices that let the window process its messages, and calls again. The
// handshake as a whole has the connect's time-out (DefaultWait or 0: none); each wait of a receive
// has the time-out of the WaitForData before it, as a plain socket's wait has; running out raises
// EIdReadTimeout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "connection/IdIOHandlerSocket.h"
#include "connection/IdSSLContext.h"
#include "connection/IdSSLSocket.h"

class TIdSSLIOHandlerSocket : public TIdIOHandlerSocket {
 public:
  explicit TIdSSLIOHandlerSocket(TComponent* AOwner = nullptr);
  ~TIdSSLIOHandlerSocket() override;

  // True: bytes pass through in the clear. False: the connection runs TLS. A session that is
  // open stays in use until the transport closes: nothing is ever sent in the clear inside it.
  bool TlsBypass = true;
  TIdSSLOptions SSLOptions;
  // The name or dotted address the peer's certificate is checked against, and the name sent as
  // SNI; empty: the host given to ConnectTransport.
  std::string TlsHostName;
  // Raised after each handshake (Session() then tells its cipher and the peer's certificate).
  std::function<void(TIdSSLIOHandlerSocket& Sender)> OnHandshakeDone;
  // The library the handler loads; the process-wide one unless set before the first handshake.
  TIdTlsLibrary* Library = &TIdTlsLibrary::Shared();

  // The open TLS session, or none.
  const TIdSSLSocket* Session() const { return session_.get(); }
  // The last session ended without the peer's close_notify.
  bool ClosedWithoutNotify() const { return closedWithoutNotify_; }
  // A handshake began since the last connect: a failure from then on is the TLS peer's, at the far
  // end of any SOCKS tunnel, not the proxy's.
  bool HandshakeBegun() const { return handshakeBegun_; }
  // The context used for the next handshake: made from SSLOptions when they changed since.
  std::shared_ptr<TIdSSLContext> Context();
  // Shares a context between handlers (its options then replace SSLOptions).
  void SetContext(std::shared_ptr<TIdSSLContext> AValue);

  // Runs the handshake over the open transport, unless a session is open. A failure closes the
  // session (not the socket): EIdSSLProtocolReplyError "TLS handshake failed: " and the reason,
  // EIdSocketError for a failed stack call, EIdReadTimeout, or a loading error of the context.
  void StartTls();

  TIdSSLIOHandlerSocket* AsTlsHandler() override { return this; }
  void CloseTransport() override;
  // With TLS wanted, the context is made first (so nothing connects when TLS cannot run), then
  // the socket connects (through any SOCKS proxy), then the handshake runs.
  void ConnectTransport(std::string_view AHost, std::int32_t APort, std::string_view ABoundIP, std::int32_t ABoundPort,
                        std::int32_t ABoundPortLow, std::int32_t ABoundPortHigh, std::int32_t ATimeout) override;
  // True at once while decrypted bytes wait, which no socket shows; otherwise waits until a record
  // with application data is complete, or the session ends.
  bool WaitForData(std::int32_t ATimeout) override;
  // 0 for the peer's close_notify and for a cut (ClosedWithoutNotify); records without
  // application data are read past. EIdSocketError for a failed stack call,
  // EIdSSLProtocolReplyError "TLS failed: " and the reason for a TLS failure.
  std::int32_t ReceiveRaw(void* ABuffer, std::int32_t ACount) override;
  std::int32_t SendRaw(const void* ABuffer, std::int32_t ACount) override;

 private:
  enum TWaitResult : std::uint8_t { wrReady, wrTimedOut, wrGone };
  // Bytes go through TLS: a session is open, or TLS is wanted and the connect is over.
  bool UsesTls() const { return session_ != nullptr || (!TlsBypass && !connecting_); }
  // The open session, starting one first when there is none.
  TIdSSLSocket& ActiveSession();
  // One wait of at most ATimeout ms (EndlessWait: no limit) until the socket is readable.
  // wrGone: the handler was destroyed or its session closed while the window's messages ran.
  TWaitResult WaitReadable(std::int32_t ATimeout);
  // A receive or send through the session, waiting for the socket as long as it needs bytes.
  template <class Call>
  std::int32_t Transfer(Call&& ACall);
  // The socket takes bytes without waiting.
  bool SendWouldNotBlock();
  // Raises for a failed step of a receive or send.
  [[noreturn]] void RaiseFor(TIdTlsStep AStep);

  std::shared_ptr<TIdSSLContext> context_;
  std::unique_ptr<TIdSSLSocket> session_;
  std::string connectedHost_;
  std::int32_t handshakeTimeout_ = EndlessWait;
  std::int32_t readTimeout_ = EndlessWait;  // of the last WaitForData
  bool connecting_ = false;
  bool handshakeBegun_ = false;
  bool closedWithoutNotify_ = false;
  bool* destroyedDuringWait_ = nullptr;  // while a wait runs, its flag that the destructor sets
};
