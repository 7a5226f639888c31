/*
 * Carries out the stack's socket operations on the system's IPv4 sockets and reports failures as
 * Windows Sockets numbers. A failed system call's errno is mapped and handed to FailWith;
 * operations with a status result leave the failure to their caller, while host look-ups and
 * address queries raise through CheckSocketResult. Waits and cancellable connects share one poll
 * loop that outlasts signals. Addresses are kept in network byte order, and ports are converted
 * where they enter or leave a sockaddr_in. Because errno is shared by all calls of a thread, it
 * has to be read before another call can overwrite it.
 */
#include "platform/posix/IdStackPosix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>
#include <vector>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdSysUtils.h"

namespace {

std::unique_ptr<TIdStack> MakePosixStack() {
  return std::make_unique<TIdStackPosix>();
}

// Windows Sockets codes this file produces beyond those of IdStack.h.
constexpr std::int32_t WSAEINVAL = 10022;
constexpr std::int32_t WSATRY_AGAIN = 11002;
constexpr std::int32_t WSANO_RECOVERY = 11003;
constexpr std::int32_t WSANO_DATA = 11004;

// Tells which numbering a native value belongs to, since errno and getaddrinfo results are defined
// independently and a bare number would be ambiguous.
enum class TNativeKind : std::uint8_t { Errno, Resolver };

struct TErrorMapping {
  TNativeKind Kind;
  int Native;
  std::int32_t Code;
};

// The system's error numbers and getaddrinfo results against the Windows Sockets codes. Several
// native values may share a code; the first row of a native value wins.
constexpr TErrorMapping ErrorMappings[] = {
    {TNativeKind::Errno, EINTR, 10004},
    {TNativeKind::Errno, EBADF, 10009},
    {TNativeKind::Errno, EACCES, 10013},
    {TNativeKind::Errno, EPERM, 10013},
    {TNativeKind::Errno, EFAULT, 10014},
    {TNativeKind::Errno, EINVAL, 10022},
    {TNativeKind::Errno, EMFILE, 10024},
    {TNativeKind::Errno, ENFILE, 10024},
    {TNativeKind::Errno, EWOULDBLOCK, 10035},
    {TNativeKind::Errno, EAGAIN, 10035},
    {TNativeKind::Errno, EINPROGRESS, 10036},
    {TNativeKind::Errno, EALREADY, 10037},
    {TNativeKind::Errno, ENOTSOCK, 10038},
    {TNativeKind::Errno, EDESTADDRREQ, 10039},
    {TNativeKind::Errno, EMSGSIZE, 10040},
    {TNativeKind::Errno, EPROTOTYPE, 10041},
    {TNativeKind::Errno, ENOPROTOOPT, 10042},
    {TNativeKind::Errno, EPROTONOSUPPORT, 10043},
    {TNativeKind::Errno, ESOCKTNOSUPPORT, 10044},
    {TNativeKind::Errno, EOPNOTSUPP, 10045},
    {TNativeKind::Errno, EPFNOSUPPORT, 10046},
    {TNativeKind::Errno, EAFNOSUPPORT, 10047},
    {TNativeKind::Errno, EADDRINUSE, 10048},
    {TNativeKind::Errno, EADDRNOTAVAIL, 10049},
    {TNativeKind::Errno, ENETDOWN, 10050},
    {TNativeKind::Errno, ENETUNREACH, 10051},
    {TNativeKind::Errno, ENETRESET, 10052},
    {TNativeKind::Errno, ECONNABORTED, 10053},
    {TNativeKind::Errno, ECONNRESET, 10054},
    {TNativeKind::Errno, ENOBUFS, 10055},
    {TNativeKind::Errno, ENOMEM, 10055},
    {TNativeKind::Errno, EISCONN, 10056},
    {TNativeKind::Errno, ENOTCONN, 10057},
    {TNativeKind::Errno, ESHUTDOWN, 10058},
    {TNativeKind::Errno, EPIPE, 10058},  // sending after the connection was shut down or reset
    {TNativeKind::Errno, ETOOMANYREFS, 10059},
    {TNativeKind::Errno, ETIMEDOUT, 10060},
    {TNativeKind::Errno, ECONNREFUSED, 10061},
    {TNativeKind::Errno, ELOOP, 10062},
    {TNativeKind::Errno, ENAMETOOLONG, 10063},
    {TNativeKind::Errno, EHOSTDOWN, 10064},
    {TNativeKind::Errno, EHOSTUNREACH, 10065},
    {TNativeKind::Errno, ENOTEMPTY, 10066},
    {TNativeKind::Resolver, EAI_NONAME, Id_WSAHOST_NOT_FOUND},
    {TNativeKind::Resolver, EAI_AGAIN, WSATRY_AGAIN},
    {TNativeKind::Resolver, EAI_FAIL, WSANO_RECOVERY},
#ifdef EAI_NODATA
    {TNativeKind::Resolver, EAI_NODATA, WSANO_DATA},
#endif
#ifdef EAI_ADDRFAMILY
    {TNativeKind::Resolver, EAI_ADDRFAMILY, WSANO_DATA},
#endif
    {TNativeKind::Resolver, EAI_FAMILY, 10047},
    {TNativeKind::Resolver, EAI_SOCKTYPE, 10044},
    {TNativeKind::Resolver, EAI_BADFLAGS, WSAEINVAL},
    {TNativeKind::Resolver, EAI_MEMORY, 10055},
};

// Searches only the Errno rows, in table order. Where EWOULDBLOCK and EAGAIN are the same number,
// the first row answers for both, and both give 10035.
std::int32_t MapErrno(int AErrno) {
  for (const TErrorMapping& mapping : ErrorMappings) {
    if (mapping.Kind == TNativeKind::Errno && mapping.Native == AErrno) return mapping.Code;
  }
  return AErrno;  // an unlisted number stays itself: it matches no ignore list and has no text
}

// EAI_SYSTEM means that the real cause is in errno, so this must run before another call changes
// it. A result without a row becomes WSANO_RECOVERY.
std::int32_t MapResolverResult(int AResult) {
  if (AResult == EAI_SYSTEM) return MapErrno(errno);
  for (const TErrorMapping& mapping : ErrorMappings) {
    if (mapping.Kind == TNativeKind::Resolver && mapping.Native == AResult) return mapping.Code;
  }
  return WSANO_RECOVERY;
}

// Passes a system call's result on, recording errno when it failed. The argument is evaluated
// before this runs, so errno still belongs to that call.
std::int32_t Checked(long AResult) {
  // The parameter is long so that both int and ssize_t results fit. Byte counts survive the
  // narrowing below because the transfer methods take their lengths as 32-bit values.
  if (AResult == -1) return FailWith(MapErrno(errno));
  return static_cast<std::int32_t>(AResult);
}

sockaddr* AsSockAddr(sockaddr_in& AAddress) {
  return reinterpret_cast<sockaddr*>(&AAddress);
}

// AAddress must already be in network byte order, while APort is in host order. The port is cut to
// 16 bits here, so callers check it first: 65616 would otherwise turn into port 80.
sockaddr_in MakeAddress(std::int32_t AFamily, std::uint32_t AAddress, std::int32_t APort) {
  sockaddr_in address{};
  address.sin_family = static_cast<sa_family_t>(AFamily);
  address.sin_addr.s_addr = AAddress;
  address.sin_port = htons(static_cast<std::uint16_t>(APort));
  return address;
}

TIdAddressBytes BytesOf(const sockaddr_in& AAddress) {
  TIdAddressBytes bytes{};
  std::memcpy(bytes.data(), &AAddress.sin_addr.s_addr, bytes.size());
  return bytes;
}

// RFC 6761: names under "invalid" never resolve, so they are answered without a query.
bool IsReservedInvalidName(std::string_view AName) {
  if (!AName.empty() && AName.back() == '.') AName.remove_suffix(1);
  constexpr std::string_view suffix = ".invalid";
  // The suffix keeps its dot, so "a.invalid" and "a.invalid." match but "notinvalid" does not. The
  // bare name "invalid" is compared separately.
  return SameText(AName, suffix.substr(1)) ||
         (AName.size() > suffix.size() && SameText(AName.substr(AName.size() - suffix.size()), suffix));
}

struct TAddrInfoFree {
  void operator()(addrinfo* AInfo) const { freeaddrinfo(AInfo); }
};
using TAddrInfoList = std::unique_ptr<addrinfo, TAddrInfoFree>;

// getaddrinfo for the IPv4 stream addresses of a name; 0 or a resolver result.
int LookUpHost(std::string_view AName, TAddrInfoList& VList) {
  // An embedded zero would end the C string early, and "a\0b" would be looked up as "a".
  if (IsReservedInvalidName(AName) || AName.find('\0') != std::string_view::npos) return EAI_NONAME;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type getaddrinfo may list the same address once for each type, and the local
  // address list would hold duplicates.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int result = getaddrinfo(std::string(AName).c_str(), nullptr, &hints, &found);
  // On failure found is still null; the list is then empty and freeaddrinfo is not called.
  VList.reset(found);
  return result;
}

// The cast holds because LookUpHost asks for AF_INET entries only.
const sockaddr_in& AddressOfEntry(const addrinfo& AEntry) {
  return *reinterpret_cast<const sockaddr_in*>(AEntry.ai_addr);
}

// Runs one reentrant services look-up, growing its buffer while the record does not fit.
template <class Lookup>
bool LookUpService(Lookup&& ALookup, servent& VEntry, std::vector<char>& VBuffer) {
  // Tries 1024, 2048 and so on up to 65536 bytes, and gives up after that. The strings of VEntry
  // point into VBuffer, so the buffer must stay alive and unchanged while the entry is read.
  for (VBuffer.resize(1024); VBuffer.size() <= 65536; VBuffer.resize(VBuffer.size() * 2)) {
    servent* found = nullptr;
    const int result = ALookup(&VEntry, VBuffer.data(), VBuffer.size(), &found);
    if (result != ERANGE) return result == 0 && found != nullptr;
  }
  return false;
}

// poll, resumed with the time that is left when a signal interrupts it.
int PollResuming(std::span<pollfd> AFds, std::int32_t ATimeOut) {
  using Clock = std::chrono::steady_clock;
  // Only a wait of some length has time left to count: the clock is not read for the others.
  const bool timed = ATimeOut > 0;
  const Clock::time_point deadline = timed ? Clock::now() + std::chrono::milliseconds(ATimeOut) : Clock::time_point();
  int wait = ATimeOut == EndlessWait ? -1 : ATimeOut;
  for (;;) {
    const int result = ::poll(AFds.data(), AFds.size(), wait);
    if (result != -1 || errno != EINTR) return result;
    if (timed) {
      // Rounding up keeps the wait from ending early: 500 ms interrupted after 120.4 ms leaves
      // 379.6, so 380 are waited. The lower bound of 0 matters because poll takes a negative time
      // as endless. Endless and zero waits are repeated unchanged.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = static_cast<int>(std::max<decltype(left)>(left, 0));
    }
  }
}

// The poll of a wait: Id_SOCKET_ERROR when it fails, when a number is no open descriptor (no
// socket, as select would say) or when a socket has an error pending (the wait fails with it).
std::int32_t PollForWait(std::span<pollfd> AFds, std::int32_t ATimeOut) {
  if (Checked(PollResuming(AFds, ATimeOut)) == Id_SOCKET_ERROR) return Id_SOCKET_ERROR;
  // poll does not fail for a closed descriptor; it marks that entry and counts it as a result, so
  // the mark has to be looked for.
  if (std::any_of(AFds.begin(), AFds.end(), [](const pollfd& AFd) { return (AFd.revents & POLLNVAL) != 0; })) {
    return FailWith(Id_WSAENOTSOCK);
  }
  for (const pollfd& fd : AFds) {
    if ((fd.revents & POLLERR) == 0) continue;
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so the error is reported by this wait and a later query
    // will not find it. With POLLERR but no pending error the wait goes on as a success, and the
    // entry can still count as ready.
    if (::getsockopt(fd.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
      return FailWith(MapErrno(error));
    }
  }
  return 0;
}

// The cancel of a connect: a pipe whose read end the connect polls beside its socket. One byte in
// the pipe keeps it readable, so a cancel also ends a connect that only begins afterwards.
class TConnectCancelPosix : public TIdConnectCancel {
 public:
  // Takes over both descriptors and closes them in the destructor, so the object must outlive a
  // connect that polls its read end.
  TConnectCancelPosix(int AReadFd, int AWriteFd) : readFd_(AReadFd), writeFd_(AWriteFd) {}
  ~TConnectCancelPosix() override {
    ::close(readFd_);
    ::close(writeFd_);
  }
  TConnectCancelPosix(const TConnectCancelPosix&) = delete;
  TConnectCancelPosix& operator=(const TConnectCancelPosix&) = delete;
  // Nothing reads the byte back, so a cancel is final: a later connect with the same object ends
  // as cancelled too if it has to wait.
  void Cancel() override {
    const char byte = 0;
    // The pipe does not block: when it is full, it is readable already.
    [[maybe_unused]] const ssize_t ignored = ::write(writeFd_, &byte, 1);
  }
  int ReadFd() const { return readFd_; }

 private:
  int readFd_;
  int writeFd_;
};

// Connects a non-blocking socket and waits until the connect ends or ACancelFd becomes readable.
std::int32_t ConnectUnlessCancelled(int ASocket, const sockaddr_in& AAddress, int ACancelFd) {
  sockaddr_in address = AAddress;
  if (::connect(ASocket, AsSockAddr(address), sizeof address) == 0) return 0;
  // After a signal the connect goes on in the background just the same.
  if (errno != EINPROGRESS && errno != EINTR) return FailWith(MapErrno(errno));
  // POLLOUT reports the end of the connect, whether it succeeded or failed; SO_ERROR below tells
  // which.
  std::vector<pollfd> fds{{ASocket, POLLOUT, 0}, {ACancelFd, POLLIN, 0}};
  if (Checked(PollResuming(fds, EndlessWait)) == Id_SOCKET_ERROR) return Id_SOCKET_ERROR;
  // The cancel is looked at first, so it wins when the connect ends at the same moment. The socket
  // stays open here and is left to the caller.
  if (fds[1].revents != 0) return FailWith(Id_WSAEINTR);
  int error = 0;
  socklen_t length = sizeof error;
  if (Checked(::getsockopt(ASocket, SOL_SOCKET, SO_ERROR, &error, &length)) == Id_SOCKET_ERROR) {
    return Id_SOCKET_ERROR;
  }
  return error == 0 ? 0 : FailWith(MapErrno(error));
}

// getpeername or getsockname into the three outputs; raises EIdSocketError when the call fails.
using TAddressCall = int (*)(int, sockaddr*, socklen_t*);

// PeerAddressOf and LocalAddressOf differ only in the system call, which is passed in. The outputs
// are written after the check, so they keep their values when it raises.
void AddressOf(TIdStackPosix& AStack, TAddressCall ACall, TIdStackSocketHandle ASocket, std::int32_t& VFamily,
               std::string& VIP, std::int32_t& VPort) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  AStack.CheckSocketResult(Checked(ACall(ASocket, AsSockAddr(address), &length)));
  VFamily = address.sin_family;
  VIP = AStack.AddressBytesToText(BytesOf(address));
  VPort = ntohs(address.sin_port);
}

}  // namespace

