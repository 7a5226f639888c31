// A TCP server on 127.0.0.1 for tests: it listens on a port the system picks and runs a handler
// for each accepted connection on its own thread, so the test thread can drive the client side.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// One accepted connection, seen from the server side.
class TTestPeer {
 public:
  explicit TTestPeer(int AFd) : fd_(AFd) {}
  ~TTestPeer();
  TTestPeer(const TTestPeer&) = delete;
  TTestPeer& operator=(const TTestPeer&) = delete;

  // Reads until ATerminator has arrived (returned with it) or the client closes (what came).
  std::string ReadUntil(std::string_view ATerminator);
  // Reads a request head up to and including the blank line, plus a body of its Content-Length.
  std::string ReadRequest();
  // Reads exactly ACount bytes, or fewer when the client closes.
  std::string ReadExactly(std::size_t ACount);
  void Write(std::string_view ABytes);
  // Waits up to ATimeout for the client to close; true when it did.
  bool WaitForClose(std::chrono::milliseconds ATimeout);
  void Close();
  int Fd() const { return fd_; }

 private:
  bool Fill();
  int fd_;
  std::string pending_;
};

class TLoopbackServer {
 public:
  using THandler = std::function<void(TTestPeer& APeer, int AConnectionIndex)>;
  explicit TLoopbackServer(THandler AHandler, int ABacklog = 16);
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  std::int32_t Port() const { return port_; }
  std::string Url(std::string_view APath = "/") const;
  int Accepted() const { return accepted_.load(); }
  // Stops accepting, closes the listener and waits for every handler to finish.
  void Stop();

 private:
  void AcceptLoop();
  THandler handler_;
  int listenFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::int32_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::thread acceptThread_;
  std::mutex peersLock_;
  std::vector<std::thread> peerThreads_;
};

// The IPv4 socket address 127.0.0.1:APort.
sockaddr_in LoopbackAddress(std::int32_t APort);
// A TCP port on 127.0.0.1, free at the moment of asking and below the ports the system hands out
// itself, for servers that must be told a port.
std::int32_t FreeLoopbackPort();
// A port on 127.0.0.1 that refuses every connection while this object lives: its socket is bound but
// never listens, so no other test can take the port in the meantime (a port that is merely free at
// the moment of asking can be).
class TRefusingPort {
 public:
  TRefusingPort();
  ~TRefusingPort();
  TRefusingPort(const TRefusingPort&) = delete;
  TRefusingPort& operator=(const TRefusingPort&) = delete;
  std::int32_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::int32_t port_ = 0;
};
// Waits until something accepts connections on 127.0.0.1:APort; false after ATimeout.
bool WaitForListener(std::int32_t APort, std::chrono::milliseconds ATimeout);
