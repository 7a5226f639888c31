// Libraries loaded at run time on Windows; the TLS library is OpenSSL 3 by the file names of its
// 32-bit build.
#include "util/IdSharedLibrary.h"

#include <windows.h>

void* OpenSharedLibrary(const std::string& AFileName) {
  return ::LoadLibraryA(AFileName.c_str());
}

void* FindLibraryFunction(void* ALibrary, const char* AName) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(ALibrary), AName));
}

TIdTlsLibraryFiles PlatformTlsLibraryFiles() {
  return {"libcrypto-3.dll", "libssl-3.dll"};
}
