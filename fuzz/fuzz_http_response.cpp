// Plays arbitrary bytes as the server's side of a connection to FetchDocument. The first byte
// picks how the bytes are cut into receives and which client settings apply; the rest is the
// response stream. The in-memory transport closes once the bytes are played, so every read ends.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http/IdHTTP.h"
#include "stack/IdException.h"
#include "tests/support/ScriptedIOHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize == 0) return 0;
  const std::uint8_t flags = AData[0];
  TScriptedIOHandler io(std::string_view(reinterpret_cast<const char*>(AData + 1), ASize - 1));
  io.MaxChunk = 1 + (flags & 0x0F) * 97;
  TIdHTTP http;
  http.SetIOHandler(&io);
  http.HandleRedirects = (flags & 0x10) != 0;
  http.ProtocolVersion = (flags & 0x20) != 0 ? pv1_0 : pv1_1;
  if ((flags & 0x40) != 0) http.HTTPOptions.Add(hoInProcessAuth);
  if ((flags & 0x80) != 0) {
    const TIdOnAuthorization grant = [](TComponent&, TIdAuthentication& AAuth, bool& AHandled) {
      AAuth.SetLoginName("user");
      AAuth.SetLoginPassword("secret");
      AHandled = true;
    };
    http.OnAuthorization = grant;
    http.OnProxyAuthorization = grant;
  }
  try {
    http.FetchDocument("http://fuzz.test/start");
  } catch (const Exception&) {
    // Every failure the client raises on purpose is an Exception; anything else is a finding.
  }
  return 0;
}
