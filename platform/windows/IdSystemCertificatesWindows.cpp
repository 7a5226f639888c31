// The trusted root certificates of Windows, from the current user's "ROOT" system store (which
// shows the machine's roots too). The TLS library does not read this store by itself.
#include "util/IdSystemCertificates.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

void ForEachSystemRootCertificate(const std::function<void(const unsigned char*, std::size_t)>& AAdd) {
  HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) return;
  PCCERT_CONTEXT certificate = nullptr;
  while ((certificate = ::CertEnumCertificatesInStore(store, certificate)) != nullptr) {
    if (certificate->dwCertEncodingType & X509_ASN_ENCODING) {
      AAdd(certificate->pbCertEncoded, certificate->cbCertEncoded);
    }
  }
  ::CertCloseStore(store, 0);
}
