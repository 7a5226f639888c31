// The socket stack over Windows Sockets 2, reached through the run-time loader of IdWinSock2 (IPv4
// only). The library's error codes are the codes of the portable layer already; each failed call's
// code is read at once, since the library's last error does not survive much (under Wine a mutex, a
// sleep, a thread's start or a successful socket call may clear it).
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

#include "stack/IdNativeStack.h"

// The socket set of "select": a count and room for 64 sockets, held in the object.
class TIdSocketListWindows {
 public:
  static constexpr std::int32_t Capacity = 64;
  // The entry at AIndex; EIdStackSetSizeExceeded for an index outside 0 .. Size() - 1.
  TIdStackSocketHandle SocketAt(std::int32_t AIndex) const;
  // Appends ASocket, also when it is in the set already; EIdStackSetSizeExceeded when the set is full.
  void Include(TIdStackSocketHandle ASocket);
  // Removes the first entry equal to ASocket, moving the last entry into its place.
  void Exclude(TIdStackSocketHandle ASocket);
  std::int32_t Size() const { return static_cast<std::int32_t>(set_.fd_count); }
  fd_set& Set() { return set_; }

 private:
  fd_set set_{};
};
static_assert(FD_SETSIZE == TIdSocketListWindows::Capacity, "the library's sets hold 64 sockets");

class TIdStackWindows : public TIdNativeStack {
 public:
  // Starts the socket library on the first construction in the process (version 2.2).
  // EIdStackInitializationFailed when it refuses, EIdWS2StubError when it cannot be loaded.
  TIdStackWindows();

  void RefreshLocalAddresses() override;
  TIdStackSocketHandle AcceptConnection(TIdStackSocketHandle ASocket, std::string& VIP, std::int32_t& VPort) override;
  std::int32_t BindSocket(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                          std::int32_t APort) override;
  std::int32_t CloseSocketHandle(TIdStackSocketHandle ASocket) override;
  std::int32_t ConnectSocket(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                             std::int32_t APort) override;
  // A manual-reset event of the library, set by Cancel.
  std::unique_ptr<TIdConnectCancel> MakeConnectCancel() override;
  // A non-blocking connect whose end is waited for together with the cancel's event; the socket is
  // blocking again afterwards.
  std::int32_t ConnectSocketCancellable(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                                        std::int32_t APort, TIdConnectCancel& ACancel) override;
  std::string HostToAddress(std::string_view AHostName) override;
  std::string LocalHostName() override;
  std::string AddressToHost(std::string_view AAddress) override;
  std::int32_t ServiceToPort(std::string_view AService) override;
  std::unique_ptr<TStringList> PortToServices(std::int32_t APort) override;
  std::uint16_t HostToNet16(std::uint16_t AValue) override;
  std::int32_t ListenOnSocket(TIdStackSocketHandle ASocket, std::int32_t ABacklog) override;
  std::uint16_t NetToHost16(std::uint16_t AValue) override;
  std::uint32_t HostToNet32(std::uint32_t AValue) override;
  std::uint32_t NetToHost32(std::uint32_t AValue) override;
  std::int32_t ReceiveData(TIdStackSocketHandle ASocket, void* ABuffer, std::int32_t ALength,
                           std::int32_t AFlags) override;
  std::int32_t ReceiveDatagram(TIdStackSocketHandle ASocket, void* ABuffer, std::int32_t ALength, std::int32_t AFlags,
                               std::string& VIP, std::int32_t& VPort) override;
  // "select" over sets of at most 64 sockets each; EIdStackSetSizeExceeded for a longer list.
  std::int32_t WaitForSockets(TIdSocketList* AReadList, TIdSocketList* AWriteList, TIdSocketList* AErrorList,
                              std::int32_t ATimeOut) override;
  std::int32_t SendData(TIdStackSocketHandle ASocket, const void* ABuffer, std::int32_t ALength,
                        std::int32_t AFlags) override;
  std::int32_t SendDatagram(TIdStackSocketHandle ASocket, const void* ABuffer, std::int32_t ALength,
                            std::int32_t AFlags, std::string_view AIP, std::int32_t APort) override;
  std::int32_t SetSocketOption(TIdStackSocketHandle ASocket, std::int32_t ALevel, std::int32_t AOptName,
                               const void* AOptVal, std::int32_t AOptLen) override;
  TIdStackSocketHandle OpenSocket(std::int32_t AFamily, std::int32_t ASocketType, std::int32_t AProtocol) override;
  std::int32_t ShutdownSocket(TIdStackSocketHandle ASocket, std::int32_t AHow) override;
  void PeerAddressOf(TIdStackSocketHandle ASocket, std::int32_t& VFamily, std::string& VIP,
                     std::int32_t& VPort) override;
  void LocalAddressOf(TIdStackSocketHandle ASocket, std::int32_t& VFamily, std::string& VIP,
                      std::int32_t& VPort) override;
  std::int32_t GetSocketOption(TIdStackSocketHandle ASocket, std::int32_t ALevel, std::int32_t AOptName, void* AOptVal,
                               std::int32_t& VOptLen) override;
};

// Sends a whole file with the system's "TransmitFile": the file's size when it went, else 0. The
// routine ServeFileHook holds on Windows.
std::int64_t TransmitWholeFile(TIdStackSocketHandle ASocket, const std::string& AFileName);

// Whether the socket library was started in this process (it stays started until program end).
bool SocketLibraryStarted();
