// The one interface between the network components and the operating system's sockets. Every
// socket call goes through the process-wide GlobalStack; a platform class implements the raw
// operations, and this class adds the platform-independent logic: result checking that raises
// EIdSocketError with the Windows Sockets code and text, socket allocation, host resolution and
// dotted IPv4 text. IPv4 only: the address family is always Id_PF_INET.
#pragma once

#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/IdStringList.h"

// A socket as the operating system numbers it; Id_INVALID_SOCKET stands for none.
using TIdStackSocketHandle = std::int32_t;
inline constexpr TIdStackSocketHandle Id_INVALID_SOCKET = -1;
// What a socket call returns on failure; the error code is then read with QueryLastError.
inline constexpr std::int32_t Id_SOCKET_ERROR = -1;

// Time-outs in milliseconds shared by the socket handle and the connection layer.
inline constexpr std::int32_t DefaultWait = -1;  // use the connection's ReadTimeout
inline constexpr std::int32_t EndlessWait = -2;  // no limit

// Numbers the callers pass through the stack. They are the Windows Sockets values, which the
// POSIX systems share for these.
inline constexpr std::int32_t Id_PF_INET = 2;
inline constexpr std::int32_t Id_SOCK_STREAM = 1;
inline constexpr std::int32_t Id_SOCK_DGRAM = 2;
inline constexpr std::int32_t Id_IPPROTO_TCP = 6;
inline constexpr std::int32_t Id_TCP_NODELAY = 1;
inline constexpr std::int32_t Id_SD_Recv = 0;
inline constexpr std::int32_t Id_SD_Send = 1;
inline constexpr std::int32_t Id_SD_Both = 2;

// Windows Sockets error codes the portable code tests for.
inline constexpr std::int32_t Id_WSAEINTR = 10004;
inline constexpr std::int32_t Id_WSAEBADF = 10009;
inline constexpr std::int32_t Id_WSAENOTSOCK = 10038;
inline constexpr std::int32_t Id_WSAEADDRINUSE = 10048;
inline constexpr std::int32_t Id_WSAECONNABORTED = 10053;
inline constexpr std::int32_t Id_WSAECONNRESET = 10054;
inline constexpr std::int32_t Id_WSAESHUTDOWN = 10058;
inline constexpr std::int32_t Id_WSAECONNREFUSED = 10061;
inline constexpr std::int32_t Id_WSAHOST_NOT_FOUND = 11001;

// The four bytes of an IPv4 address in network order (the order of the dotted text).
using TIdAddressBytes = std::array<std::uint8_t, 4>;
// Sockets to wait on; on return only the ready ones remain.
using TIdSocketList = std::vector<TIdStackSocketHandle>;

// Lets one thread end a connect that another thread waits in (ConnectSocketCancellable). Cancelling
// lasts: a connect that begins after the cancel ends at once.
class TIdConnectCancel {
 public:
  virtual ~TIdConnectCancel() = default;
  // Safe from any thread, and more than once.
  virtual void Cancel() = 0;
};

class TIdStack {
 public:
  TIdStack() = default;
  virtual ~TIdStack() = default;
  TIdStack(const TIdStack&) = delete;
  TIdStack& operator=(const TIdStack&) = delete;

  // The code CheckSocketResult read the last time an examined call failed. Written only on
  // failure; shared by every thread, so whichever thread failed last wins.
  std::atomic<std::int32_t> LastErrorCode = 0;
  // This machine's dotted addresses; made by the first LocalAddressList.
  std::unique_ptr<TStringList> AddressCache;

  // Builds a new instance of GlobalStackClass.
  static std::unique_ptr<TIdStack> MakeStack();

