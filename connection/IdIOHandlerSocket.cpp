#include "connection/IdIOHandlerSocket.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "connection/IdAntiFreezeBase.h"
#include "connection/IdConnectThread.h"
#include "connection/IdSocks.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "stack/IdSocketHandle.h"
#include "stack/IdStack.h"

namespace {

// The limit of a connect that runs on its own thread only so that the window stays responsive.
constexpr std::int32_t AntiFreezeConnectLimit = 120000;
// The longest the calling thread waits between two rounds of the window's messages.
constexpr std::int32_t ConnectSlice = 125;

}  // namespace

TIdIOHandlerSocket::TIdIOHandlerSocket(TComponent* AOwner) : TIdIOHandler(AOwner) {}

TIdIOHandlerSocket::~TIdIOHandlerSocket() {
  if (destroyedDuringConnect_ != nullptr) *destroyedDuringConnect_ = true;
  TIdIOHandlerSocket::CloseTransport();
}

TIdSocksInfo& TIdIOHandlerSocket::SocksInfo() {
  if (socksInfo_ == nullptr) {
    ownedSocksInfo_ = std::make_unique<TIdSocksInfo>();
    socksInfo_ = ownedSocksInfo_.get();
    socksInfo_->SetProxyIOHandler(this);
  }
  return *socksInfo_;
}

void TIdIOHandlerSocket::SetSocksInfo(TIdSocksInfo* AValue) {
  const bool referencesOther = socksInfo_ != nullptr && !ownedSocksInfo_;
  if (AValue == nullptr) {
    if (referencesOther) RemoveFreeNotification(socksInfo_);
    socksInfo_ = nullptr;
    ownedSocksInfo_.reset();
    return;
  }
  if (AValue->Owner() == nullptr) {
    // A loose settings object stays the caller's: only its settings are taken over.
    if (!ownedSocksInfo_) {
      if (referencesOther) RemoveFreeNotification(socksInfo_);
      ownedSocksInfo_ = std::make_unique<TIdSocksInfo>();
      socksInfo_ = ownedSocksInfo_.get();
    }
    if (AValue != socksInfo_) socksInfo_->Assign(*AValue);
  } else if (AValue != socksInfo_) {
    if (referencesOther) RemoveFreeNotification(socksInfo_);
    socksInfo_ = AValue;
    ownedSocksInfo_.reset();
    FreeNotification(AValue);
  }
  socksInfo_->SetProxyIOHandler(this);
}

void TIdIOHandlerSocket::CloseTransport() {
  // A connect still running on its thread ends before its socket goes, so that it can never go on
  // with a freed handle or a descriptor number already given to another socket.
  if (connectThread_ != nullptr) {
    connectThread_->Stop();
    connectThread_->WaitFor();
  }
  if (boundSocket_) boundSocket_->ReleaseSocket();
}

void TIdIOHandlerSocket::ConnectTransport(std::string_view AHost, std::int32_t APort, std::string_view ABoundIP,
                                          std::int32_t ABoundPort, std::int32_t ABoundPortLow,
                                          std::int32_t ABoundPortHigh, std::int32_t ATimeout) {
  TIdSocksInfo& socks = SocksInfo();
  const bool viaProxy = socks.Version != svNoSocks;
  const std::string targetHost(viaProxy ? std::string_view(socks.Host) : AHost);
  const std::int32_t targetPort = viaProxy ? socks.Port : APort;

  TIdSocketHandle& socket = Socket();
  socket.OpenHandle(Id_SOCK_STREAM, 0);
  socket.IP = ABoundIP;
  socket.Port = ABoundPort;
  socket.ClientPortMin = ABoundPortLow;
  socket.ClientPortMax = ABoundPortHigh;
  socket.BindLocal();

  if (!TIdStack::IsIPv4Text(targetHost)) ReportStatus(hsResolving, {targetHost});
  socket.SetPeerEndpoint(Stack().ResolveToAddress(targetHost), targetPort);
  if (!UseNagle) {
    const std::int32_t noDelay = 1;
    socket.SetOption(Id_IPPROTO_TCP, Id_TCP_NODELAY, &noDelay, sizeof noDelay);
  }
  ReportStatus(hsConnecting, {socket.RemoteIP});

  if (ATimeout == DefaultWait || ATimeout == 0) {
    if (TIdAntiFreezeBase::AntiFreezeApplies()) {
      ConnectWithTimeout(AntiFreezeConnectLimit);
    } else {
      Stack().CheckSocketResult(socket.ConnectToPeer(Id_PF_INET));
    }
  } else {
    ConnectWithTimeout(ATimeout);
  }

  // The settings may be shared by several handlers; this connect negotiates through this one.
  socks.SetProxyIOHandler(this);
  socks.NegotiateProxy(AHost, APort, NegotiationWait(ATimeout));
}

