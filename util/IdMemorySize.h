// How much memory the machine has, for the parts that hold bytes a peer decides the size of and must
// fail with a clear error before the system runs out; each platform folder supplies it.
#pragma once

#include <cstdint>

// The bytes of physical memory the system has; 0 when it cannot tell.
std::uint64_t PhysicalMemoryBytes();
