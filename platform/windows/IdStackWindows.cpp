/*
 * Carries the portable stack's calls to Windows Sockets and turns addresses, ports and handles
 * between the two forms. A call's result goes through Checked or CheckedSocket, which hand a
 * failure's code to FailWith at once; look-ups and address queries raise instead of returning an
 * error. The first constructor starts the library for the whole process, and later ones find the
 * shared flag set. A cancellable connect pairs an event of its own with the one the cancel object
 * owns, and waits for whichever comes first. WaitForSockets copies its lists into fixed-size sets
 * and back.
 */
#include "platform/windows/IdStackWindows.h"

#include <cstring>
#include <vector>

#include "platform/windows/IdWinSock2.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdSysUtils.h"

namespace {

namespace ws = IdWinSock2;

// Version 2.2, the major version in the low byte.
constexpr std::uint16_t RequestedVersion = 0x0202;
// Given back when a method turns its arguments away itself, so that the caller sees a failure of
// the same kind as one from the library.
constexpr std::int32_t WSAEINVAL_CODE = 10022;

std::unique_ptr<TIdStack> MakeWindowsStack() {
  return std::make_unique<TIdStackWindows>();
}

// Shared by all instances. It is set only after a successful start and is not cleared again, so it
// guards the one-time set-up in the constructor.
bool socketLibraryStarted = false;

// Passes a socket call's result on. The argument is evaluated before this runs, so the library's
// last error still belongs to that call when it failed.
std::int32_t Checked(int AResult) {
  if (AResult == SOCKET_ERROR) return FailWith(ws::WSAGetLastError());
  return AResult;
}

// The comparison is made on the SOCKET itself, before the cast to the portable handle type can
// change its width.
TIdStackSocketHandle CheckedSocket(SOCKET ASocket) {
  if (ASocket == INVALID_SOCKET) return FailWith(ws::WSAGetLastError());
  return static_cast<TIdStackSocketHandle>(ASocket);
}

// The step through the unsigned 32-bit type keeps a handle with its top bit set from being
// sign-extended where SOCKET is wider.
SOCKET AsSocket(TIdStackSocketHandle ASocket) {
  return static_cast<SOCKET>(static_cast<std::uint32_t>(ASocket));
}

sockaddr* AsSockAddr(sockaddr_in& AAddress) {
  return reinterpret_cast<sockaddr*>(&AAddress);
}

// AAddress must be in network order already, as it is stored unchanged; only the port is
// converted. Port 80 (0x0050) is stored as the bytes 00 50.
sockaddr_in MakeAddress(std::int32_t AFamily, std::uint32_t AAddress, std::int32_t APort) {
  sockaddr_in address{};
  address.sin_family = static_cast<short>(AFamily);
  address.sin_addr.s_addr = AAddress;
  address.sin_port = ws::htons(static_cast<u_short>(APort));
  return address;
}

// AAddress must point to at least as many bytes as TIdAddressBytes holds. Copying them asks
// nothing of the pointer's alignment, so it serves socket addresses and host record entries alike.
TIdAddressBytes BytesOf(const void* AAddress) {
  TIdAddressBytes bytes{};
  std::memcpy(bytes.data(), AAddress, bytes.size());
  return bytes;
}

// The first address of a host record; no record raises the library's code.
const hostent& CheckedHost(TIdStack& AStack, const hostent* AHost) {
  if (AHost == nullptr) {
    FailWith(ws::WSAGetLastError());
    AStack.CheckSocketResult(Id_SOCKET_ERROR);  // raises
  }
  // The record belongs to the socket library, which reuses it for the thread's next look-up, so
  // callers copy what they need before making another.
  return *AHost;
}

// The cancel of a connect: a manual-reset event, so that once set it also ends a connect that only
// begins afterwards.
class TConnectCancelWindows : public TIdConnectCancel {
 public:
  // Takes ownership of AEvent, which the destructor closes; the object must therefore outlive a
  // connect that waits on it.
  explicit TConnectCancelWindows(WSAEVENT AEvent) : event_(AEvent) {}
  ~TConnectCancelWindows() override { ws::WSACloseEvent(event_); }
  TConnectCancelWindows(const TConnectCancelWindows&) = delete;
  TConnectCancelWindows& operator=(const TConnectCancelWindows&) = delete;
  void Cancel() override { ws::WSASetEvent(event_); }
  WSAEVENT Event() const { return event_; }