bool TIdIOHandlerSocket::HasTransport() {
  return boundSocket_ && boundSocket_->IsOpen();
}

void TIdIOHandlerSocket::OpenTransport() {
  if (boundSocket_) {
    boundSocket_->ClearBinding(true);
  } else {
    boundSocket_ = std::make_unique<TIdSocketHandle>();
  }
}

bool TIdIOHandlerSocket::WaitForData(std::int32_t ATimeout) {
  return Socket().WaitReadable(ATimeout);
}

std::int32_t TIdIOHandlerSocket::ReceiveRaw(void* ABuffer, std::int32_t ACount) {
  if (!HasTransport()) throw EIdClosedSocket(std::string(IdResourceStrings::RSClosedSocket));
  return boundSocket_->ReceiveBuffer(ABuffer, ACount, 0);
}

std::int32_t TIdIOHandlerSocket::SendRaw(const void* ABuffer, std::int32_t ACount) {
  if (!HasTransport()) throw EIdClosedSocket(std::string(IdResourceStrings::RSClosedSocket));
  return boundSocket_->SendBuffer(ABuffer, ACount, 0);
}

void TIdIOHandlerSocket::ConnectWithTimeout(std::int32_t ATimeout) {
  const bool endless = ATimeout == EndlessWait;
  // Destroying the thread object on any way out (a message handler may throw during a slice)
  // stops the connect and waits for the thread, so the socket is never closed under it.
  TIdConnectThread thread(Socket());
  // A message handler run between the slices may close this handler's transport or destroy the
  // handler; either stops and joins the thread first. The flag lives here, so that the wait can
  // tell without touching a destroyed handler, and it then ends at once.
  bool destroyed = false;
  struct TWatchEnd {
    TIdIOHandlerSocket& Handler;
    const bool& Destroyed;
    ~TWatchEnd() {
      if (Destroyed) return;
      Handler.connectThread_ = nullptr;
      Handler.destroyedDuringConnect_ = nullptr;
    }
  } const watchEnd{*this, destroyed};
  connectThread_ = &thread;
  destroyedDuringConnect_ = &destroyed;
  thread.Start();

  std::int32_t slice = ConnectSlice;
  if (TIdAntiFreezeBase::AntiFreezeApplies()) slice = std::min(ActiveAntiFreeze()->IdleTimeOut, ConnectSlice);
  slice = std::max(slice, 1);  // an IdleTimeOut of 0 must not turn the wait into a spin
  std::int32_t left = endless ? slice + 1 : ATimeout;
  while (slice < left) {
    thread.WaitForAttempt(slice);  // returns as soon as the connect ends
    left = endless ? slice + 1 : left - slice;
    TIdAntiFreezeBase::YieldToGui(true, false);
    if (destroyed || !boundSocket_->IsOpen()) throw EIdNotConnected(std::string(IdResourceStrings::RSNotConnected));
    if (thread.AttemptFinished()) {
      left = 0;
      break;
    }
  }
  if (!thread.WaitForAttempt(left)) {
    thread.Stop();
    thread.WaitFor();
    CloseTransport();
    throw EIdConnectTimeout(std::string(IdResourceStrings::RSConnectTimeout));
  }
  if (thread.Failed()) throw EIdConnectException(thread.FailureText());
}

std::int32_t TIdIOHandlerSocket::NegotiationWait(std::int32_t AConnectTimeout) const {
  if (AConnectTimeout > 0 || AConnectTimeout == EndlessWait) return AConnectTimeout;
  return NegotiationTimeout > 0 ? NegotiationTimeout : EndlessWait;
}

void TIdIOHandlerSocket::RemovalNotice(TComponent& AComponent) {
  if (&AComponent == socksInfo_) socksInfo_ = nullptr;
}

TIdSocketHandle& TIdIOHandlerSocket::Socket() {
  if (!boundSocket_) boundSocket_ = std::make_unique<TIdSocketHandle>();
  return *boundSocket_;
}
