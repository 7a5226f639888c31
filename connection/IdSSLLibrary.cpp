#include "connection/IdSSLLibrary.h"

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdSharedLibrary.h"

namespace {

// Resolves every function of one library into AApi; false when the library or a function is missing.
template <class Resolve>
bool ResolveAll(const std::string& AFileName, Resolve&& AResolve) {
  void* library = AFileName.empty() ? nullptr : OpenSharedLibrary(AFileName);
  return library != nullptr && AResolve(library);
}

// Stores the function named ASymbol of ALibrary in VPointer; false when it is missing.
template <class Pointer>
bool Bind(void* ALibrary, const char* ASymbol, Pointer& VPointer) {
  VPointer = reinterpret_cast<Pointer>(FindLibraryFunction(ALibrary, ASymbol));
  return VPointer != nullptr;
}

}  // namespace

TIdTlsLibrary::TIdTlsLibrary(std::string ACryptoFile, std::string ASslFile)
    : cryptoFile_(std::move(ACryptoFile)), sslFile_(std::move(ASslFile)) {}

TIdTlsLibrary& TIdTlsLibrary::Shared() {
  static TIdTlsLibrary shared(PlatformTlsLibraryFiles().Crypto, PlatformTlsLibraryFiles().Ssl);
  return shared;
}

const TIdTlsApi& TIdTlsLibrary::Api() {
  if (!Loaded()) throw EIdOSSLCouldNotLoadSSLLibrary(std::string(IdResourceStrings::RSOSSLCouldNotLoadSSLLibrary));
  return api_;
}

bool TIdTlsLibrary::Loaded() {
  const std::lock_guard guard(lock_);
  if (!tried_) {
    tried_ = true;
    loaded_ = Load();
    if (!loaded_) api_ = {};  // nothing half-loaded is ever called
  }
  return loaded_;
}

bool TIdTlsLibrary::Load() {
#define ID_TLS_BIND(Name, Result, Parameters) ok = Bind(ALibrary, #Name, api_.Name) && ok;
  const bool crypto = ResolveAll(cryptoFile_, [&](void* ALibrary) {
    bool ok = true;
    ID_TLS_CRYPTO_FUNCTIONS(ID_TLS_BIND)
    return ok;
  });
  const bool ssl = crypto && ResolveAll(sslFile_, [&](void* ALibrary) {
                     bool ok = true;
                     ID_TLS_SSL_FUNCTIONS(ID_TLS_BIND)
                     return ok;
                   });
#undef ID_TLS_BIND
  if (!ssl) return false;
  // Error reasons as text: the handshake's failures are reported with them.
  return api_.OPENSSL_init_ssl(IdTls::OPENSSL_INIT_LOAD_SSL_STRINGS | IdTls::OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                               nullptr) == 1;
}