 private:
  WSAEVENT event_;
};

// Connects ASocket, which an event selection has made non-blocking, and waits for the connect to
// end or ACancel to be set.
std::int32_t ConnectUnlessCancelled(SOCKET ASocket, WSAEVENT AConnected, WSAEVENT ACancel, sockaddr_in AAddress) {
  // A non-blocking connect normally fails with WSAEWOULDBLOCK, which only means that it is under
  // way. Any other code is the connect's real failure, and waiting would then be pointless.
  if (ws::connect(ASocket, AsSockAddr(AAddress), sizeof AAddress) == 0) return 0;
  if (const int code = ws::WSAGetLastError(); code != WSAEWOULDBLOCK) return FailWith(code);
  const WSAEVENT events[] = {AConnected, ACancel};
  // Waits for either event, not both. The answer is the lowest index that is set, so with both set
  // it names AConnected and hides the cancel; that is why ACancel is then polled alone with a zero
  // time-out.
  const DWORD woken = ws::WSAWaitForMultipleEvents(2, events, FALSE, WSA_INFINITE, FALSE);
  if (woken == WSA_WAIT_FAILED) return FailWith(ws::WSAGetLastError());
  // Both may be set at once; a cancel wins, as the caller has given the connect up.
  if (woken == WSA_WAIT_EVENT_0 + 1 || ws::WSAWaitForMultipleEvents(1, &ACancel, FALSE, 0, FALSE) == WSA_WAIT_EVENT_0) {
    return FailWith(Id_WSAEINTR);
  }
  WSANETWORKEVENTS happened{};
  // Reads what was recorded for the socket and, in the same step, clears that record and resets
  // AConnected.
  if (ws::WSAEnumNetworkEvents(ASocket, AConnected, &happened) == SOCKET_ERROR) {
    return FailWith(ws::WSAGetLastError());
  }
  if ((happened.lNetworkEvents & FD_CONNECT) == 0) return FailWith(WSAEINVAL_CODE);
  // The connect's own outcome is in this slot: 0 for a connection, or a code such as 10061 when
  // the other side refused it. The event being set says only that the connect has ended.
  const int code = happened.iErrorCode[FD_CONNECT_BIT];
  return code == 0 ? 0 : FailWith(code);
}

// Copies a list into a set; more than 64 sockets raise before anything waits.
void FillSocketSet(const TIdSocketList* AList, TIdSocketListWindows& VSet) {
  // A null list leaves its set empty, so that kind of readiness is not waited for.
  if (AList == nullptr) return;
  if (AList->size() > static_cast<std::size_t>(TIdSocketListWindows::Capacity)) {
    throw EIdStackSetSizeExceeded(std::string(IdResourceStrings::RSSetSizeExceeded));
  }
  for (TIdStackSocketHandle socket : *AList) VSet.Include(socket);
}

// Replaces a list with the sockets that remain in its set, in set order.
void ReadSocketSet(TIdSocketList* VList, const TIdSocketListWindows& ASet) {
  if (VList == nullptr) return;
  // After a time-out the sets are empty, so the caller's lists end up empty too.
  VList->clear();
  for (std::int32_t i = 0; i < ASet.Size(); ++i) VList->push_back(ASet.SocketAt(i));
}

using TAddressCall = decltype(ws::getpeername);

// Shared by the peer and local queries, which differ only in ACall. ACall may still be the
// loader's stub on first use; the stub resolves the function and then calls it, so passing its
// value works either way.
void AddressOf(TIdStackWindows& AStack, TAddressCall ACall, TIdStackSocketHandle ASocket, std::int32_t& VFamily,
               std::string& VIP, std::int32_t& VPort) {
  sockaddr_in address{};
  int length = sizeof address;
  // Raises on failure, so the three results are written only when the address was really read.
  AStack.CheckSocketResult(Checked(ACall(AsSocket(ASocket), AsSockAddr(address), &length)));
  VFamily = address.sin_family;
  VIP = AStack.AddressBytesToText(BytesOf(&address.sin_addr));
  VPort = ws::ntohs(address.sin_port);
}

}  // namespace

