/*
 * Asks the system for the process's own figures: through handle, snapshot and memory queries on
 * Windows, and from /proc/self elsewhere. The two functions at the end are shared by both branches
 * and rest on ThreadCount.
 */
#include "tests/support/ProcessResources.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#include <tlhelp32.h>
#else
#include <unistd.h>

#include <filesystem>
#include <fstream>
#endif

#ifdef _WIN32

// The process's kernel handles: sockets, events, threads and files among them.
int OpenDescriptorCount() {
  DWORD count = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &count);
  return static_cast<int>(count);
}

int ThreadCount() {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD process = ::GetCurrentProcessId();
  int count = 0;
  THREADENTRY32 entry{};
  // Thread32First fails unless the structure's size is filled in first.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
    // The snapshot lists the threads of every process, so the owner has to be compared.
    if (entry.th32OwnerProcessID == process) ++count;
  }
  ::CloseHandle(snapshot);
  return count;
}

std::int64_t ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  return static_cast<std::int64_t>(counters.WorkingSetSize);
}

#else

namespace {

int CountEntries(const char* AFolder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(AFolder)) ++count;
  return count;
}

}  // namespace

// The listing itself holds a descriptor on the folder, which is counted too; compare two results
// rather than reading one as exact.
int OpenDescriptorCount() {
  return CountEntries("/proc/self/fd");
}

int ThreadCount() {
  return CountEntries("/proc/self/task");
}

std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t total = 0;
  std::int64_t resident = 0;
  // Both fields are in pages: 500 resident pages of 4096 bytes give 2048000.
  statm >> total >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

#endif

int SettledThreadCount() {
  std::thread([] {}).join();
  return ThreadCount();
}

int ThreadCountDownTo(int AExpected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int count = SettledThreadCount();
  // A count already at or below AExpected returns at once; one still above it at the deadline is
  // returned as it is, for the test to report.
  while (count > AExpected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = ThreadCount();
  }
  return count;
}
