#include "tests/support/IdLoopback.h"

#include <random>
#include <stdexcept>

#include "stack/IdException.h"

TIdLoopbackPair::TIdLoopbackPair() {
  BindLoopback(Listener);
  GlobalStack->CheckSocketResult(GlobalStack->ListenOnSocket(Listener.SocketId(), 4));
  Client.OpenHandle(Id_SOCK_STREAM, 0);
  Client.SetPeerEndpoint("127.0.0.1", Listener.Port);
  GlobalStack->CheckSocketResult(Client.ConnectToPeer(Id_PF_INET));
  // The listener's queue completes the connect before anything accepts, so one thread can do both
  // ends in turn.
  if (!Server.AcceptFrom(Listener.SocketId())) throw std::runtime_error("accept was interrupted");
}

void BindLoopback(TIdSocketHandle& AHandle, std::int32_t APort) {
  AHandle.OpenHandle(Id_SOCK_STREAM, 0);
  AHandle.IP = "127.0.0.1";
  AHandle.Port = APort;
  AHandle.BindLocal();
}

std::int32_t ReserveConsecutivePorts(std::int32_t ACount, std::vector<std::unique_ptr<TIdSocketHandle>>& VHolders) {
  std::random_device seed;
  // Starts at 20000 to 27999; with ACount 3, the hundredth block starts at most at 28296.
  std::int32_t base = 20000 + static_cast<std::int32_t>(seed() % 8000);
  for (int attempt = 0; attempt < 100; ++attempt, base += ACount) {
    // Releases the ports of a block that was only partly bound.
    VHolders.clear();
    try {
      for (std::int32_t port = base; port < base + ACount; ++port) {
        VHolders.push_back(std::make_unique<TIdSocketHandle>());
        BindLoopback(*VHolders.back(), port);
      }
      return base;
    } catch (const EIdCouldNotBindSocket&) {
      // one of them is taken: try the next block
    }
  }
  throw std::runtime_error("no block of free ports found");
}
