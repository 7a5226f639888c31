// The one hint the memory streams give the operating system about a large block they are about to
// fill; each platform folder supplies it (the POSIX one through madvise).
#pragma once

#include <cstddef>

// Asks that the whole 2 MiB pages inside ASize bytes at AAddress be backed by huge pages when they
// are first written, so that filling a block of many megabytes takes one page fault per 2 MiB instead
// of one per 4 KiB. Only a hint: where the system has no such pages, or refuses, nothing changes.
void AdviseLargeBuffer(void* AAddress, std::size_t ASize);
