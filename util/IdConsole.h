// What the command line needs to know about its console from the operating system.
#pragma once

#include <cstdio>
#include <string>

// True when AFile is a terminal (a person watches it), false for files and pipes.
bool IsTerminal(std::FILE* AFile);

// 0 when AFile's descriptor is open, otherwise the system's error code (errno) for it: a program
// started with a closed standard output must not let its first socket take that descriptor.
int DescriptorError(std::FILE* AFile);
// Opens the null device on AFile's descriptor when the program was started with it closed, so
// that no socket or file the program opens later takes it: messages meant for a closed standard
// error would go into a connection, and a read of a closed standard input would read one.
// Nothing to do on Windows, whose sockets are no C run-time descriptors.
void KeepDescriptorTaken(std::FILE* AFile);
// The text of the error AErrno (errno) of a write that has just failed, as strerror gives it; on
// Windows a write to a pipe whose reader has gone reads "Broken pipe", not "Invalid argument".
std::string WriteErrorText(int AErrno);
// Makes AFile write its bytes as they are: on Windows a "\n" would otherwise become "\r\n".
// Nothing to do on POSIX systems.
void UseBinaryOutput(std::FILE* AFile);
