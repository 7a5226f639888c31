// Libraries loaded at run time on POSIX systems; the TLS library is OpenSSL 3 by its version names.
#include "util/IdSharedLibrary.h"

#include <dlfcn.h>

void* OpenSharedLibrary(const std::string& AFileName) {
  // Local: the library's names never stand in for another library's.
  return ::dlopen(AFileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindLibraryFunction(void* ALibrary, const char* AName) {
  return ::dlsym(ALibrary, AName);
}

TIdTlsLibraryFiles PlatformTlsLibraryFiles() {
  return {"libcrypto.so.3", "libssl.so.3"};
}