TIdStackClass GlobalStackClass = &MakeWindowsStack;

bool SocketLibraryStarted() {
  return socketLibraryStarted;
}

TIdStackSocketHandle TIdSocketListWindows::SocketAt(std::int32_t AIndex) const {
  // The limit is Size() and not Capacity, so slots beyond the count cannot be read.
  if (AIndex < 0 || AIndex >= Size()) throw EIdStackSetSizeExceeded(std::string(IdResourceStrings::RSSetSizeExceeded));
  return static_cast<TIdStackSocketHandle>(set_.fd_array[AIndex]);
}

void TIdSocketListWindows::Include(TIdStackSocketHandle ASocket) {
  if (Size() >= Capacity) throw EIdStackSetSizeExceeded(std::string(IdResourceStrings::RSSetSizeExceeded));
  // No search for a duplicate is made, so a socket included twice needs two calls of Exclude.
  set_.fd_array[set_.fd_count++] = AsSocket(ASocket);
}

void TIdSocketListWindows::Exclude(TIdStackSocketHandle ASocket) {
  for (u_int i = 0; i < set_.fd_count; ++i) {
    if (set_.fd_array[i] != AsSocket(ASocket)) continue;
    // With 5, 7, 9 in the set, excluding 5 lowers the count to 2, moves 9 to the front and zeroes
    // the third slot, leaving 9, 7. Order is not kept, and a socket that is absent changes
    // nothing.
    --set_.fd_count;
    set_.fd_array[i] = set_.fd_array[set_.fd_count];
    set_.fd_array[set_.fd_count] = 0;
    return;
  }
}

TIdStackWindows::TIdStackWindows() {
  if (socketLibraryStarted) return;
  WSADATA data{};
  // A non-zero answer is the library refusing to start. A library that cannot be loaded raises
  // from inside this call instead.
  if (IdWinSock2::StartSocketLibrary(RequestedVersion, data) != 0) {
    throw EIdStackInitializationFailed(std::string(IdResourceStrings::RSWinsockInitializationError));
  }
  socketLibraryStarted = true;
  // The stop at program end: registered after the loader's unload, so it runs before it.
  std::atexit([] { ws::WSACleanup(); });
  // Resolved now, so that its first use never runs a look-up between a failed call and its code.
  ws::WSAGetLastError();
  // Every Windows of the NT family has "TransmitFile", and no other one runs this program.
  ServeFileHook = &TransmitWholeFile;
}

void TIdStackWindows::RefreshLocalAddresses() {
  if (!AddressCache) AddressCache = std::make_unique<TStringList>();
  // Emptied before the look-up, so when that raises the cache is left empty rather than holding
  // old addresses.
  AddressCache->Clear();
  const std::string name = LocalHostName();
  const hostent& host = CheckedHost(*this, ws::gethostbyname(name.c_str()));
  // The address list ends with a null pointer; a host with two addresses adds two lines.
  for (char** entry = host.h_addr_list; *entry != nullptr; ++entry) {
    AddressCache->Add(AddressBytesToText(BytesOf(*entry)));
  }
}

TIdStackSocketHandle TIdStackWindows::AcceptConnection(TIdStackSocketHandle ASocket, std::string& VIP,
                                                       std::int32_t& VPort) {
  sockaddr_in peer{};
  int length = sizeof peer;
  const TIdStackSocketHandle socket = CheckedSocket(ws::accept(AsSocket(ASocket), AsSockAddr(peer), &length));
  // On failure VIP and VPort keep the caller's values.
  if (socket == Id_INVALID_SOCKET) return socket;
  VIP = AddressBytesToText(BytesOf(&peer.sin_addr));
  VPort = ws::ntohs(peer.sin_port);
  return socket;
}

std::int32_t TIdStackWindows::BindSocket(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                                         std::int32_t APort) {
  if (!ValidPort(APort)) return FailWith(WSAEINVAL_CODE);
  // An empty address becomes 0, which binds to all local interfaces. The connect methods have no
  // such case and always parse the text.
  sockaddr_in address = MakeAddress(AFamily, AIP.empty() ? 0 : ParseAddress(AIP), APort);
  return Checked(ws::bind(AsSocket(ASocket), AsSockAddr(address), sizeof address));
}

