// What the command line needs to know about its console from the operating system.
#pragma once

#include <cstdio>

// True when AFile is a terminal (a person watches it), false for files and pipes.
bool IsTerminal(std::FILE* AFile);

// 0 when AFile's descriptor is open, otherwise the system's error code (errno) for it: a program
// started with a closed standard output must not let its first socket take that descriptor.
int DescriptorError(std::FILE* AFile);
// Makes AFile write its bytes as they are: on Windows a "\n" would otherwise become "\r\n".
// Nothing to do on POSIX systems.
void UseBinaryOutput(std::FILE* AFile);
