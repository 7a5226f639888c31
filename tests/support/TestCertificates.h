// Certificates for TLS tests, made with the openssl command into a temporary folder: a test CA and
// certificates it signs, plus a self-signed one. Keys are P-256, so making them all is quick.
#pragma once

#include <string>

#include "tests/support/ExternalServers.h"

// A certificate file and its key file.
struct TCertificateFiles {
  std::string Cert;
  std::string Key;
};

class TTestCertificates {
 public:
  // Raises std::runtime_error when the openssl command fails.
  TTestCertificates();

  std::string CaFile;              // the CA's certificate: the one to trust
  TCertificateFiles Server;        // for 127.0.0.1 and localhost
  TCertificateFiles Expired;       // for 127.0.0.1 and localhost, valid in January 2020 only
  TCertificateFiles OtherName;     // for other.test only
  TCertificateFiles AddressOnly;   // for 127.0.0.1 only
  TCertificateFiles SelfSigned;    // for 127.0.0.1 and localhost, signed by itself
  TCertificateFiles Client;        // a client certificate
  std::string EncryptedClientKey;  // the client's key under the passphrase "secret"

  const std::string& Folder() const { return dir_.Path(); }

 private:
  // A key and a certificate for ASubjectAltName signed by the CA (AExpired: dated 2020).
  TCertificateFiles Issue(const std::string& AName, const std::string& AExtensions, bool AExpired = false);

  TTempDir dir_;
  int serial_ = 1;
};

// nginx serving ADocumentRoot over TLS on 127.0.0.1 with the certificate AServer (its file holds
// the server's certificate only, as a site that sends no chain would). AExtraServerConfig goes
// inside the server block (ssl_protocols, ssl_verify_client, locations).
class TTlsNginxServer {
 public:
  TTlsNginxServer(const std::string& ADocumentRoot, const TCertificateFiles& AServer,
                  const std::string& AExtraServerConfig = {});
  std::int32_t Port() const { return nginx_.Port(); }
  // "https://AHost:port" and APath.
  std::string Url(const std::string& APath = "/", const std::string& AHost = "127.0.0.1") const;

 private:
  TNginxServer nginx_;
};
