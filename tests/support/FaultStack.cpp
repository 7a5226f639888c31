/*
 * Wraps the system's socket calls so that one chosen call can be made to fail. TFaultStackScope
 * puts MakeFaultStack in GlobalStackClass, and both sides meet in the process-wide State. Each
 * counted override first asks Fails, which numbers the call; the chosen one returns an error or
 * raises, and the others go on to TIdSystemStack. The chosen code waits in a thread-local variable
 * until QueryLastError or the raising call takes it. Sockets are entered in a set when opened or
 * accepted and removed when closed, which gives LiveSockets its number.
 */
#include "tests/support/FaultStack.h"

#include <atomic>
#include <cassert>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "stack/IdException.h"
#include "tests/support/SystemStack.h"

namespace {

// What the scope and the stack share; the stack is made by the stack class, so this is
// process-wide, and guarded where several threads meet.
struct TFaultState {
  // Atomic, so that calls made at once on several threads still get different numbers and just one
  // of them can match failAt.
  std::atomic<std::int32_t> calls{0};
  std::atomic<std::int32_t> failAt{0};
  std::int32_t code = 0;
  std::thread::id scopeThread;
  mutable std::mutex lock;
  std::string failedCall;  // under lock
  bool failedOffThread = false;
  std::set<TIdStackSocketHandle> liveSockets;  // under lock
};

// Made at the first use and kept for the life of the process, so what a former scope left in it
// stays until the next constructor resets it.
TFaultState& State() {
  static TFaultState state;
  return state;
}

// The code the next QueryLastError of this thread reports; 0: the system's own.
thread_local std::int32_t injectedError = 0;

class TFaultStack : public TIdSystemStack {
 public:
  TIdStackSocketHandle AcceptConnection(TIdStackSocketHandle ASocket, std::string& VIP, std::int32_t& VPort) override {
    if (Fails("AcceptConnection")) return Id_INVALID_SOCKET;
    return Opened(TIdSystemStack::AcceptConnection(ASocket, VIP, VPort));
  }
  std::int32_t BindSocket(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                          std::int32_t APort) override {
    if (Fails("BindSocket")) return Id_SOCKET_ERROR;
    return TIdSystemStack::BindSocket(ASocket, AFamily, AIP, APort);
  }
  std::int32_t CloseSocketHandle(TIdStackSocketHandle ASocket) override {
    // The failure is only noted here: returning at once, as the other overrides do, would leave
    // the descriptor open.
    const bool fails = Fails("CloseSocketHandle");
    // Removed before the real close: once the descriptor is released, another thread may be given
    // the same number, and a later erase would remove that new socket from the set.
    Closed(ASocket);
    const std::int32_t result = TIdSystemStack::CloseSocketHandle(ASocket);  // released even so
    return fails ? Id_SOCKET_ERROR : result;
  }
  std::int32_t ConnectSocket(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                             std::int32_t APort) override {
    if (Fails("ConnectSocket")) return Id_SOCKET_ERROR;
    return TIdSystemStack::ConnectSocket(ASocket, AFamily, AIP, APort);
  }
  std::unique_ptr<TIdConnectCancel> MakeConnectCancel() override {
    // There is no error result to return, so the code goes straight to RaiseForError. The exchange
    // clears it, so that a later QueryLastError does not report it a second time.
    if (Fails("MakeConnectCancel")) RaiseForError(std::exchange(injectedError, 0));
    return TIdSystemStack::MakeConnectCancel();
  }
  std::int32_t ConnectSocketCancellable(TIdStackSocketHandle ASocket, std::int32_t AFamily, std::string_view AIP,
                                        std::int32_t APort, TIdConnectCancel& ACancel) override {
    if (Fails("ConnectSocketCancellable")) return Id_SOCKET_ERROR;
    return TIdSystemStack::ConnectSocketCancellable(ASocket, AFamily, AIP, APort, ACancel);
  }
  std::string HostToAddress(std::string_view AHostName) override {
    if (Fails("HostToAddress")) RaiseForError(std::exchange(injectedError, 0));
    return TIdSystemStack::HostToAddress(AHostName);
  }
  std::int32_t ListenOnSocket(TIdStackSocketHandle ASocket, std::int32_t ABacklog) override {
    if (Fails("ListenOnSocket")) return Id_SOCKET_ERROR;
    return TIdSystemStack::ListenOnSocket(ASocket, ABacklog);
  }
  std::int32_t ReceiveData(TIdStackSocketHandle ASocket, void* ABuffer, std::int32_t ALength,
                           std::int32_t AFlags) override {
    if (Fails("ReceiveData")) return Id_SOCKET_ERROR;
    return TIdSystemStack::ReceiveData(ASocket, ABuffer, ALength, AFlags);
  }
  std::int32_t WaitForSockets(TIdSocketList* AReadList, TIdSocketList* AWriteList, TIdSocketList* AErrorList,
                              std::int32_t ATimeOut) override {
    if (Fails("WaitForSockets")) return Id_SOCKET_ERROR;
    return TIdSystemStack::WaitForSockets(AReadList, AWriteList, AErrorList, ATimeOut);
  }
  std::int32_t SendData(TIdStackSocketHandle ASocket, const void* ABuffer, std::int32_t ALength,
                        std::int32_t AFlags) override {
    if (Fails("SendData")) return Id_SOCKET_ERROR;
    return TIdSystemStack::SendData(ASocket, ABuffer, ALength, AFlags);
  }
  std::int32_t SetSocketOption(TIdStackSocketHandle ASocket, std::int32_t ALevel, std::int32_t AOptName,
                               const void* AOptVal, std::int32_t AOptLen) override {
    if (Fails("SetSocketOption")) return Id_SOCKET_ERROR;
    return TIdSystemStack::SetSocketOption(ASocket, ALevel, AOptName, AOptVal, AOptLen);
  }
  std::int32_t GetSocketOption(TIdStackSocketHandle ASocket, std::int32_t ALevel, std::int32_t AOptName, void* AOptVal,
                               std::int32_t& VOptLen) override {
    if (Fails("GetSocketOption")) return Id_SOCKET_ERROR;
    return TIdSystemStack::GetSocketOption(ASocket, ALevel, AOptName, AOptVal, VOptLen);
  }
  TIdStackSocketHandle OpenSocket(std::int32_t AFamily, std::int32_t ASocketType, std::int32_t AProtocol) override {
    if (Fails("OpenSocket")) return Id_INVALID_SOCKET;
    return Opened(TIdSystemStack::OpenSocket(AFamily, ASocketType, AProtocol));
  }
  std::int32_t ShutdownSocket(TIdStackSocketHandle ASocket, std::int32_t AHow) override {
    if (Fails("ShutdownSocket")) return Id_SOCKET_ERROR;
    return TIdSystemStack::ShutdownSocket(ASocket, AHow);
  }
  // Not counted itself. An injected code is handed out once; the next query on this thread gets
  // the system's own error.
  std::int32_t QueryLastError() override {
    if (injectedError != 0) return std::exchange(injectedError, 0);
    return TIdSystemStack::QueryLastError();
  }
  void PeerAddressOf(TIdStackSocketHandle ASocket, std::int32_t& VFamily, std::string& VIP,
                     std::int32_t& VPort) override {
    if (Fails("PeerAddressOf")) RaiseForError(std::exchange(injectedError, 0));
    TIdSystemStack::PeerAddressOf(ASocket, VFamily, VIP, VPort);
  }
  void LocalAddressOf(TIdStackSocketHandle ASocket, std::int32_t& VFamily, std::string& VIP,
                      std::int32_t& VPort) override {
    if (Fails("LocalAddressOf")) RaiseForError(std::exchange(injectedError, 0));
    TIdSystemStack::LocalAddressOf(ASocket, VFamily, VIP, VPort);
  }

