// The TLS library on POSIX systems: the shared objects of OpenSSL 3 by their version names.
#include <dlfcn.h>

#include "connection/IdSSLLibrary.h"

TIdTlsLibraryFiles PlatformTlsLibraryFiles() {
  return {"libcrypto.so.3", "libssl.so.3"};
}

void* OpenTlsLibrary(const std::string& AFileName) {
  // Local: the library's names never stand in for another library's.
  return ::dlopen(AFileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindTlsFunction(void* ALibrary, const char* AName) {
  return ::dlsym(ALibrary, AName);
}
