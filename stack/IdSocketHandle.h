// One socket with the two ends it joins: the local binding (IP, Port) and the peer (RemoteIP,
// RemotePort). It binds to an exact port or to the highest free port of a range, connects,
// accepts, waits for data in anti-freeze slices, moves bytes and closes. Every call goes to
// GlobalStack, so a handle is used only while a TIdComponent keeps the stack alive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "stack/IdStack.h"
#include "util/IdComponentModel.h"

// What a socket wait asks of the layers above (stack/ knows nothing of them): whether the waits of
// the calling thread are cut into slices with the application's window messages processed between
// them, and the processing itself. The anti-freeze sets it while one exists; empty otherwise.
struct TIdWaitHook {
  // The length in ms (at least 1) of the slices the calling thread's waits are cut into; 0 when
  // they are not cut.
  std::int32_t (*SliceLength)();
  // Called after each wait; AIdle is true when the wait ended without data.
  void (*Yield)(bool AIdle);
};
extern const TIdWaitHook* SocketWaitHook;

class TIdSocketHandle : public TPersistent {
 public:
  // Starts with no socket, empty addresses and the port range 0 to 0.
  TIdSocketHandle();
  // Releases the socket.
  ~TIdSocketHandle() override;
  TIdSocketHandle(const TIdSocketHandle&) = delete;
  TIdSocketHandle& operator=(const TIdSocketHandle&) = delete;

  std::string IP;                  // local address as dotted text; empty means any local address
  std::int32_t Port = 0;           // local port; 0 lets the system choose
  std::string RemoteIP;            // peer address as dotted text
  std::int32_t RemotePort = 0;     // peer port
  std::int32_t ClientPortMin = 0;  // lowest port of the local range; 0 with Port 0: no range
  std::int32_t ClientPortMax = 0;  // highest port of the local range

  TIdStackSocketHandle SocketId() const { return socketId_; }  // Id_INVALID_SOCKET when there is none
  // A socket has been allocated or accepted and not yet released.
  bool IsOpen() const { return isOpen_; }

  // Releases any socket and allocates a new one (EIdInvalidSocket when none can be made). The
  // address fields stay as they are.
  void OpenHandle(std::int32_t ASocketType = Id_SOCK_STREAM, std::int32_t AProtocol = 0);
  // Shuts the send side down, so nothing more goes out, then closes; both results are ignored.
  // SocketId keeps its value. Does nothing when not open.
  virtual void ReleaseSocket();
  // Binds to IP and Port, or, with Port 0 and both range ends set, to the highest free port of
  // the range. EIdCouldNotBindSocket, EIdInvalidPortRange or EIdCanNotBindPortInRange when that
  // fails for want of a port, EIdSocketError for any other failure.
  void BindLocal();
  void SetPeerEndpoint(std::string_view AIP, std::int32_t APort);
  // Connects to RemoteIP and RemotePort and, on success, refreshes both bindings. Raises nothing
  // for a failed connect: the result goes to CheckSocketResult. With ACancel, another thread can
  // end the connect (it then fails with Id_WSAEINTR).
  virtual std::int32_t ConnectToPeer(std::int32_t AFamily, TIdConnectCancel* ACancel = nullptr);
  // Releases any socket of this handle, then accepts one connection of AListeningSocket into it.
  // False when the wait was interrupted or the listening socket is gone (10004, 10038);
  // EIdSocketError for other failures.
  bool AcceptFrom(TIdStackSocketHandle AListeningSocket);
  // True when data (or the peer's close) can be read within ATimeOut ms (EndlessWait: no limit).
  // While SocketWaitHook gives a slice length the wait is cut into such slices, with the hook's
  // Yield after each one. EIdConnClosedGracefully
  // when the handle is not open. A message handler that destroys the handle ends the wait with
  // true and nothing more of the handle is touched: the caller then finds its transport gone. A
  // wait that fails raises EIdSocketError with the stack's code.
  bool WaitReadable(std::int32_t ATimeOut);
  // The stack's results unchanged: bytes moved, 0 for a closed peer (receive), Id_SOCKET_ERROR.
  std::int32_t SendBuffer(const void* ABuffer, std::int32_t ALength, std::int32_t AFlags = 0);
  std::int32_t ReceiveBuffer(void* ABuffer, std::int32_t ALength, std::int32_t AFlags = 0);
  virtual std::int32_t ReceiveDatagramFrom(void* ABuffer, std::int32_t ALength, std::int32_t AFlags, std::string& VIP,
                                           std::int32_t& VPort);
  // Sets a socket option; EIdSocketError when that fails.
  void SetOption(std::int32_t ALevel, std::int32_t AOptName, const void* AOptVal, std::int32_t AOptLen);
  // Reads the bound local end into IP and Port, or the peer into RemoteIP and RemotePort.
  void RefreshLocalBinding();
  void RefreshPeerBinding();
  // Forgets the socket without closing it, and the peer; also the local end when AAlsoLocal.
  void ClearBinding(bool AAlsoLocal);
  // From a handle of exactly this class: IP, Port, RemoteIP and RemotePort (not the socket, not
  // the port range). Any other source goes to the inherited copy.
  void CopySettingsFrom(const TPersistent& ASource);

 protected:
  void CopyFieldsTo(TPersistent& ADest) const override;

 private:
  // One bind to IP and Port; false when they are in use.
  bool TryBindOnce();
  // From ClientPortMax down to ClientPortMin; false when every port is in use.
  bool BindInPortRange();
  // One wait of ATimeOut ms followed by the anti-freeze hook.
  bool WaitOnce(std::int32_t ATimeOut);

  TIdStackSocketHandle socketId_ = Id_INVALID_SOCKET;
  bool isOpen_ = false;
  // While WaitReadable runs, its flag that the destructor sets.
  bool* destroyedDuringWait_ = nullptr;
  TIdSocketList waitList_;  // the list of one socket a wait hands the stack, kept for the next wait
};
