// Libraries loaded at run time, which each platform folder supplies: opening one by file name and
// finding a function in it. Opened libraries are never closed.
#pragma once

#include <string>

// The opened library, or none when it cannot be opened.
void* OpenSharedLibrary(const std::string& AFileName);
// The function's address, or none.
void* FindLibraryFunction(void* ALibrary, const char* AName);

// The files of the TLS library on this platform, in the order they are opened (the second needs
// the first).
struct TIdTlsLibraryFiles {
  std::string Crypto;
  std::string Ssl;
};
TIdTlsLibraryFiles PlatformTlsLibraryFiles();
