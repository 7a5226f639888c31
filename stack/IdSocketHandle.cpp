#include "stack/IdSocketHandle.h"

#include <cassert>
#include <typeinfo>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdSysUtils.h"

constinit const TIdWaitHook* SocketWaitHook = nullptr;

namespace {

// The slice length SocketWaitHook asks for, 0 when there is no hook.
std::int32_t WaitSlice() {
  return SocketWaitHook != nullptr ? SocketWaitHook->SliceLength() : 0;
}

bool IsExactHandle(const TPersistent& AObject) {
  return typeid(AObject) == typeid(TIdSocketHandle);
}

}  // namespace

TIdSocketHandle::TIdSocketHandle() {
  ClearBinding(true);
}

TIdSocketHandle::~TIdSocketHandle() {
  if (destroyedDuringWait_ != nullptr) *destroyedDuringWait_ = true;
  TIdSocketHandle::ReleaseSocket();
}

void TIdSocketHandle::OpenHandle(std::int32_t ASocketType, std::int32_t AProtocol) {
  ReleaseSocket();
  socketId_ = Stack().AllocateSocketHandle(ASocketType, AProtocol);
  isOpen_ = true;
}

void TIdSocketHandle::ReleaseSocket() {
  if (!isOpen_) return;
  isOpen_ = false;
  Stack().ShutdownSocket(socketId_, Id_SD_Send);
  Stack().CloseSocketHandle(socketId_);
}

void TIdSocketHandle::BindLocal() {
  if (Port != 0 || ClientPortMin == 0 || ClientPortMax == 0) {
    if (!TryBindOnce()) throw EIdCouldNotBindSocket(std::string(IdResourceStrings::RSCouldNotBindSocket));
    return;
  }
  if (ClientPortMin > ClientPortMax) {
    throw EIdInvalidPortRange(Format(IdResourceStrings::RSInvalidPortRange, {ClientPortMin, ClientPortMax}));
  }
  if (!BindInPortRange()) {
    throw EIdCanNotBindPortInRange(Format(IdResourceStrings::RSCanNotBindPortInRange, {ClientPortMin, ClientPortMax}));
  }
}

bool TIdSocketHandle::TryBindOnce() {
  const std::int32_t result = Stack().BindSocket(socketId_, Id_PF_INET, IP, Port);
  if (Stack().CheckSocketResult(result, {Id_WSAEADDRINUSE})) return false;
  RefreshLocalBinding();  // shows the port the system chose for Port 0
  return true;
}

bool TIdSocketHandle::BindInPortRange() {
  for (std::int32_t port = ClientPortMax; port >= ClientPortMin; --port) {
    Port = port;
    if (TryBindOnce()) return true;
  }
  return false;
}

void TIdSocketHandle::SetPeerEndpoint(std::string_view AIP, std::int32_t APort) {
  RemoteIP = AIP;
  RemotePort = APort;
}

std::int32_t TIdSocketHandle::ConnectToPeer(std::int32_t AFamily, TIdConnectCancel* ACancel) {
  const std::int32_t result = ACancel != nullptr
                                  ? Stack().ConnectSocketCancellable(socketId_, AFamily, RemoteIP, RemotePort, *ACancel)
                                  : Stack().ConnectSocket(socketId_, AFamily, RemoteIP, RemotePort);
  if (result != Id_SOCKET_ERROR) {
    RefreshLocalBinding();
    RefreshPeerBinding();
  }
  return result;
}

bool TIdSocketHandle::AcceptFrom(TIdStackSocketHandle AListeningSocket) {
  ReleaseSocket();  // forgetting an open socket would leak it
  ClearBinding(true);
  const TIdStackSocketHandle socket = Stack().AcceptConnection(AListeningSocket, IP, Port);
  if (Stack().CheckSocketResult(socket, {Id_WSAEINTR, Id_WSAENOTSOCK})) return false;
  socketId_ = socket;
  isOpen_ = true;
  RefreshLocalBinding();
  RefreshPeerBinding();
  return true;
}