  // Empties AddressCache and fills it with this machine's addresses.
  virtual void RefreshLocalAddresses() = 0;
  // The first entry of LocalAddressList (empty when there is none).
  virtual std::string PrimaryLocalAddress();
  // Makes AddressCache if needed, refreshes it and returns it; the stack keeps it.
  virtual TStringList& LocalAddressList();
  // A new socket, or Id_INVALID_SOCKET; VIP and VPort tell the peer of a new socket.
  virtual TIdStackSocketHandle AcceptConnection(TIdStackSocketHandle ASocket, std::string& VIP,
                                                std::int32_t& VPort) = 0;
  // An empty AIP binds to every local address; a port of 0 lets the system choose.
  virtual std::int32_t BindSocket(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                                  std::int32_t APort) = 0;
  virtual std::int32_t CloseSocketHandle(TIdStackSocketHandle ASocket) = 0;
  virtual std::int32_t ConnectSocket(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                                     std::int32_t APort) = 0;
  // A cancel for ConnectSocketCancellable; raises EIdSocketError when the system cannot make one.
  virtual std::unique_ptr<TIdConnectCancel> MakeConnectCancel() = 0;
  // As ConnectSocket, but the wait for the peer ends as soon as ACancel is cancelled, before or
  // during it: the call then fails with Id_WSAEINTR and leaves the socket to its owner to close.
  // So a connect given up by another thread never runs on after its socket is closed.
  virtual std::int32_t ConnectSocketCancellable(TIdStackSocketHandle ASocket, std::int32_t AFamily,
                                                std::string_view AIP, std::int32_t APort,
                                                TIdConnectCancel& ACancel) = 0;
  // Name look-up to dotted text; raises EIdSocketError when it fails.
  virtual std::string HostToAddress(std::string_view AHostName) = 0;
  virtual std::string LocalHostName() = 0;
  // Reverse look-up of dotted text; raises EIdSocketError when it fails.
  virtual std::string AddressToHost(std::string_view AAddress) = 0;
  // A service name or number text to its port; EIdInvalidServiceName for neither.
  virtual std::int32_t ServiceToPort(std::string_view AService) = 0;
  // The service names of a port; the caller owns the list.
  virtual std::unique_ptr<TStringList> PortToServices(std::int32_t APort) = 0;
  virtual std::uint16_t HostToNet16(std::uint16_t AValue) = 0;
  virtual std::int32_t ListenOnSocket(TIdStackSocketHandle ASocket, std::int32_t ABacklog) = 0;
  virtual std::uint16_t NetToHost16(std::uint16_t AValue) = 0;
  virtual std::uint32_t HostToNet32(std::uint32_t AValue) = 0;
  virtual std::uint32_t NetToHost32(std::uint32_t AValue) = 0;
  // Bytes received, 0 when the peer closed, Id_SOCKET_ERROR on failure.
  virtual std::int32_t ReceiveData(TIdStackSocketHandle ASocket, void* ABuffer, std::int32_t ALength,
                                   std::int32_t AFlags) = 0;
  virtual std::int32_t ReceiveDatagram(TIdStackSocketHandle ASocket, void* ABuffer, std::int32_t ALength,
                                       std::int32_t AFlags, std::string& VIP, std::int32_t& VPort) = 0;
  // Waits until a socket of a list is ready or ATimeOut ms (EndlessWait: no limit) have passed.
  // Each list may be null. Result: the number of ready sockets, 0 on time-out, Id_SOCKET_ERROR on
  // failure (nothing is raised).
  virtual std::int32_t WaitForSockets(TIdSocketList* AReadList, TIdSocketList* AWriteList, TIdSocketList* AErrorList,
                                      std::int32_t ATimeOut) = 0;
  virtual std::int32_t SendData(TIdStackSocketHandle ASocket, const void* ABuffer, std::int32_t ALength,
                                std::int32_t AFlags) = 0;
  virtual std::int32_t SendDatagram(TIdStackSocketHandle ASocket, const void* ABuffer, std::int32_t ALength,
                                    std::int32_t AFlags, std::string_view AIP, std::int32_t APort) = 0;
  virtual std::int32_t SetSocketOption(TIdStackSocketHandle ASocket, std::int32_t ALevel, std::int32_t AOptName,
                                       const void* AOptVal, std::int32_t AOptLen) = 0;
  virtual TIdStackSocketHandle OpenSocket(std::int32_t AFamily, std::int32_t ASocketType, std::int32_t AProtocol) = 0;
  // AHow: Id_SD_Recv, Id_SD_Send or Id_SD_Both.
  virtual std::int32_t ShutdownSocket(TIdStackSocketHandle ASocket, std::int32_t AHow) = 0;
  // "Socket Error # <code>\r\n" and the code's text (empty for a code without one).
  virtual std::string DescribeSocketError(std::int32_t AErrorCode);
  // The Windows Sockets code of the calling thread's last failed call.
  virtual std::int32_t QueryLastError() = 0;
  // The connected peer's and the bound local end; raise EIdSocketError when they fail.
  virtual void PeerAddressOf(TIdStackSocketHandle ASocket, std::int32_t& VFamily, std::string& VIP,
                             std::int32_t& VPort) = 0;
  virtual void LocalAddressOf(TIdStackSocketHandle ASocket, std::int32_t& VFamily, std::string& VIP,
                              std::int32_t& VPort) = 0;
  // VOptLen holds the buffer's size on entry and the option's length on return.
  virtual std::int32_t GetSocketOption(TIdStackSocketHandle ASocket, std::int32_t ALevel, std::int32_t AOptName,
                                       void* AOptVal, std::int32_t& VOptLen) = 0;
  // The decimal bytes joined by dots: 127, 0, 0, 1 give "127.0.0.1".
  virtual std::string AddressBytesToText(const TIdAddressBytes& AAddress);
  // Four dot-separated decimal parts, each kept to its low 8 bits (300 gives 44); a part that is
  // not an integer raises EConvertError.
  virtual void TextToAddressBytes(std::string_view AText, TIdAddressBytes& VAddress);