std::int32_t TIdStackWindows::CloseSocketHandle(TIdStackSocketHandle ASocket) {
  return Checked(ws::closesocket(AsSocket(ASocket)));
}

std::int32_t TIdStackWindows::ConnectSocket(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                                            std::int32_t APort) {
  if (!ValidPort(APort)) return FailWith(WSAEINVAL_CODE);
  sockaddr_in address = MakeAddress(AFamily, ParseAddress(AIP), APort);
  return Checked(ws::connect(AsSocket(ASocket), AsSockAddr(address), sizeof address));
}

std::unique_ptr<TIdConnectCancel> TIdStackWindows::MakeConnectCancel() {
  const WSAEVENT event = ws::WSACreateEvent();
  // Raising here means that a cancel object never holds an invalid event.
  if (event == WSA_INVALID_EVENT) CheckSocketResult(FailWith(ws::WSAGetLastError()));  // raises
  return std::make_unique<TConnectCancelWindows>(event);
}

std::int32_t TIdStackWindows::ConnectSocketCancellable(TIdStackSocketHandle ASocket, std::int32_t AFamily,
                                                       std::string_view AIP, std::int32_t APort,
                                                       TIdConnectCancel& ACancel) {
  // Only a cancel made by this stack has an event that can be waited on. Any other kind gives null
  // and is refused before the socket is touched.
  const auto* cancel = dynamic_cast<const TConnectCancelWindows*>(&ACancel);
  if (!ValidPort(APort) || cancel == nullptr) return FailWith(WSAEINVAL_CODE);
  // Parsed before the event is created, so an exception from parsing would leave nothing to close.
  const sockaddr_in address = MakeAddress(AFamily, ParseAddress(AIP), APort);
  const WSAEVENT connected = ws::WSACreateEvent();
  if (connected == WSA_INVALID_EVENT) return FailWith(ws::WSAGetLastError());
  const SOCKET socket = AsSocket(ASocket);
  std::int32_t result = Id_SOCKET_ERROR;
  // Selecting an event also switches the socket to non-blocking mode, which lets the connect below
  // return at once and be waited for.
  if (ws::WSAEventSelect(socket, connected, FD_CONNECT) == SOCKET_ERROR) {
    result = FailWith(ws::WSAGetLastError());
  } else {
    result = ConnectUnlessCancelled(socket, connected, cancel->Event(), address);
  }
  // Blocking again, as the other calls expect; the connect's code is kept apart already.
  ws::WSAEventSelect(socket, nullptr, 0);
  // The event selection has to be removed first, because Windows refuses to make a socket blocking
  // while one is active.
  u_long blocking = 0;
  ws::ioctlsocket(socket, FIONBIO, &blocking);
  ws::WSACloseEvent(connected);
  return result;
}

std::string TIdStackWindows::HostToAddress(std::string_view AHostName) {
  // The library needs zero-terminated text, which a string_view does not promise.
  const std::string name(AHostName);
  const hostent& host = CheckedHost(*this, ws::gethostbyname(name.c_str()));
  // Only the first address is used, even when the host has several.
  return AddressBytesToText(BytesOf(host.h_addr_list[0]));
}

std::string TIdStackWindows::LocalHostName() {
  char name[250] = {};
  ws::gethostname(name, sizeof name - 1);  // the last byte stays zero even when the name is cut
  return name;
}

std::string TIdStackWindows::AddressToHost(std::string_view AAddress) {
  const std::string text(AAddress);
  // The result is in network order, the form the reverse look-up takes, so no conversion follows.
  const unsigned long address = ws::inet_addr(text.c_str());
  const hostent& host =
      CheckedHost(*this, ws::gethostbyaddr(reinterpret_cast<const char*>(&address), sizeof address, AF_INET));
  return host.h_name;
}

std::int32_t TIdStackWindows::ServiceToPort(std::string_view AService) {
  const std::string name(AService);
  // The name is looked up first, for any protocol, and only then read as a number: "http" gives 80
  // from the services database, while "8080" normally falls through to the conversion.
  if (const servent* entry = ws::getservbyname(name.c_str(), nullptr)) return ws::ntohs(entry->s_port);
  if (const auto number = TryStrToInt(AService)) return *number;
  throw EIdInvalidServiceName(Format(IdResourceStrings::RSInvalidServiceName, {AService}));
}

