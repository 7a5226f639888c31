// The few socket calls of the test servers and peers, on each system's own sockets. On Windows they
// go through the program's run-time loader of the socket library, which they start, so that no test
// program imports the library. Sockets are ints, as the system's are on both (32-bit Windows).
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#endif

#include <cstddef>
#include <cstdint>

namespace TestSockets {

// A TCP socket, or -1; ANonBlocking: its connect returns at once and completes in the background.
int OpenStreamSocket(bool ANonBlocking = false);
void CloseSocket(int AFd);
// Whether AFd becomes readable (or writable: a connect completed) within AWaitMs; -1: no limit.
bool WaitReadable(int AFd, int AWaitMs);
bool WaitWritable(int AFd, int AWaitMs);
// Bytes moved, 0 at the peer's close, -1 on failure.
int Receive(int AFd, char* ABuffer, std::size_t ALength);
int Send(int AFd, const char* ABuffer, std::size_t ALength);
int Listen(int AFd, int ABacklog);
// The accepted socket, or -1.
int Accept(int AFd);
int BindTo(int AFd, sockaddr_in& AAddress);
int ConnectTo(int AFd, sockaddr_in& AAddress);
// The address AFd is bound to.
void NameOf(int AFd, sockaddr_in& VAddress);
std::uint16_t PortOf(const sockaddr_in& AAddress);

}  // namespace TestSockets