// constinit has the pointer set before any dynamic initialisation, so code running in another
// file's static constructors already finds it.
constinit TIdStackClass GlobalStackClass = &MakePosixStack;

// Fills the cache with the addresses the resolver gives for this machine's own name, not with
// those of its network interfaces. The cache is emptied before the look-up, so a failed one leaves
// it empty rather than stale.
void TIdStackPosix::RefreshLocalAddresses() {
  if (!AddressCache) AddressCache = std::make_unique<TStringList>();
  AddressCache->Clear();
  TAddrInfoList list;
  if (const int result = LookUpHost(LocalHostName(), list); result != 0) {
    CheckSocketResult(FailWith(MapResolverResult(result)));  // raises
  }
  for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    AddressCache->Add(AddressBytesToText(BytesOf(AddressOfEntry(*entry))));
  }
}

// Returns a new socket that the caller has to close. VIP and VPort are set only on success, and a
// signal during the wait comes back as 10004 instead of being retried.
TIdStackSocketHandle TIdStackPosix::AcceptConnection(TIdStackSocketHandle ASocket, std::string& VIP,
                                                     std::int32_t& VPort) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  const TIdStackSocketHandle socket = Checked(::accept(ASocket, AsSockAddr(peer), &length));
  if (socket == Id_INVALID_SOCKET) return socket;
  VIP = AddressBytesToText(BytesOf(peer));
  VPort = ntohs(peer.sin_port);
  return socket;
}