std::unique_ptr<TStringList> TIdStackWindows::PortToServices(std::int32_t APort) {
  auto names = std::make_unique<TStringList>();
  // A port out of range gives an empty list, just as one without an entry does, and not an error.
  if (!ValidPort(APort)) return names;
  const servent* entry = ws::getservbyport(ws::htons(static_cast<u_short>(APort)), nullptr);
  if (entry == nullptr) return names;
  // The official name comes first and its aliases follow.
  names->Add(entry->s_name);
  for (char** alias = entry->s_aliases; alias != nullptr && *alias != nullptr; ++alias) names->Add(*alias);
  return names;
}

// On Windows the two bytes change places, so 0x1234 becomes 0x3412; NetToHost16 undoes it.
std::uint16_t TIdStackWindows::HostToNet16(std::uint16_t AValue) {
  return ws::htons(AValue);
}

std::int32_t TIdStackWindows::ListenOnSocket(TIdStackSocketHandle ASocket, std::int32_t ABacklog) {
  return Checked(ws::listen(AsSocket(ASocket), ABacklog));
}

std::uint16_t TIdStackWindows::NetToHost16(std::uint16_t AValue) {
  return ws::ntohs(AValue);
}

// Reverses all four bytes: 0x01020304 becomes 0x04030201.
std::uint32_t TIdStackWindows::HostToNet32(std::uint32_t AValue) {
  return ws::htonl(AValue);
}

std::uint32_t TIdStackWindows::NetToHost32(std::uint32_t AValue) {
  return ws::ntohl(AValue);
}

std::int32_t TIdStackWindows::ReceiveData(TIdStackSocketHandle ASocket, void* ABuffer, std::int32_t ALength,
                                          std::int32_t AFlags) {
  if (ALength < 0) return FailWith(WSAEINVAL_CODE);
  // A result of 0 on a stream socket means that the peer has closed its side; a positive one may
  // be less than ALength.
  return Checked(ws::recv(AsSocket(ASocket), static_cast<char*>(ABuffer), ALength, AFlags));
}

std::int32_t TIdStackWindows::ReceiveDatagram(TIdStackSocketHandle ASocket, void* ABuffer, std::int32_t ALength,
                                              std::int32_t AFlags, std::string& VIP, std::int32_t& VPort) {
  if (ALength < 0) return FailWith(WSAEINVAL_CODE);
  sockaddr_in sender{};
  int length = sizeof sender;
  const std::int32_t result = Checked(
      ws::recvfrom(AsSocket(ASocket), static_cast<char*>(ABuffer), ALength, AFlags, AsSockAddr(sender), &length));
  // A datagram longer than the buffer also ends here, as Windows reports it as an error; the
  // sender is then not filled in.
  if (result == Id_SOCKET_ERROR) return result;
  VIP = AddressBytesToText(BytesOf(&sender.sin_addr));
  VPort = ws::ntohs(sender.sin_port);
  return result;
}

std::int32_t TIdStackWindows::WaitForSockets(TIdSocketList* AReadList, TIdSocketList* AWriteList,
                                             TIdSocketList* AErrorList, std::int32_t ATimeOut) {
  // EndlessWait is the one negative time-out allowed.
  if (ATimeOut < 0 && ATimeOut != EndlessWait) return FailWith(WSAEINVAL_CODE);
  TIdSocketListWindows readSet, writeSet, errorSet;
  FillSocketSet(AReadList, readSet);
  FillSocketSet(AWriteList, writeSet);
  FillSocketSet(AErrorList, errorSet);
  // Splits milliseconds into seconds and microseconds: 2500 gives 2 and 500000. For EndlessWait
  // the value goes unused, as a null pointer is passed instead.
  timeval limit{ATimeOut / 1000, (ATimeOut % 1000) * 1000};
  const std::int32_t result = Checked(
      ws::select(0, &readSet.Set(), &writeSet.Set(), &errorSet.Set(), ATimeOut == EndlessWait ? nullptr : &limit));
  // A failure leaves the caller's lists as they were. Otherwise the library has cut each set down
  // to its ready sockets, and the result is their total over the three sets, 0 after a time-out.
  if (result == Id_SOCKET_ERROR) return result;
  ReadSocketSet(AReadList, readSet);
  ReadSocketSet(AWriteList, writeSet);
  ReadSocketSet(AErrorList, errorSet);
  return result;
}

