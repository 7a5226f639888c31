// What the test process holds: open descriptors, threads and resident memory, for tests that show
// an operation gives back everything it took.
#pragma once

#include <cstdint>

int OpenDescriptorCount();
int ThreadCount();
// The threads of the process once a first thread has come and gone: a sanitizer's run time starts
// one of its own then, which belongs to no test.
int SettledThreadCount();
std::int64_t ResidentBytes();