std::int32_t TIdStackPosix::BindSocket(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                                       std::int32_t APort) {
  if (!ValidPort(APort)) return FailWith(WSAEINVAL);
  // An empty AIP binds to all local interfaces. Both branches must give network byte order, hence
  // htonl.
  sockaddr_in address = MakeAddress(AFamily, AIP.empty() ? htonl(INADDR_ANY) : ParseAddress(AIP), APort);
  return Checked(::bind(ASocket, AsSockAddr(address), sizeof address));
}

std::int32_t TIdStackPosix::CloseSocketHandle(TIdStackSocketHandle ASocket) {
  return Checked(::close(ASocket));
}

// Uses the socket's own blocking mode. On a non-blocking socket a connect still under way is
// reported as failure 10036, and a signal is reported as 10004 rather than waited out as in
// ConnectSocketCancellable.
std::int32_t TIdStackPosix::ConnectSocket(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                                          std::int32_t APort) {
  if (!ValidPort(APort)) return FailWith(WSAEINVAL);
  sockaddr_in address = MakeAddress(AFamily, ParseAddress(AIP), APort);
  return Checked(::connect(ASocket, AsSockAddr(address), sizeof address));
}

std::unique_ptr<TIdConnectCancel> TIdStackPosix::MakeConnectCancel() {
  int fds[2];
  // O_NONBLOCK keeps Cancel from waiting on a full pipe, and O_CLOEXEC keeps both ends out of
  // programs started by exec.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == -1) CheckSocketResult(FailWith(MapErrno(errno)));  // raises
  return std::make_unique<TConnectCancelPosix>(fds[0], fds[1]);
}

