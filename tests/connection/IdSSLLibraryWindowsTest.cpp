// The TLS library on Windows: looked for by full path in the program's own folder only, and,
// where it is not there (as beside this test program), https fails before anything connects.
#include "connection/IdSSLLibrary.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "connection/IdSSLIOHandlerSocket.h"
#include "connection/IdTCPClient.h"
#include "stack/IdException.h"
#include "util/IdSharedLibrary.h"

TEST(IdSSLLibraryWindows, TheDllsAreTakenFromTheProgramsFolderByFullPath) {
  char program[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, program, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::string folder(program, length);
  folder.resize(folder.find_last_of("\\/") + 1);
  const TIdTlsLibraryFiles files = PlatformTlsLibraryFiles();
  EXPECT_EQ(files.Crypto, folder + "libcrypto-3.dll");
  EXPECT_EQ(files.Ssl, folder + "libssl-3.dll");
}

TEST(IdSSLLibraryWindows, WithoutTheDllsTlsFailsBeforeConnecting) {
  TIdSSLIOHandlerSocket tls;
  tls.TlsBypass = false;
  TIdTCPClient client;
  client.SetIOHandler(&tls);
  client.AssignHost("127.0.0.1");
  client.AssignPort(1);  // nothing listens: a connect would fail otherwise
  try {
    client.EstablishConnection(1000);
    ADD_FAILURE() << "no error";
  } catch (const EIdOSSLCouldNotLoadSSLLibrary& e) {
    EXPECT_EQ(e.Message, "Could not load SSL library.");
  }
  EXPECT_FALSE(TIdTlsLibrary::Shared().Loaded());
  EXPECT_FALSE(client.IsConnected());
}
