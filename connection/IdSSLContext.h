// The options of a TLS connection and the context the library builds from them: the trusted
// certificates, the client's own certificate and key, the protocol versions, the mode, the peer
// verification and the cipher list. A context is built once and serves every connection made with
// the same options.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "connection/IdSSLLibrary.h"

enum TIdSSLVersion : std::uint8_t { sslvTLSv1_2, sslvTLSv1_3 };
// Which end of the handshake this program plays; only the client end is built.
enum TIdSSLMode : std::uint8_t { sslmUnassigned, sslmClient };

struct TIdSSLOptions {
  // PEM certificates to trust, from a file and/or a folder of hashed certificates, instead of the
  // system's store. Both empty: the system's store, where SSL_CERT_FILE and SSL_CERT_DIR point
  // elsewhere when they are set.
  std::string RootCertFile;
  std::string RootCertFolder;
  std::string CertFile;  // the client's own certificate chain (PEM); empty: none
  std::string KeyFile;   // its private key (PEM, without a passphrase); empty: the CertFile
  TIdSSLVersion MinVersion = sslvTLSv1_2;
  TIdSSLVersion MaxVersion = sslvTLSv1_3;
  TIdSSLMode Mode = sslmClient;
  bool VerifyPeer = true;  // the peer's chain and its name or address are checked
  std::string CipherList;  // for TLS 1.2, in the library's syntax; empty: the library's default
  bool operator==(const TIdSSLOptions&) const = default;
};

// Owns the library's context object, made from a set of options.
class TIdSSLContext {
 public:
  // Loads the library if needed. EIdOSSLCouldNotLoadSSLLibrary, EIdOSSLModeNotSet,
  // EIdOSSLGetMethodError, EIdOSSLCreatingContextError, EIdOSSLLoadingRootCertError,
  // EIdOSSLLoadingCertError, EIdOSSLLoadingKeyError (also for a key with a passphrase: nothing is
  // ever prompted for) or EIdOSSLSettingCipherError.
  TIdSSLContext(TIdTlsLibrary& ALibrary, const TIdSSLOptions& AOptions);
  ~TIdSSLContext();
  TIdSSLContext(const TIdSSLContext&) = delete;
  TIdSSLContext& operator=(const TIdSSLContext&) = delete;

  const TIdTlsApi& Api() const { return api_; }
  const TIdSSLOptions& Options() const { return options_; }
  ssl_ctx_st* Handle() const { return context_; }

 private:
  void Configure();
  // The system's trusted roots that the library does not read by itself (on Windows, its store).
  void AddSystemRoots();

  const TIdTlsApi& api_;
  TIdSSLOptions options_;
  ssl_ctx_st* context_ = nullptr;
};