std::int32_t TIdStackPosix::ConnectSocketCancellable(TIdStackSocketHandle ASocket, std::int32_t AFamily,
                                                     std::string_view AIP, std::int32_t APort,
                                                     TIdConnectCancel& ACancel) {
  // Only a cancel object made by MakeConnectCancel has a pipe to poll; another implementation is
  // refused as an invalid argument.
  const auto* cancel = dynamic_cast<const TConnectCancelPosix*>(&ACancel);
  if (!ValidPort(APort) || cancel == nullptr) return FailWith(WSAEINVAL);
  // The connect must not block inside the system call, or the pipe could not be watched. The old
  // flags are kept so that the socket gets its former mode back after success, failure or cancel.
  const int flags = ::fcntl(ASocket, F_GETFL);
  if (flags == -1 || ::fcntl(ASocket, F_SETFL, flags | O_NONBLOCK) == -1) return FailWith(MapErrno(errno));
  const std::int32_t result =
      ConnectUnlessCancelled(ASocket, MakeAddress(AFamily, ParseAddress(AIP), APort), cancel->ReadFd());
  ::fcntl(ASocket, F_SETFL, flags);  // the error code of the connect is kept apart from errno
  return result;
}

std::string TIdStackPosix::HostToAddress(std::string_view AHostName) {
  TAddrInfoList list;
  if (const int result = LookUpHost(AHostName, list); result != 0) {
    CheckSocketResult(FailWith(MapResolverResult(result)));  // raises
  }
  // Only the first address is used, in the resolver's order; a successful look-up has at least one
  // entry.
  return AddressBytesToText(BytesOf(AddressOfEntry(*list)));
}

