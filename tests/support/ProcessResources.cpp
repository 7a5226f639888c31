#include "tests/support/ProcessResources.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

int CountEntries(const char* AFolder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(AFolder)) ++count;
  return count;
}

}  // namespace

int OpenDescriptorCount() {
  return CountEntries("/proc/self/fd");
}

int ThreadCount() {
  return CountEntries("/proc/self/task");
}

int SettledThreadCount() {
  std::thread([] {}).join();
  return ThreadCount();
}

int ThreadCountDownTo(int AExpected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int count = SettledThreadCount();
  while (count > AExpected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = ThreadCount();
  }
  return count;
}

std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t total = 0;
  std::int64_t resident = 0;
  statm >> total >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}
