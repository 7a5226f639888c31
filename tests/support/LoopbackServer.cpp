/*
 * Runs a small TCP server for tests, with the peer object its handlers talk through and helpers
 * for picking and probing ports. One thread accepts connections and gives each its own thread,
 * where the handler works on a TTestPeer. The peer's reads share pending_, which holds bytes
 * received but not yet asked for, so reads of different kinds can follow one another. Stop ends
 * the accept thread first and then joins the handler threads, so a handler that does not return
 * holds it up.
 */
#include "tests/support/LoopbackServer.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <utility>

#include "tests/support/TestSockets.h"

namespace {

using namespace TestSockets;

std::size_t ContentLengthOf(std::string_view AHead) {
  // Header names are matched without regard to case; good enough for the tests' own requests.
  std::string lower(AHead);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  // 17 is the length of the text searched for, line break and colon included; strtoul skips the
  // space after it, so "Content-Length: 5" gives 5.
  return static_cast<std::size_t>(std::strtoul(lower.c_str() + at + 17, nullptr, 10));
}

}  // namespace

TTestPeer::~TTestPeer() {
  Close();
}

bool TTestPeer::Fill() {
  char buffer[16384];
  const int n = Receive(fd_, buffer, sizeof buffer);
  if (n <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::string TTestPeer::ReadUntil(std::string_view ATerminator) {
  std::size_t at;
  while ((at = pending_.find(ATerminator)) == std::string::npos) {
    // At the end of the stream the caller gets what is left, without the terminator.
    if (fd_ < 0 || !Fill()) return std::exchange(pending_, {});
  }
  // With "ab\r\ncd" pending and "\r\n" as the terminator, this returns "ab\r\n" and keeps "cd" for
  // the next read.
  std::string result = pending_.substr(0, at + ATerminator.size());
  pending_.erase(0, at + ATerminator.size());
  return result;
}

std::string TTestPeer::ReadRequest() {
  std::string head = ReadUntil("\r\n\r\n");
  // A head without the header counts as having no body; an empty result means that the connection
  // ended before another request.
  return head + ReadExactly(ContentLengthOf(head));
}

std::string TTestPeer::ReadExactly(std::size_t ACount) {
  while (pending_.size() < ACount && fd_ >= 0 && Fill()) {
  }
  std::string result = pending_.substr(0, ACount);
  pending_.erase(0, result.size());
  return result;
}

void TTestPeer::Write(std::string_view ABytes) {
  while (!ABytes.empty() && fd_ >= 0) {
    // A send may take only part of the bytes; a failed one drops the rest without a report.
    const int n = Send(fd_, ABytes.data(), ABytes.size());
    if (n <= 0) return;
    ABytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool TTestPeer::WaitForClose(std::chrono::milliseconds ATimeout) {
  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  while (fd_ >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!WaitReadable(fd_, static_cast<int>(left.count()))) return false;
    char byte;
    // The end of the stream and an error both count as closed; a byte that does arrive is kept for
    // the next read.
    const int n = Receive(fd_, &byte, 1);
    if (n <= 0) return true;
    pending_.push_back(byte);
  }
  return true;
}

void TTestPeer::Close() {
  if (fd_ >= 0) CloseSocket(fd_);
  fd_ = -1;
}

TLoopbackServer::TLoopbackServer(THandler AHandler, int ABacklog) : handler_(std::move(AHandler)) {
  listenFd_ = OpenStreamSocket();
  sockaddr_in address = LoopbackAddress(0);
  if (listenFd_ < 0 || BindTo(listenFd_, address) != 0 || Listen(listenFd_, ABacklog) != 0) {
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  }
  NameOf(listenFd_, address);
  port_ = PortOf(address);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TLoopbackServer::~TLoopbackServer() {
  Stop();
}

std::string TLoopbackServer::Url(std::string_view APath) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(APath);
}

void TLoopbackServer::AcceptLoop() {
  for (;;) {
    if (!WaitReadable(listenFd_, -1)) continue;
    const int fd = Accept(listenFd_);
    // Stop wakes the loop with a connection of its own.
    if (stopping_) {
      if (fd >= 0) CloseSocket(fd);
      return;
    }
    if (fd < 0) continue;
    const int index = accepted_++;
    std::lock_guard guard(peersLock_);
    // Handlers of different connections may run at once on the same handler_; index counts
    // accepted connections from 0. The peer closes its socket when the handler returns.
    peerThreads_.emplace_back([this, fd, index] {
      TTestPeer peer(fd);
      handler_(peer, index);
    });
  }
}

void TLoopbackServer::Stop() {
  // A second call returns here, as when the destructor follows an explicit Stop.
  if (!acceptThread_.joinable()) return;
  stopping_ = true;
  const int wake = OpenStreamSocket();
  sockaddr_in address = LoopbackAddress(port_);
  // The accept thread waits without a time limit, so it takes a connection to make it look at
  // stopping_, which is therefore set first.
  ConnectTo(wake, address);
  acceptThread_.join();
  CloseSocket(wake);
  CloseSocket(listenFd_);
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(peersLock_);
    threads.swap(peerThreads_);
  }
  for (std::thread& thread : threads) thread.join();
}

std::int32_t FreeLoopbackPort() {
  // Below the range the system hands out for a bind to port 0 and for the local end of a connection
  // (32768 and up on Linux, 49152 and up on Windows): in the moment between this check and the
  // program's own bind, a server or a client of another test could otherwise take the port, and the
  // program would then find a stranger answering on it.
  static std::mutex lock;
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::int32_t> pick(20000, 32767);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::int32_t port = 0;
    {
      std::lock_guard guard(lock);
      port = pick(random);
    }
    const int fd = OpenStreamSocket();
    sockaddr_in address = LoopbackAddress(port);
    const bool free = BindTo(fd, address) == 0;
    CloseSocket(fd);
    if (free) return port;
  }
  throw std::runtime_error("no free port on 127.0.0.1 in 20000-32767");
}

// Bound but never listening: a connect is refused, and holding the socket keeps others off the
// port.
TRefusingPort::TRefusingPort() : fd_(OpenStreamSocket()) {
  sockaddr_in address = LoopbackAddress(0);
  if (fd_ < 0 || BindTo(fd_, address) != 0) throw std::runtime_error("cannot bind a refusing port on 127.0.0.1");
  NameOf(fd_, address);
  port_ = PortOf(address);
}

TRefusingPort::~TRefusingPort() {
  CloseSocket(fd_);
}

bool WaitForListener(std::int32_t APort, std::chrono::milliseconds ATimeout) {
  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = OpenStreamSocket();
    sockaddr_in address = LoopbackAddress(APort);
    // The probe is a real connection, so the server sees one client that leaves without sending
    // anything.
    const bool up = ConnectTo(fd, address) == 0;
    CloseSocket(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

sockaddr_in LoopbackAddress(std::int32_t APort) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The bytes in network order, written out: the byte-order helpers are calls into the socket
  // library on Windows.
  const std::uint16_t port = static_cast<std::uint16_t>(APort);
  // Port 8080 is 0x1F90, so its bytes are 0x1F and then 0x90.
  std::memcpy(
      &address.sin_port,
      std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port & 0xFF)}.data(),
      2);
  std::memcpy(&address.sin_addr, std::array<std::uint8_t, 4>{127, 0, 0, 1}.data(), 4);
  return address;
}
