// Parses arbitrary text as a URL and composes it back. Parsing must accept anything; composing may
// refuse only with EIdURIException, and never when the parse found both a scheme and a host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "http/IdURI.h"
#include "stack/IdException.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string text(reinterpret_cast<const char*>(AData), ASize);
  TIdURI uri;
  uri.ParseText(text);
  if (uri.LoginName.empty() && !uri.LoginPassword.empty()) std::abort();
  if (uri.FullText.find('\\') != std::string::npos) std::abort();
  const bool composable = !uri.Scheme.empty() && !uri.HostName.empty();
  try {
    const std::string full = uri.ComposeWith({upCredentials, upFragment});
    const std::string plain = uri.ComposeText();
    if (uri.FullText != full) std::abort();
    if (plain.size() > full.size()) std::abort();
  } catch (const EIdURIException&) {
    if (composable) std::abort();
  }
  return 0;
}
