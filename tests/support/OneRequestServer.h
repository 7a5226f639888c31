// A server on 127.0.0.1 for one connection, made through GlobalStack (the caller keeps a
// TIdComponent alive) and so the same on every system: on its own thread it accepts, reads the
// request head, then runs the test's handler with the connection and a wait for the test's end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "stack/IdSocketHandle.h"

class TOneRequestServer {
 public:
  // Waits up to the limit for the server's destruction: true when it came, false when the wait ran out.
  using TWaitForEnd = std::function<bool(std::chrono::milliseconds ALimit)>;
  using THandler = std::function<void(TIdSocketHandle& APeer, const TWaitForEnd& AWaitForEnd)>;

  explicit TOneRequestServer(THandler AHandler);
  // Ends the handler's wait and waits for the handler to return.
  ~TOneRequestServer();
  TOneRequestServer(const TOneRequestServer&) = delete;
  TOneRequestServer& operator=(const TOneRequestServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(listener_.Port) + "/"; }

 private:
  TIdSocketHandle listener_;
  std::mutex lock_;
  std::condition_variable ended_;
  bool end_ = false;
  std::thread thread_;
};

// Sends every byte of ABytes.
void SendAll(TIdSocketHandle& APeer, std::string_view ABytes);
