// The TLS library reads the system's trusted certificates from its own files (or from SSL_CERT_FILE
// and SSL_CERT_DIR): nothing to add.
#include "util/IdSystemCertificates.h"

void ForEachSystemRootCertificate(const std::function<void(const unsigned char*, std::size_t)>&) {}
