// One TLS session over a socket of the stack, and the records it reports: the peer's certificate
// and the cipher in use.
//
// The session's bytes go through a BIO of our own, never the library's socket BIO: each of its
// reads and writes is one call of GlobalStack, so the stack in use (the system's, or a test's that
// fails its n-th call) carries the TLS bytes too. A BIO read receives only once the caller has
// seen the socket readable (MarkReadable); otherwise it asks the library to retry, so no library
// call ever waits: the waiting, with the window's messages processed, is the caller's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "connection/IdSSLContext.h"
#include "stack/IdStack.h"

// The peer's certificate.
class TIdX509 {
 public:
  TIdX509(const TIdTlsApi& AApi, x509_st* ACertificate) : api_(AApi), certificate_(ACertificate) {}
  ~TIdX509() { api_.X509_free(certificate_); }
  TIdX509(const TIdX509&) = delete;
  TIdX509& operator=(const TIdX509&) = delete;
  // The names in the library's one-line form, "/CN=example.com".
  std::string Subject() const;
  std::string Issuer() const;

 private:
  const TIdTlsApi& api_;
  x509_st* certificate_;
};

// The cipher a session agreed on, with its protocol version.
struct TIdSSLCipher {
  std::string Name;     // "TLS_AES_256_GCM_SHA384"
  std::string Version;  // "TLSv1.3"
  std::int32_t Bits = 0;
};

// What one library call came to.
enum TIdTlsStep : std::uint8_t {
  tsDone,        // it did what was asked
  tsWantRead,    // it needs bytes that have not arrived: wait for the socket, then call again
  tsClosed,      // the peer ended the session with close_notify
  tsCut,         // the connection ended without close_notify
  tsStackError,  // a stack call failed (StackError)
  tsFailed       // the TLS protocol failed (FailureReason)
};

class TIdSSLSocket {
 public:
  // EIdOSSLDataBindingError when the library cannot make the session or its BIO.
  TIdSSLSocket(const TIdSSLContext& AContext, TIdStackSocketHandle ASocket);
  ~TIdSSLSocket();
  TIdSSLSocket(const TIdSSLSocket&) = delete;
  TIdSSLSocket& operator=(const TIdSSLSocket&) = delete;

  // The name or dotted address the peer's certificate must be for; a name is also sent as SNI.
  // Without AVerify only the SNI is set.
  void SetPeerName(const std::string& AName, bool AVerify);

  TIdTlsStep Handshake();
  // VCount: the bytes read or written when the step is tsDone.
  TIdTlsStep Read(void* ABuffer, std::int32_t ACount, std::int32_t& VCount);
  // Processes arrived records until application data is ready (tsDone) or more bytes are needed.
  TIdTlsStep Peek();
  TIdTlsStep Write(const void* ABuffer, std::int32_t ACount, std::int32_t& VCount);
  // Sends close_notify when the session is still sound; failures are ignored.
  void Shutdown();

  // The socket is readable: the BIO's next read may receive once.
  void MarkReadable() { readable_ = true; }
  // Decrypted bytes wait to be read.
  bool Pending() const;
  // After tsStackError: the stack's error code.
  std::int32_t StackError() const { return stackError_; }
  // After tsFailed: the verification's error text when verification failed, else the reason of
  // the first error the library queued.
  const std::string& FailureReason() const { return failureReason_; }

  TIdSSLCipher Cipher() const;
  // None when the peer sent no certificate.
  std::unique_ptr<TIdX509> PeerCertificate() const;
  // The library's text for the state of the handshake.
  std::string StateText() const;

 private:
  static int BioWrite(bio_st* ABio, const char* ABuffer, int ACount);
  static int BioRead(bio_st* ABio, char* ABuffer, int ACount);
  static long BioControl(bio_st* ABio, int ACommand, long ANumber, void* APointer);
  static bio_method_st* StackBioMethod(const TIdTlsApi& AApi);

  // Runs one library call and says what it came to; a final outcome is kept and given again.
  template <class Call>
  TIdTlsStep Step(Call&& ACall, bool AHandshake, std::int32_t& VCount);
  // AHandshake: a failed verification is what the handshake failed of.
  TIdTlsStep Classify(int AResult, bool AHandshake);

  const TIdTlsApi& api_;
  TIdStackSocketHandle socket_;
  ssl_st* ssl_ = nullptr;
  bio_st* bio_ = nullptr;  // owned by ssl_ once attached
  bool readable_ = false;
  bool verify_ = false;
  bool endOfStream_ = false;   // a receive found the peer's end of the connection
  TIdTlsStep final_ = tsDone;  // tsDone while the session goes on
  std::int32_t stackError_ = 0;
  std::string failureReason_;
};