bool TIdSocketHandle::WaitReadable(std::int32_t ATimeOut) {
  // Read once: a message handler run between slices may change the hook.
  const std::int32_t slice = WaitSlice();
  if (slice == 0) return WaitOnce(ATimeOut);
  // A message handler run after a slice may destroy this handle; the flag lives on the stack, so
  // the wait can tell without touching the handle, and it then ends at once.
  bool destroyed = false;
  destroyedDuringWait_ = &destroyed;
  struct TWatchEnd {
    TIdSocketHandle& Handle;
    const bool& Destroyed;
    ~TWatchEnd() {
      if (!Destroyed) Handle.destroyedDuringWait_ = nullptr;
    }
  } const watchEnd{*this, destroyed};
  const auto waitSlice = [&](std::int32_t AWait) { return WaitOnce(AWait) || destroyed; };
  if (ATimeOut == EndlessWait) {
    while (!waitSlice(slice)) {
    }
    return true;
  }
  if (ATimeOut <= slice) return waitSlice(ATimeOut);
  // The remainder (1 to slice ms) first, then whole slices, ending as soon as one finds data.
  const std::int32_t first = ATimeOut - slice * ((ATimeOut - 1) / slice);
  if (waitSlice(first)) return true;
  for (std::int32_t left = ATimeOut - first; left > 0; left -= slice) {
    if (waitSlice(slice)) return true;
  }
  return false;
}

bool TIdSocketHandle::WaitOnce(std::int32_t ATimeOut) {
  // Checked for every slice: a message handler may have closed the handle meanwhile.
  if (!isOpen_) throw EIdConnClosedGracefully(std::string(IdResourceStrings::RSConnectionClosedGracefully));
  waitList_.assign(1, socketId_);
  const std::int32_t ready = Stack().WaitForSockets(&waitList_, nullptr, nullptr, ATimeOut);
  // A failed wait is the socket's error, not a time-out: counted as one it would end a read at
  // once as "Read Timeout", and an endless wait would spin on it.
  Stack().CheckSocketResult(ready);
  const bool answer = ready == 1;
  if (SocketWaitHook != nullptr) SocketWaitHook->Yield(!answer);
  return answer;
}

std::int32_t TIdSocketHandle::SendBuffer(const void* ABuffer, std::int32_t ALength, std::int32_t AFlags) {
  return Stack().SendData(socketId_, ABuffer, ALength, AFlags);
}

std::int32_t TIdSocketHandle::ReceiveBuffer(void* ABuffer, std::int32_t ALength, std::int32_t AFlags) {
  return Stack().ReceiveData(socketId_, ABuffer, ALength, AFlags);
}

std::int32_t TIdSocketHandle::ReceiveDatagramFrom(void* ABuffer, std::int32_t ALength, std::int32_t AFlags,
                                                  std::string& VIP, std::int32_t& VPort) {
  return Stack().ReceiveDatagram(socketId_, ABuffer, ALength, AFlags, VIP, VPort);
}

void TIdSocketHandle::SetOption(std::int32_t ALevel, std::int32_t AOptName, const void* AOptVal, std::int32_t AOptLen) {
  Stack().CheckSocketResult(Stack().SetSocketOption(socketId_, ALevel, AOptName, AOptVal, AOptLen));
}

void TIdSocketHandle::RefreshLocalBinding() {
  std::int32_t family = 0;
  Stack().LocalAddressOf(socketId_, family, IP, Port);
}

void TIdSocketHandle::RefreshPeerBinding() {
  std::int32_t family = 0;
  Stack().PeerAddressOf(socketId_, family, RemoteIP, RemotePort);
}

void TIdSocketHandle::ClearBinding(bool AAlsoLocal) {
  isOpen_ = false;
  socketId_ = Id_INVALID_SOCKET;
  if (AAlsoLocal) {
    IP.clear();
    Port = 0;
  }
  RemoteIP.clear();
  RemotePort = 0;
}

void TIdSocketHandle::CopySettingsFrom(const TPersistent& ASource) {
  if (!IsExactHandle(ASource)) {
    Assign(ASource);
    return;
  }
  const auto& source = static_cast<const TIdSocketHandle&>(ASource);
  IP = source.IP;
  Port = source.Port;
  RemoteIP = source.RemoteIP;
  RemotePort = source.RemotePort;
}

void TIdSocketHandle::CopyFieldsTo(TPersistent& ADest) const {
  // Only between handles of exactly this class, so that a subclass falls to the base's refusal.
  if (IsExactHandle(*this) && IsExactHandle(ADest)) {
    static_cast<TIdSocketHandle&>(ADest).CopySettingsFrom(*this);
    return;
  }
  TPersistent::CopyFieldsTo(ADest);
}
