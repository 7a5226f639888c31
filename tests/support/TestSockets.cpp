/*
 * Gives each socket operation two bodies, chosen at compile time: one over the IdWinSock2
 * functions, one over the POSIX calls. A server goes through OpenStreamSocket, BindTo, Listen and
 * Accept, a client through OpenStreamSocket and ConnectTo; both then wait, receive and send.
 * Nothing is remembered between calls, so the caller owns each socket, accepted ones included, and
 * ends it with CloseSocket.
 */
#include "tests/support/TestSockets.h"

#ifdef _WIN32
#include "platform/windows/IdWinSock2.h"
#else
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace TestSockets {

#ifdef _WIN32
namespace net = IdWinSock2;
using socklen_t = int;

int OpenStreamSocket(bool ANonBlocking) {
  WSADATA data{};
  net::StartSocketLibrary(0x0202, data);  // 0 at once when the library is loaded already
  const SOCKET fd = net::socket(AF_INET, SOCK_STREAM, 0);
  u_long nonBlocking = ANonBlocking ? 1 : 0;
  if (fd != INVALID_SOCKET) net::ioctlsocket(fd, FIONBIO, &nonBlocking);
  return fd == INVALID_SOCKET ? -1 : static_cast<int>(fd);
}

void CloseSocket(int AFd) {
  net::closesocket(static_cast<SOCKET>(AFd));
}

namespace {

// The result of select is the number of ready sockets, so 1 means ready; 0 for a timeout and the
// error value both come out as false.
bool WaitFor(int AFd, int AWaitMs, bool AWrite) {
  fd_set set{};
  // A Windows set is a counted list of sockets, not a bit mask, so the socket's value does not
  // limit what fits.
  set.fd_count = 1;
  set.fd_array[0] = static_cast<SOCKET>(AFd);
  // A wait of 1500 ms becomes 1 s and 500000 microseconds. A negative wait passes a null pointer
  // to select instead, which blocks without limit.
  timeval limit{AWaitMs / 1000, (AWaitMs % 1000) * 1000};
  return net::select(0, AWrite ? nullptr : &set, AWrite ? &set : nullptr, nullptr, AWaitMs < 0 ? nullptr : &limit) == 1;
}

}  // namespace

bool WaitReadable(int AFd, int AWaitMs) {
  return WaitFor(AFd, AWaitMs, false);
}

bool WaitWritable(int AFd, int AWaitMs) {
  return WaitFor(AFd, AWaitMs, true);
}

// Winsock takes the length as an int, so ALength must fit in one.
int Receive(int AFd, char* ABuffer, std::size_t ALength) {
  return net::recv(static_cast<SOCKET>(AFd), ABuffer, static_cast<int>(ALength), 0);
}

int Send(int AFd, const char* ABuffer, std::size_t ALength) {
  return net::send(static_cast<SOCKET>(AFd), ABuffer, static_cast<int>(ALength), 0);
}

int Listen(int AFd, int ABacklog) {
  return net::listen(static_cast<SOCKET>(AFd), ABacklog);
}

int Accept(int AFd) {
  const SOCKET accepted = net::accept(static_cast<SOCKET>(AFd), nullptr, nullptr);
  return accepted == INVALID_SOCKET ? -1 : static_cast<int>(accepted);
}

// Ports are stored high byte first: 8080 is the bytes 1F 90, which a little-endian machine would
// read as 36895 without this conversion.
std::uint16_t PortOf(const sockaddr_in& AAddress) {
  return net::ntohs(AAddress.sin_port);
}

int BindTo(int AFd, sockaddr_in& AAddress) {
  return net::bind(static_cast<SOCKET>(AFd), reinterpret_cast<sockaddr*>(&AAddress), sizeof AAddress);
}

// On a non-blocking socket a connect still in progress is also reported as an error,
// WSAEWOULDBLOCK; WaitWritable then tells when it completes.
int ConnectTo(int AFd, sockaddr_in& AAddress) {
  return net::connect(static_cast<SOCKET>(AFd), reinterpret_cast<sockaddr*>(&AAddress), sizeof AAddress);
}

// After a bind to port 0 this is how to learn the port the system picked. The length must hold the
// buffer's size before the call.
void NameOf(int AFd, sockaddr_in& VAddress) {
  socklen_t length = sizeof VAddress;
  net::getsockname(static_cast<SOCKET>(AFd), reinterpret_cast<sockaddr*>(&VAddress), &length);
}
#else
// SOCK_CLOEXEC keeps the socket out of programs the test starts, which could otherwise hold the
// port or connection open.
int OpenStreamSocket(bool ANonBlocking) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (ANonBlocking ? SOCK_NONBLOCK : 0), 0);
  // SO_REUSEADDR lets a server bind a port whose earlier connections are still in TIME_WAIT. When
  // fd is -1 the option call fails as well, and -1 is still returned.
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  return fd;
}

void CloseSocket(int AFd) {
  ::close(AFd);
}

// A hang-up or socket error also makes poll return above 0, so true does not promise data: Receive
// may then give 0 or -1.
bool WaitReadable(int AFd, int AWaitMs) {
  pollfd entry{AFd, POLLIN, 0};
  return ::poll(&entry, 1, AWaitMs) > 0;
}

bool WaitWritable(int AFd, int AWaitMs) {
  pollfd entry{AFd, POLLOUT, 0};
  return ::poll(&entry, 1, AWaitMs) > 0;
}

int Receive(int AFd, char* ABuffer, std::size_t ALength) {
  return static_cast<int>(::recv(AFd, ABuffer, ALength, 0));
}

// Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE and by default end
// the process; with it the call returns -1. Fewer bytes than asked may be sent.
int Send(int AFd, const char* ABuffer, std::size_t ALength) {
  return static_cast<int>(::send(AFd, ABuffer, ALength, MSG_NOSIGNAL));
}

int Listen(int AFd, int ABacklog) {
  return ::listen(AFd, ABacklog);
}

// On Linux an accepted socket does not inherit the listener's flags, so close-on-exec is asked for
// again, and the socket blocks even if the listener does not.
int Accept(int AFd) {
  return ::accept4(AFd, nullptr, nullptr, SOCK_CLOEXEC);
}

std::uint16_t PortOf(const sockaddr_in& AAddress) {
  return ntohs(AAddress.sin_port);
}

int BindTo(int AFd, sockaddr_in& AAddress) {
  return ::bind(AFd, reinterpret_cast<sockaddr*>(&AAddress), sizeof AAddress);
}

// For a non-blocking socket, -1 with errno EINPROGRESS means the connect has started, not that it
// failed.
int ConnectTo(int AFd, sockaddr_in& AAddress) {
  return ::connect(AFd, reinterpret_cast<sockaddr*>(&AAddress), sizeof AAddress);
}

void NameOf(int AFd, sockaddr_in& VAddress) {
  socklen_t length = sizeof VAddress;
  ::getsockname(AFd, reinterpret_cast<sockaddr*>(&VAddress), &length);
}
#endif

}  // namespace TestSockets