std::int32_t TIdStackWindows::SendData(TIdStackSocketHandle ASocket, const void* ABuffer, std::int32_t ALength,
                                       std::int32_t AFlags) {
  if (ALength < 0) return FailWith(WSAEINVAL_CODE);
  return Checked(ws::send(AsSocket(ASocket), static_cast<const char*>(ABuffer), ALength, AFlags));
}

std::int32_t TIdStackWindows::SendDatagram(TIdStackSocketHandle ASocket, const void* ABuffer, std::int32_t ALength,
                                           std::int32_t AFlags, std::string_view AIP, std::int32_t APort) {
  if (ALength < 0 || !ValidPort(APort)) return FailWith(WSAEINVAL_CODE);
  // The family is fixed to IPv4, as this method takes none from its caller.
  sockaddr_in address = MakeAddress(AF_INET, ParseAddress(AIP), APort);
  return Checked(ws::sendto(AsSocket(ASocket), static_cast<const char*>(ABuffer), ALength, AFlags, AsSockAddr(address),
                            sizeof address));
}

std::int32_t TIdStackWindows::SetSocketOption(TIdStackSocketHandle ASocket, std::int32_t ALevel, std::int32_t AOptName,
                                              const void* AOptVal, std::int32_t AOptLen) {
  if (AOptLen < 0) return FailWith(WSAEINVAL_CODE);
  return Checked(ws::setsockopt(AsSocket(ASocket), ALevel, AOptName, static_cast<const char*>(AOptVal), AOptLen));
}

TIdStackSocketHandle TIdStackWindows::OpenSocket(std::int32_t AFamily, std::int32_t ASocketType,
                                                 std::int32_t AProtocol) {
  return CheckedSocket(ws::socket(AFamily, ASocketType, AProtocol));
}

std::int32_t TIdStackWindows::ShutdownSocket(TIdStackSocketHandle ASocket, std::int32_t AHow) {
  return Checked(ws::shutdown(AsSocket(ASocket), AHow));
}

void TIdStackWindows::PeerAddressOf(TIdStackSocketHandle ASocket, std::int32_t& VFamily, std::string& VIP,
                                    std::int32_t& VPort) {
  AddressOf(*this, ws::getpeername, ASocket, VFamily, VIP, VPort);
}

void TIdStackWindows::LocalAddressOf(TIdStackSocketHandle ASocket, std::int32_t& VFamily, std::string& VIP,
                                     std::int32_t& VPort) {
  AddressOf(*this, ws::getsockname, ASocket, VFamily, VIP, VPort);
}

std::int32_t TIdStackWindows::GetSocketOption(TIdStackSocketHandle ASocket, std::int32_t ALevel, std::int32_t AOptName,
                                              void* AOptVal, std::int32_t& VOptLen) {
  if (VOptLen < 0) return FailWith(WSAEINVAL_CODE);
  // The library reads the buffer's size from this variable and writes the option's length back.
  // Going in with 8 for a four-byte option leaves 4 in VOptLen; after a failure VOptLen is
  // unchanged.
  int length = VOptLen;
  const std::int32_t result =
      Checked(ws::getsockopt(AsSocket(ASocket), ALevel, AOptName, static_cast<char*>(AOptVal), &length));
  if (result != Id_SOCKET_ERROR) VOptLen = length;
  return result;
}

std::int64_t TransmitWholeFile(TIdStackSocketHandle ASocket, const std::string& AFileName) {
  // Others may go on reading the file, but opening it for writing fails while it is being sent.
  const HANDLE file = ::CreateFileA(AFileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // Closes the file on each of the returns below.
  struct TCloser {
    HANDLE File;
    ~TCloser() { ::CloseHandle(File); }
  } closer{file};
  // The first zero asks for the whole file, the second for the system's own block size.
  if (!ws::TransmitFile(AsSocket(ASocket), file, 0, 0, nullptr, nullptr, 0)) return 0;
  LARGE_INTEGER size{};
  // Zero stands for a failure and for an empty file alike.
  return ::GetFileSizeEx(file, &size) ? size.QuadPart : 0;
}
