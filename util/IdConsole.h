// What the command line needs to know about its console from the operating system.
#pragma once

#include <cstdio>

// True when AFile is a terminal (a person watches it), false for files and pipes.
bool IsTerminal(std::FILE* AFile);
