// The socket stack over the POSIX sockets (IPv4 only). Every failure is reported with the Windows
// Sockets code that corresponds to the system's errno or resolver result, so that messages and the
// ignore lists of the portable code read the same on every system.
#pragma once

#include "stack/IdNativeStack.h"

class TIdStackPosix : public TIdNativeStack {
 public:
  void RefreshLocalAddresses() override;
  TIdStackSocketHandle AcceptConnection(TIdStackSocketHandle ASocket, std::string& VIP, std::int32_t& VPort) override;
  std::int32_t BindSocket(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                          std::int32_t APort) override;
  std::int32_t CloseSocketHandle(TIdStackSocketHandle ASocket) override;
  std::int32_t ConnectSocket(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                             std::int32_t APort) override;
  // A pipe whose read end becomes readable when cancelled.
  std::unique_ptr<TIdConnectCancel> MakeConnectCancel() override;
  // A non-blocking connect, polled together with the cancel's pipe; the socket is blocking again
  // afterwards.
  std::int32_t ConnectSocketCancellable(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                                        std::int32_t APort, TIdConnectCancel& ACancel) override;
  // Names under the reserved top-level domain "invalid" fail at once, without asking a server.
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
  // Waits with poll, so any descriptor number works and the lists have no size limit. A list entry
  // of Id_INVALID_SOCKET or a number that is no open descriptor fails with 10038, nothing to wait
  // for with 10022, as select does; a socket with an error pending fails with that error.
  std::int32_t WaitForSockets(TIdSocketList* AReadList, TIdSocketList* AWriteList, TIdSocketList* AErrorList,
                              std::int32_t ATimeOut) override;
  // Never raises SIGPIPE: a send to a closed peer fails with an error code instead.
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