std::string TIdStackPosix::LocalHostName() {
  // The zeroed buffer gives an empty name when gethostname fails without writing anything.
  char name[250] = {};
  ::gethostname(name, sizeof name - 1);  // the last byte stays zero even when the name is cut
  return name;
}

std::string TIdStackPosix::AddressToHost(std::string_view AAddress) {
  TIdAddressBytes bytes{};
  TextToAddressBytes(AAddress, bytes);
  std::uint32_t value = 0;
  // The octets are copied without conversion, which leaves the value in the network byte order
  // MakeAddress expects.
  std::memcpy(&value, bytes.data(), sizeof value);
  sockaddr_in address = MakeAddress(AF_INET, value, 0);
  char host[NI_MAXHOST] = {};
  // NI_NAMEREQD makes an address without a name fail; otherwise its numeric text would come back
  // as if it were a host name.
  const int result = getnameinfo(AsSockAddr(address), sizeof address, host, sizeof host, nullptr, 0, NI_NAMEREQD);
  if (result != 0) CheckSocketResult(FailWith(MapResolverResult(result)));  // raises
  return host;
}

// The services database is asked first and a number is tried second, so "http" normally gives 80
// and "8080" is converted as it stands. Text that is neither raises EIdInvalidServiceName.
std::int32_t TIdStackPosix::ServiceToPort(std::string_view AService) {
  const std::string name(AService);
  servent entry{};
  std::vector<char> buffer;
  const bool found = LookUpService(
      [&](servent* VEntry, char* ABuffer, std::size_t ASize, servent** VFound) {
        // The null protocol accepts an entry of any protocol.
        return getservbyname_r(name.c_str(), nullptr, VEntry, ABuffer, ASize, VFound);
      },
      entry, buffer);
  if (found) return ntohs(static_cast<std::uint16_t>(entry.s_port));
  if (const auto number = TryStrToInt(AService)) return *number;
  throw EIdInvalidServiceName(Format(IdResourceStrings::RSInvalidServiceName, {AService}));
}