 private:
  // Counts a call; true when it is the one to fail, with its code then waiting for QueryLastError.
  static bool Fails(const char* AName) {
    injectedError = 0;  // a code left by a failure whose result nobody read is not this call's
    // fetch_add returns the count before this call. With failAt 3, the third call gets 2 + 1 = 3
    // and fails, while the fourth gets 4 and goes through, so a failure is not repeated until
    // FailCall starts the count again. A failAt of 0 matches nothing, as the numbers start at 1.
    if (State().calls.fetch_add(1) + 1 != State().failAt.load()) return false;
    injectedError = State().code;
    const std::lock_guard<std::mutex> guard(State().lock);
    State().failedCall = AName;
    State().failedOffThread = std::this_thread::get_id() != State().scopeThread;
    return true;
  }
  // Passes the handle through, so that it can wrap the call that made it; a failed open or accept
  // is not entered.
  static TIdStackSocketHandle Opened(TIdStackSocketHandle ASocket) {
    if (ASocket != Id_INVALID_SOCKET) {
      const std::lock_guard<std::mutex> guard(State().lock);
      State().liveSockets.insert(ASocket);
    }
    return ASocket;
  }
  static void Closed(TIdStackSocketHandle ASocket) {
    const std::lock_guard<std::mutex> guard(State().lock);
    State().liveSockets.erase(ASocket);
  }
};

std::unique_ptr<TIdStack> MakeFaultStack() {
  return std::make_unique<TFaultStack>();
}

}  // namespace

// Only the class is swapped here; a stack that already existed would go on without any faults,
// hence the assertion.
TFaultStackScope::TFaultStackScope() : previous_(GlobalStackClass) {
  assert(GlobalStack == nullptr && "made before the first component");
  GlobalStackClass = &MakeFaultStack;
  State().scopeThread = std::this_thread::get_id();
  // FailCall takes the lock itself and std::mutex cannot be locked twice by one thread, so the
  // guard below comes after it.
  FailCall(0, 0);
  const std::lock_guard<std::mutex> guard(State().lock);
  State().liveSockets.clear();
}

TFaultStackScope::~TFaultStackScope() {
  GlobalStackClass = previous_;
}

// liveSockets is left alone, so sockets leaked in one step of a sweep still count in the next.
void TFaultStackScope::FailCall(std::int32_t ACall, std::int32_t ACode) {
  const std::lock_guard<std::mutex> guard(State().lock);
  State().code = ACode;
  State().failedCall.clear();
  State().failedOffThread = false;
  State().calls = 0;
  // Stored after code, so that a thread which matches the new number also sees the new code, which
  // Fails reads without the lock.
  State().failAt = ACall;
}

std::int32_t TFaultStackScope::Calls() const {
  return State().calls.load();
}

std::string TFaultStackScope::FailedCall() const {
  const std::lock_guard<std::mutex> guard(State().lock);
  return State().failedCall;
}

bool TFaultStackScope::FailedOffThread() const {
  const std::lock_guard<std::mutex> guard(State().lock);
  return State().failedOffThread;
}

std::int32_t TFaultStackScope::LiveSockets() const {
  const std::lock_guard<std::mutex> guard(State().lock);
  return static_cast<std::int32_t>(State().liveSockets.size());
}
