/*
 * The constructor binds and listens before it starts the thread, so a client can connect before
 * the accept runs. The thread serves one connection and ends; end_, guarded by lock_, is how the
 * destructor releases a handler that is waiting, before it joins.
 */
#include "tests/support/OneRequestServer.h"

#include <stdexcept>

#include "tests/support/IdLoopback.h"

TOneRequestServer::TOneRequestServer(THandler AHandler) {
  BindLoopback(listener_);
  GlobalStack->CheckSocketResult(GlobalStack->ListenOnSocket(listener_.SocketId(), 1));
  thread_ = std::thread([this, handler = std::move(AHandler)] {
    TIdSocketHandle peer;
    if (!peer.AcceptFrom(listener_.SocketId())) return;
    // One byte at a time, so that whatever follows the blank line stays in the socket for the
    // handler.
    std::string head;
    char byte = 0;
    while (head.find("\r\n\r\n") == std::string::npos && peer.ReceiveBuffer(&byte, 1) == 1) head += byte;
    handler(peer, [this](std::chrono::milliseconds ALimit) {
      std::unique_lock lock(lock_);
      return ended_.wait_for(lock, ALimit, [this] { return end_; });
    });
  });
}

TOneRequestServer::~TOneRequestServer() {
  {
    std::lock_guard lock(lock_);
    end_ = true;
  }
  ended_.notify_all();
  thread_.join();
}

void SendAll(TIdSocketHandle& APeer, std::string_view ABytes) {
  while (!ABytes.empty()) {
    const std::int32_t sent = APeer.SendBuffer(ABytes.data(), static_cast<std::int32_t>(ABytes.size()));
    if (sent <= 0) throw std::runtime_error("the client took no more bytes");
    ABytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}