// Gives the official name first and its aliases after it. An invalid port or one without an entry
// gives an empty list and does not raise.
std::unique_ptr<TStringList> TIdStackPosix::PortToServices(std::int32_t APort) {
  auto names = std::make_unique<TStringList>();
  if (!ValidPort(APort)) return names;
  servent entry{};
  std::vector<char> buffer;
  // getservbyport_r expects the port in network byte order although the parameter is an int.
  const int port = htons(static_cast<std::uint16_t>(APort));
  const bool found =
      LookUpService([&](servent* VEntry, char* ABuffer, std::size_t ASize,
                        servent** VFound) { return getservbyport_r(port, nullptr, VEntry, ABuffer, ASize, VFound); },
                    entry, buffer);
  if (!found) return names;
  names->Add(entry.s_name);
  for (char** alias = entry.s_aliases; alias != nullptr && *alias != nullptr; ++alias) names->Add(*alias);
  return names;
}

// On a little-endian machine 80 (0x0050) becomes 20480 (0x5000); on a big-endian one the value is
// unchanged.
std::uint16_t TIdStackPosix::HostToNet16(std::uint16_t AValue) {
  return htons(AValue);
}

std::int32_t TIdStackPosix::ListenOnSocket(TIdStackSocketHandle ASocket, std::int32_t ABacklog) {
  return Checked(::listen(ASocket, ABacklog));
}

std::uint16_t TIdStackPosix::NetToHost16(std::uint16_t AValue) {
  return ntohs(AValue);
}

std::uint32_t TIdStackPosix::HostToNet32(std::uint32_t AValue) {
  return htonl(AValue);
}

std::uint32_t TIdStackPosix::NetToHost32(std::uint32_t AValue) {
  return ntohl(AValue);
}

// A result of 0 for a non-zero length on a stream socket means that the peer has closed its
// sending side; it is not an error.
std::int32_t TIdStackPosix::ReceiveData(TIdStackSocketHandle ASocket, void* ABuffer, std::int32_t ALength,
                                        std::int32_t AFlags) {
  // Cast to size_t, a negative length would become a huge one and let the system write past the
  // buffer.
  if (ALength < 0) return FailWith(WSAEINVAL);
  return Checked(::recv(ASocket, ABuffer, static_cast<std::size_t>(ALength), AFlags));
}

