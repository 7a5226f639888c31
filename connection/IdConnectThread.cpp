#include "connection/IdConnectThread.h"

#include <cassert>
#include <chrono>

#include "stack/IdSocketHandle.h"

TIdConnectThread::TIdConnectThread(TIdSocketHandle& ATargetSocket)
    : TargetSocket(&ATargetSocket), cancel_(GlobalStack->MakeConnectCancel()) {}

void TIdConnectThread::Start() {
  assert(!thread_.joinable() && "one connect per thread object");
  thread_ = std::jthread([this] { Execute(); });
}

TIdConnectThread::~TIdConnectThread() {
  Stop();  // then the thread is joined as the last member goes
}

// The cancel is asked for here, not from a stop callback of the thread: handing a running callback
// over between threads can lose its wake-up in the C++ run-time of the Windows cross compiler (GCC
// 12 on a system without futexes), and the thread then never ends. The cancel lasts, so a stop asked
// for before the connect begins ends it just the same.
void TIdConnectThread::Stop() {
  cancel_->Cancel();
  thread_.request_stop();
}

void TIdConnectThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

bool TIdConnectThread::WaitForAttempt(std::int32_t AMilliseconds) {
  std::unique_lock<std::mutex> lock(finishedLock_);
  return finishedSignal_.wait_for(lock, std::chrono::milliseconds(AMilliseconds > 0 ? AMilliseconds : 0),
                                  [this] { return AttemptFinished(); });
}

bool TIdConnectThread::Failed() const {
  assert(AttemptFinished());
  return failed_;
}

const std::string& TIdConnectThread::FailureText() const {
  assert(AttemptFinished());
  return failureText_;
}

void TIdConnectThread::Execute() {
  try {
    GlobalStack->CheckSocketResult(TargetSocket->ConnectToPeer(Id_PF_INET, cancel_.get()));
  } catch (const std::exception& AFailure) {
    failed_ = true;
    failureText_ = AFailure.what();
  }
  MarkFinished();
}

void TIdConnectThread::MarkFinished() {
  {
    // Set under the lock, so that a waiter that has just found it unset is already waiting.
    const std::lock_guard<std::mutex> lock(finishedLock_);
    finished_.store(true, std::memory_order_release);  // publishes failed_ and failureText_
  }
  finishedSignal_.notify_all();
}