  // False when AResult is not Id_SOCKET_ERROR. Otherwise LastErrorCode := QueryLastError(); true
  // when that code is in AIgnore, else EIdSocketError is raised.
  bool CheckSocketResult(std::int32_t AResult, std::initializer_list<std::int32_t> AIgnore = {});
  // Raises EIdSocketError with AErrorCode and its description.
  [[noreturn]] void RaiseForError(std::int32_t AErrorCode);
  // An IPv4 socket; EIdInvalidSocket when none can be made.
  TIdStackSocketHandle AllocateSocketHandle(std::int32_t ASocketType, std::int32_t AProtocol);
  // "127.0.0.1" for localhost in any letter case, dotted text unchanged, anything else looked up.
  std::string ResolveToAddress(std::string_view AHost);
  // Four dot-separated decimal parts from 0 to 255.
  static bool IsIPv4Text(std::string_view AText);
  // The dotted text as a 32-bit value in network order.
  std::uint32_t ParseAddress(std::string_view AText);

 protected:
  // The parts before the first, second and third "." and the rest after the third.
  static std::array<std::string, 4> SplitDottedParts(std::string_view AText);
};

// Builds the platform's stack class.
using TIdStackClass = std::unique_ptr<TIdStack> (*)();
// The stack class MakeStack builds, set by the platform folder before any component exists.
extern TIdStackClass GlobalStackClass;
// The process-wide stack: exists exactly while a TIdComponent does (it makes and frees it).
extern TIdStack* GlobalStack;
// GlobalStack, for code that runs while a component is alive and so may count on it.
inline TIdStack& Stack() {
  assert(GlobalStack != nullptr && "a live TIdComponent keeps the stack");
  return *GlobalStack;
}

// Sends a whole file over a socket through the operating system, giving the bytes sent (0 on
// failure); empty where the system has no such sender, and then files go as streams.
using TIdServeFileProc = std::int64_t (*)(TIdStackSocketHandle ASocket, const std::string& AFileName);
extern TIdServeFileProc ServeFileHook;