// Takes one datagram per call. The part of a UDP datagram beyond ALength is lost, not kept for the
// next call.
std::int32_t TIdStackPosix::ReceiveDatagram(TIdStackSocketHandle ASocket, void* ABuffer, std::int32_t ALength,
                                            std::int32_t AFlags, std::string& VIP, std::int32_t& VPort) {
  if (ALength < 0) return FailWith(WSAEINVAL);
  sockaddr_in sender{};
  socklen_t length = sizeof sender;
  const std::int32_t result =
      Checked(::recvfrom(ASocket, ABuffer, static_cast<std::size_t>(ALength), AFlags, AsSockAddr(sender), &length));
  if (result == Id_SOCKET_ERROR) return result;
  VIP = AddressBytesToText(BytesOf(sender));
  VPort = ntohs(sender.sin_port);
  return result;
}

// Waits as select does: each list is reduced to its ready sockets and the sum of their sizes is
// returned. A timeout empties the lists and gives 0, while a failure leaves them as they were. A
// socket ready in two lists counts twice.
std::int32_t TIdStackPosix::WaitForSockets(TIdSocketList* AReadList, TIdSocketList* AWriteList,
                                           TIdSocketList* AErrorList, std::int32_t ATimeOut) {
  if (ATimeOut < 0 && ATimeOut != EndlessWait) return FailWith(WSAEINVAL);
  // What each list waits for, and the results that count as ready for it (those of select).
  struct TWatch {
    TIdSocketList* List;
    short Events;
    short Ready;
  };
  // A hang-up or an error counts as readable because a receive would then return at once instead
  // of blocking.
  constexpr short readReady = POLLIN | POLLHUP | POLLERR;
  // The wait of every receive, one socket for reading, needs no lists built or filtered.
  if (AReadList != nullptr && AReadList->size() == 1 && AWriteList == nullptr && AErrorList == nullptr) {
    pollfd fd{AReadList->front(), POLLIN, 0};
    if (fd.fd < 0) return FailWith(Id_WSAENOTSOCK);
    if (PollForWait(std::span<pollfd>(&fd, 1), ATimeOut) == Id_SOCKET_ERROR) return Id_SOCKET_ERROR;
    if ((fd.revents & readReady) == 0) AReadList->clear();
    return static_cast<std::int32_t>(AReadList->size());
  }
  const TWatch watches[] = {
      {AReadList, POLLIN, readReady}, {AWriteList, POLLOUT, POLLOUT | POLLERR}, {AErrorList, POLLPRI, POLLPRI}};
  std::size_t count = 0;
  for (const TWatch& watch : watches) {
    if (watch.List != nullptr) count += watch.List->size();
  }
  if (count == 0) return FailWith(WSAEINVAL);  // waiting on nothing would never end
  // A few descriptors stay on the stack, so that the wait of one socket allocates nothing.
  std::array<pollfd, 4> few;
  std::vector<pollfd> many;
  if (count > few.size()) many.resize(count);
  const std::span<pollfd> fds = count > few.size() ? std::span<pollfd>(many) : std::span<pollfd>(few.data(), count);
  std::size_t next = 0;
  for (const TWatch& watch : watches) {
    if (watch.List == nullptr) continue;
    for (TIdStackSocketHandle socket : *watch.List) {
      // poll silently skips negative descriptors, so such a socket would never become ready and an
      // endless wait might not end.
      if (socket < 0) return FailWith(Id_WSAENOTSOCK);
      fds[next++] = pollfd{socket, watch.Events, 0};
    }
  }
  if (PollForWait(fds, ATimeOut) == Id_SOCKET_ERROR) return Id_SOCKET_ERROR;
  std::int32_t ready = 0;
  // Runs through fds in the order in which they were filled. Both loops must therefore visit the
  // lists alike and skip the same null ones, or results would go to the wrong sockets.
  std::size_t index = 0;
  for (const TWatch& watch : watches) {
    if (watch.List == nullptr) continue;
    // The ready ones move up in place, in their order.
    TIdSocketList& list = *watch.List;
    // With sockets 5, 7 and 9 of which 5 and 9 are ready, 9 moves to position 1 and the list is
    // cut to two. kept never passes i, so no unread entry is overwritten.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if ((fds[index++].revents & watch.Ready) != 0) list[kept++] = list[i];
    }
    list.resize(kept);
    ready += static_cast<std::int32_t>(kept);
  }
  return ready;
}

