// What the test process holds: open descriptors, threads and resident memory, for tests that show
// an operation gives back everything it took.
#pragma once

#include <cstdint>

int OpenDescriptorCount();
int ThreadCount();
std::int64_t ResidentBytes();
