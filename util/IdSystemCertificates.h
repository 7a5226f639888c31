// The certificate authorities the system trusts, where the TLS library cannot read them itself:
// each platform folder supplies the enumeration (on POSIX systems the library reads the system's
// files, so there is nothing to add).
#pragma once

#include <cstddef>
#include <functional>

// Calls AAdd with the DER bytes of each trusted root certificate of the system's store.
void ForEachSystemRootCertificate(const std::function<void(const unsigned char* ADer, std::size_t ASize)>& AAdd);