// May accept fewer bytes than ALength; the result tells how many, and sending the rest is up to
// the caller.
std::int32_t TIdStackPosix::SendData(TIdStackSocketHandle ASocket, const void* ABuffer, std::int32_t ALength,
                                     std::int32_t AFlags) {
  if (ALength < 0) return FailWith(WSAEINVAL);
  // Without MSG_NOSIGNAL, sending on a broken connection would raise SIGPIPE, which ends the
  // process by default. With it the call fails with EPIPE, reported as 10058.
  return Checked(::send(ASocket, ABuffer, static_cast<std::size_t>(ALength), AFlags | MSG_NOSIGNAL));
}

std::int32_t TIdStackPosix::SendDatagram(TIdStackSocketHandle ASocket, const void* ABuffer, std::int32_t ALength,
                                         std::int32_t AFlags, std::string_view AIP, std::int32_t APort) {
  if (ALength < 0 || !ValidPort(APort)) return FailWith(WSAEINVAL);
  sockaddr_in address = MakeAddress(AF_INET, ParseAddress(AIP), APort);
  return Checked(::sendto(ASocket, ABuffer, static_cast<std::size_t>(ALength), AFlags | MSG_NOSIGNAL,
                          AsSockAddr(address), sizeof address));
}

// Level and option numbers are passed on untranslated, so they must be this system's values and
// not those of Windows Sockets.
std::int32_t TIdStackPosix::SetSocketOption(TIdStackSocketHandle ASocket, std::int32_t ALevel, std::int32_t AOptName,
                                            const void* AOptVal, std::int32_t AOptLen) {
  if (AOptLen < 0) return FailWith(WSAEINVAL);
  return Checked(::setsockopt(ASocket, ALevel, AOptName, AOptVal, static_cast<socklen_t>(AOptLen)));
}

TIdStackSocketHandle TIdStackPosix::OpenSocket(std::int32_t AFamily, std::int32_t ASocketType, std::int32_t AProtocol) {
  return Checked(::socket(AFamily, ASocketType, AProtocol));
}

// Ends traffic in the chosen direction but keeps the handle open; CloseSocketHandle is still
// needed to release it.
std::int32_t TIdStackPosix::ShutdownSocket(TIdStackSocketHandle ASocket, std::int32_t AHow) {
  return Checked(::shutdown(ASocket, AHow));
}

void TIdStackPosix::PeerAddressOf(TIdStackSocketHandle ASocket, std::int32_t& VFamily, std::string& VIP,
                                  std::int32_t& VPort) {
  AddressOf(*this, &::getpeername, ASocket, VFamily, VIP, VPort);
}

void TIdStackPosix::LocalAddressOf(TIdStackSocketHandle ASocket, std::int32_t& VFamily, std::string& VIP,
                                   std::int32_t& VPort) {
  AddressOf(*this, &::getsockname, ASocket, VFamily, VIP, VPort);
}

// VOptLen holds the buffer's size on entry and the length of the stored value after success; a
// failure leaves it unchanged.
std::int32_t TIdStackPosix::GetSocketOption(TIdStackSocketHandle ASocket, std::int32_t ALevel, std::int32_t AOptName,
                                            void* AOptVal, std::int32_t& VOptLen) {
  if (VOptLen < 0) return FailWith(WSAEINVAL);
  socklen_t length = static_cast<socklen_t>(VOptLen);
  const std::int32_t result = Checked(::getsockopt(ASocket, ALevel, AOptName, AOptVal, &length));
  if (result != Id_SOCKET_ERROR) VOptLen = static_cast<std::int32_t>(length);
  return result;
}
