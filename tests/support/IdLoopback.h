// Loopback sockets for tests, made through GlobalStack: the caller keeps a TIdComponent alive.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stack/IdSocketHandle.h"

// A listener on 127.0.0.1 at a port the system chose, a client connected to it and the server
// end that the listener accepted.
struct TIdLoopbackPair {
  TIdLoopbackPair();
  TIdSocketHandle Listener;
  TIdSocketHandle Client;
  TIdSocketHandle Server;
};

// Opens AHandle as a stream socket bound to 127.0.0.1 and APort (0: the system chooses).
void BindLoopback(TIdSocketHandle& AHandle, std::int32_t APort = 0);

// Binds ACount consecutive ports of 127.0.0.1, below the system's ephemeral range so that other
// tests rarely meet them, and returns the lowest; VHolders keep them bound until released.
std::int32_t ReserveConsecutivePorts(std::int32_t ACount, std::vector<std::unique_ptr<TIdSocketHandle>>& VHolders);
