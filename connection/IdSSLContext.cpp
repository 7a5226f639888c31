/*
 * Builds a library context from a set of options, all within the constructor: the mode is checked,
 * the context is made, and Configure applies the versions, verification, certificates and ciphers.
 * A failed check throws through Require, so no object comes into being with a setting that was
 * refused. The library's error queue is emptied before and after, so that old entries are not
 * taken for the failure of another call.
 */
#include "connection/IdSSLContext.h"

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdSystemCertificates.h"

namespace IRS = IdResourceStrings;

namespace {

long WireVersion(TIdSSLVersion AVersion) {
  // Any value but sslvTLSv1_3 gives TLS 1.2.
  return AVersion == sslvTLSv1_3 ? IdTls::TLS1_3_VERSION : IdTls::TLS1_2_VERSION;
}

// Stands in for the library's passphrase prompt, which would read the terminal: a key that needs
// a passphrase fails to load instead.
int RefusePassphrase(char*, int, int, void*) {
  return -1;
}

template <class Error>
void Require(bool AOk, std::string_view AText) {
  if (!AOk) throw Error(std::string(AText));
}

}  // namespace

TIdSSLContext::TIdSSLContext(TIdTlsLibrary& ALibrary, const TIdSSLOptions& AOptions)
    : api_(ALibrary.Api()), options_(AOptions) {
  Require<EIdOSSLModeNotSet>(options_.Mode != sslmUnassigned, IRS::RSOSSLModeNotSet);
  const ssl_method_st* method = api_.TLS_client_method();
  Require<EIdOSSLGetMethodError>(method != nullptr, IRS::RSOSSLGetMethodError);
  api_.ERR_clear_error();
  context_ = api_.SSL_CTX_new(method);
  Require<EIdOSSLCreatingContextError>(context_ != nullptr, IRS::RSOSSLCreatingContextError);
  try {
    Configure();
  } catch (...) {
    // The destructor does not run when the constructor throws, so the context has to be freed
    // here.
    api_.SSL_CTX_free(context_);
    api_.ERR_clear_error();
    throw;
  }
  api_.ERR_clear_error();
}

TIdSSLContext::~TIdSSLContext() {
  api_.SSL_CTX_free(context_);
}

void TIdSSLContext::AddSystemRoots() {
  x509_store_st* store = api_.SSL_CTX_get_cert_store(context_);
  ForEachSystemRootCertificate([&](const unsigned char* ADer, std::size_t ASize) {
    // d2i_X509 moves the pointer it is given past the bytes it parsed, so it gets one of its own.
    const unsigned char* der = ADer;
    x509_st* certificate = api_.d2i_X509(nullptr, &der, static_cast<long>(ASize));
    if (certificate == nullptr) return;            // one the library cannot read is no root it could trust
    api_.X509_STORE_add_cert(store, certificate);  // the store takes its own reference
    api_.X509_free(certificate);
  });
  // A skipped certificate is no failure, but the attempt to read it can leave errors queued.
  api_.ERR_clear_error();
}

void TIdSSLContext::Configure() {
  const TIdSSLOptions& o = options_;
  api_.SSL_CTX_set_default_passwd_cb(context_, RefusePassphrase);
  const bool versions =
      api_.SSL_CTX_ctrl(context_, IdTls::SSL_CTRL_SET_MIN_PROTO_VERSION, WireVersion(o.MinVersion), nullptr) == 1 &&
      api_.SSL_CTX_ctrl(context_, IdTls::SSL_CTRL_SET_MAX_PROTO_VERSION, WireVersion(o.MaxVersion), nullptr) == 1;
  // The comparison relies on the order of the enum: a minimum of TLS 1.3 with a maximum of TLS 1.2
  // gives 1 <= 0 and is refused.
  Require<EIdOSSLGetMethodError>(versions && o.MinVersion <= o.MaxVersion, IRS::RSOSSLGetMethodError);
  // Partial writes match a send call's contract; the buffer of a retried write may move; a record
  // without application data (a session ticket) is read past inside one call where the bytes are
  // there. Read-ahead lets one receive take several records.
  api_.SSL_CTX_ctrl(
      context_, IdTls::SSL_CTRL_MODE,
      IdTls::SSL_MODE_ENABLE_PARTIAL_WRITE | IdTls::SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | IdTls::SSL_MODE_AUTO_RETRY,
      nullptr);
  api_.SSL_CTX_ctrl(context_, IdTls::SSL_CTRL_SET_READ_AHEAD, 1, nullptr);
  // 65536 bytes: a record carries at most 16384 bytes of plaintext, so three full ones fit with
  // their overhead.
  api_.SSL_CTX_set_default_read_buffer_len(context_, 64 * 1024);

  api_.SSL_CTX_set_verify(context_, o.VerifyPeer ? IdTls::SSL_VERIFY_PEER : IdTls::SSL_VERIFY_NONE, nullptr);
  if (o.VerifyPeer) {
    if (o.RootCertFile.empty() && o.RootCertFolder.empty()) {
      // This call and AddSystemRoots fill the same store, so a chain may end at a root from
      // either.
      Require<EIdOSSLLoadingRootCertError>(api_.SSL_CTX_set_default_verify_paths(context_) == 1,
                                           IRS::RSOSSLLoadingRootCertError);
      AddSystemRoots();
    } else {
      // Null tells the library that a source is not given; an empty string would be taken for a
      // path.
      const char* file = o.RootCertFile.empty() ? nullptr : o.RootCertFile.c_str();
      const char* folder = o.RootCertFolder.empty() ? nullptr : o.RootCertFolder.c_str();
      Require<EIdOSSLLoadingRootCertError>(api_.SSL_CTX_load_verify_locations(context_, file, folder) == 1,
                                           IRS::RSOSSLLoadingRootCertError);
    }
  }
  if (!o.CertFile.empty()) {
    Require<EIdOSSLLoadingCertError>(api_.SSL_CTX_use_certificate_chain_file(context_, o.CertFile.c_str()) == 1,
                                     IRS::RSOSSLLoadingCertError);
    const std::string& key = o.KeyFile.empty() ? o.CertFile : o.KeyFile;
    // Loading shows only that the key can be read; the check then compares it with the
    // certificate, which therefore has to be loaded first.
    Require<EIdOSSLLoadingKeyError>(
        api_.SSL_CTX_use_PrivateKey_file(context_, key.c_str(), IdTls::SSL_FILETYPE_PEM) == 1 &&
            api_.SSL_CTX_check_private_key(context_) == 1,
        IRS::RSOSSLLoadingKeyError);
  } else {
    // A key without a certificate is refused, not silently ignored.
    Require<EIdOSSLLoadingCertError>(o.KeyFile.empty(), IRS::RSOSSLLoadingCertError);
  }
  if (!o.CipherList.empty()) {
    Require<EIdOSSLSettingCipherError>(api_.SSL_CTX_set_cipher_list(context_, o.CipherList.c_str()) == 1,
                                       IRS::RSOSSLSettingCipherError);
  }
}
