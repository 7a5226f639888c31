// The one thread besides the GUI thread: it runs one connect of a socket handle, so that the
// calling thread can wait in short slices, keep the window responsive and give up after a time-out.
//
// Giving up must not close the socket under the connect: a closed descriptor number can be handed
// to another socket at once, and the connect would then go on with that one. So the connect is one
// that can be cancelled: Stop ends it promptly, and the socket is closed only after the thread has
// ended. Destroying the object stops the connect and waits for the thread, on every path.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "stack/IdStack.h"

class TIdSocketHandle;

class TIdConnectThread {
 public:
  // Made on the calling thread and not yet running.
  explicit TIdConnectThread(TIdSocketHandle& ATargetSocket);
  // Stops the connect and waits for the thread.
  ~TIdConnectThread();
  TIdConnectThread(const TIdConnectThread&) = delete;
  TIdConnectThread& operator=(const TIdConnectThread&) = delete;

  // The socket to connect, to RemoteIP:RemotePort; not owned. Touched by the thread only while it
  // runs, by nobody else meanwhile.
  TIdSocketHandle* const TargetSocket;

  void Start();
  // Ends a connect still in progress (it then fails); the thread ends soon after.
  void Stop();
  // Waits until the thread has ended.
  void WaitFor();
  // Waits at most AMilliseconds for the connect attempt to end; returns at once when it does.
  // True when it has ended.
  bool WaitForAttempt(std::int32_t AMilliseconds);
  // The connect attempt has ended, either way.
  bool AttemptFinished() const { return finished_.load(std::memory_order_acquire); }
  // Whether the attempt failed, and the message of its failure; read only after AttemptFinished.
  bool Failed() const;
  const std::string& FailureText() const;

 private:
  void Execute();
  void MarkFinished();

  std::unique_ptr<TIdConnectCancel> cancel_;
  bool failed_ = false;
  std::string failureText_;  // written by the thread before finished_ is set
  std::atomic<bool> finished_{false};
  std::mutex finishedLock_;  // pairs with finishedSignal_ so that no wake-up is lost
  std::condition_variable finishedSignal_;
  std::jthread thread_;  // last: stopped and joined before the members it uses go
};
