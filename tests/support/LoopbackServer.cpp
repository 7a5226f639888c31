#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace {

std::size_t ContentLengthOf(std::string_view AHead) {
  // Header names are matched without regard to case; good enough for the tests' own requests.
  std::string lower(AHead);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return static_cast<std::size_t>(std::strtoul(lower.c_str() + at + 17, nullptr, 10));
}

}  // namespace

TTestPeer::~TTestPeer() {
  Close();
}

bool TTestPeer::Fill() {
  char buffer[16384];
  const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::string TTestPeer::ReadUntil(std::string_view ATerminator) {
  std::size_t at;
  while ((at = pending_.find(ATerminator)) == std::string::npos) {
    if (fd_ < 0 || !Fill()) return std::exchange(pending_, {});
  }
  std::string result = pending_.substr(0, at + ATerminator.size());
  pending_.erase(0, at + ATerminator.size());
  return result;
}

std::string TTestPeer::ReadRequest() {
  std::string head = ReadUntil("\r\n\r\n");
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
    const ssize_t n = ::send(fd_, ABytes.data(), ABytes.size(), MSG_NOSIGNAL);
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
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
    char byte;
    const ssize_t n = ::recv(fd_, &byte, 1, 0);
    if (n <= 0) return true;
    pending_.push_back(byte);
  }
  return true;
}

void TTestPeer::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

TLoopbackServer::TLoopbackServer(THandler AHandler, int ABacklog) : handler_(std::move(AHandler)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address = LoopbackAddress(0);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, ABacklog) != 0 || ::pipe(wakeFd_) != 0) {
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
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
    pollfd entries[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) continue;
    if (entries[1].revents != 0) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int index = accepted_++;
    std::lock_guard guard(peersLock_);
    peerThreads_.emplace_back([this, fd, index] {
      TTestPeer peer(fd);
      handler_(peer, index);
    });
  }
}

void TLoopbackServer::Stop() {
  if (!acceptThread_.joinable()) return;
  const char byte = 0;
  [[maybe_unused]] ssize_t ignored = ::write(wakeFd_[1], &byte, 1);
  acceptThread_.join();
  ::close(listenFd_);
  ::close(wakeFd_[0]);
  ::close(wakeFd_[1]);
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(peersLock_);
    threads.swap(peerThreads_);
  }
  for (std::thread& thread : threads) thread.join();
}

std::int32_t FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = LoopbackAddress(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TRefusingPort::TRefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot bind a refusing port on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
}

TRefusingPort::~TRefusingPort() {
  ::close(fd_);
}

bool WaitForListener(std::int32_t APort, std::chrono::milliseconds ATimeout) {
  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(APort);
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

sockaddr_in LoopbackAddress(std::int32_t APort) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(APort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}
