// What the test process holds: open descriptors, threads and resident memory, for tests that show
// an operation gives back everything it took.
#pragma once

#include <cstdint>

int OpenDescriptorCount();
int ThreadCount();
// The threads of the process once a first thread has come and gone: a sanitizer's run time starts
// one of its own then, which belongs to no test.
int SettledThreadCount();
// The thread count once it has come down to AExpected, or after two seconds: a joined thread can
// still be listed for a moment while the system reaps it, longer on a loaded machine.
int ThreadCountDownTo(int AExpected);
std::int64_t ResidentBytes();
