/*
 * Runs the client side of one TLS session, with the library doing the protocol and the stack
 * carrying its bytes. Handshake, Read, Peek and Write each pass one library call to Step, which
 * has Classify name the outcome when the result is not positive. During such a call the library
 * calls back into BioRead and BioWrite, which leave their findings in stackError_ and endOfStream_
 * for Classify. SetPeerName has to come before Handshake to have effect, and MarkReadable before
 * repeating a step that gave tsWantRead.
 */
#include "connection/IdSSLSocket.h"

#include <mutex>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"

namespace {

// The functions the BIO's callbacks use. Every instance of the library resolves the same process
// libraries, so the first one serves all.
const TIdTlsApi* bioApi = nullptr;

// With a buffer passed in, the library allocates nothing, so there is nothing to free; a name
// longer than 511 characters is cut to fit with its terminator.
std::string NameText(const TIdTlsApi& AApi, const x509_name_st* AName) {
  if (AName == nullptr) return {};
  char buffer[512] = {};
  const char* text = AApi.X509_NAME_oneline(AName, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

}  // namespace

std::string TIdX509::Subject() const {
  return NameText(api_, api_.X509_get_subject_name(certificate_));
}

std::string TIdX509::Issuer() const {
  return NameText(api_, api_.X509_get_issuer_name(certificate_));
}

// Makes the callback table once for all sessions. bioApi is set before any BIO can exist, since
// the callbacks reach the library through it. If making the table fails, the result stays null and
// every later constructor throws.
bio_method_st* TIdSSLSocket::StackBioMethod(const TIdTlsApi& AApi) {
  static std::once_flag made;
  static bio_method_st* method = nullptr;
  std::call_once(made, [&] {
    bioApi = &AApi;
    method = AApi.BIO_meth_new(AApi.BIO_get_new_index() | IdTls::BIO_TYPE_SOURCE_SINK, "stack socket");
    if (method == nullptr) return;
    AApi.BIO_meth_set_write(method, BioWrite);
    AApi.BIO_meth_set_read(method, BioRead);
    AApi.BIO_meth_set_ctrl(method, BioControl);
  });
  return method;  // kept for the life of the process, like the library
}

TIdSSLSocket::TIdSSLSocket(const TIdSSLContext& AContext, TIdStackSocketHandle ASocket)
    : api_(AContext.Api()), socket_(ASocket) {
  bio_method_st* method = StackBioMethod(api_);
  ssl_ = api_.SSL_new(AContext.Handle());
  bio_ = method ? api_.BIO_new(method) : nullptr;
  if (ssl_ == nullptr || bio_ == nullptr) {
    // The BIO is not attached yet and the destructor does not run after a throw, so each part is
    // freed here by itself.
    if (bio_ != nullptr) api_.BIO_free(bio_);
    if (ssl_ != nullptr) api_.SSL_free(ssl_);
    api_.ERR_clear_error();
    throw EIdOSSLDataBindingError(std::string(IdResourceStrings::RSOSSLDataBindingError));
  }
  // The callbacks find the session through this pointer, and the library refuses reads and writes
  // on a BIO not marked as initialised.
  api_.BIO_set_data(bio_, this);
  api_.BIO_set_init(bio_, 1);
  api_.SSL_set_bio(ssl_, bio_, bio_);  // the session owns the BIO from here
  api_.SSL_set_connect_state(ssl_);
}

TIdSSLSocket::~TIdSSLSocket() {
  api_.SSL_free(ssl_);
  api_.ERR_clear_error();
}

void TIdSSLSocket::SetPeerName(const std::string& AName, bool AVerify) {
  const bool address = TIdStack::IsIPv4Text(AName);
  // Server names are sent for names only: an address is not a name the peer can choose by.
  if (!address) {
    api_.SSL_ctrl(ssl_, IdTls::SSL_CTRL_SET_TLSEXT_HOSTNAME, IdTls::TLSEXT_NAMETYPE_host_name,
                  const_cast<char*>(AName.c_str()));
  }
  verify_ = AVerify;
  if (!AVerify) return;
  if (address) {
    api_.X509_VERIFY_PARAM_set1_ip_asc(api_.SSL_get0_param(ssl_), AName.c_str());
  } else {
    api_.SSL_set_hostflags(ssl_, IdTls::X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    api_.SSL_set1_host(ssl_, AName.c_str());
  }
}

template <class Call>
TIdTlsStep TIdSSLSocket::Step(Call&& ACall, bool AHandshake, std::int32_t& VCount) {
  VCount = 0;
  if (final_ != tsDone) return final_;
  // SSL_get_error also looks at the thread's error queue, so an entry left by an earlier call
  // could turn a plain wish for more bytes into a failure.
  api_.ERR_clear_error();
  const int result = ACall();
  if (result > 0) {
    VCount = result;
    return tsDone;
  }
  const TIdTlsStep step = Classify(result, AHandshake);
  // Only tsWantRead leaves the session usable; any other outcome is latched, and later steps
  // return it without calling the library.
  if (step != tsWantRead) final_ = step;
  api_.ERR_clear_error();
  return step;
}

// The order matters. A stack error comes first because the library knows only that its BIO failed.
// The verification result precedes the error queue because it names the cause, such as an expired
// certificate, where the queue only says that verification failed.
TIdTlsStep TIdSSLSocket::Classify(int AResult, bool AHandshake) {
  const int error = api_.SSL_get_error(ssl_, AResult);
  if (stackError_ != 0) return tsStackError;
  if (error == IdTls::SSL_ERROR_WANT_READ) return tsWantRead;
  if (error == IdTls::SSL_ERROR_ZERO_RETURN) return tsClosed;
  const long verify = AHandshake && verify_ ? api_.SSL_get_verify_result(ssl_) : IdTls::X509_V_OK;
  if (verify != IdTls::X509_V_OK) {
    failureReason_ = api_.X509_verify_cert_error_string(verify);
    return tsFailed;
  }
  const unsigned long first = api_.ERR_get_error();
  const char* reason = first != 0 ? api_.ERR_reason_error_string(first) : nullptr;
  failureReason_ = reason ? reason : (endOfStream_ ? "unexpected eof while reading" : "unknown error");
  // The peer ended the stream without close_notify (the library reports it as a failure).
  return endOfStream_ ? tsCut : tsFailed;
}

TIdTlsStep TIdSSLSocket::Handshake() {
  std::int32_t ignored = 0;
  return Step([&] { return api_.SSL_do_handshake(ssl_); }, true, ignored);
}

TIdTlsStep TIdSSLSocket::Read(void* ABuffer, std::int32_t ACount, std::int32_t& VCount) {
  return Step([&] { return api_.SSL_read(ssl_, ABuffer, ACount); }, false, VCount);
}

// Looks at one byte without removing it, so the next Read still returns it.
TIdTlsStep TIdSSLSocket::Peek() {
  char byte = 0;
  std::int32_t ignored = 0;
  return Step([&] { return api_.SSL_peek(ssl_, &byte, 1); }, false, ignored);
}

TIdTlsStep TIdSSLSocket::Write(const void* ABuffer, std::int32_t ACount, std::int32_t& VCount) {
  return Step([&] { return api_.SSL_write(ssl_, ABuffer, ACount); }, false, VCount);
}

void TIdSSLSocket::Shutdown() {
  // After a failure, a cut or a stack error the library must not be asked to write again.
  if (final_ != tsDone && final_ != tsClosed) return;
  // One call sends our close_notify and does not wait for the peer's.
  api_.SSL_shutdown(ssl_);
  api_.ERR_clear_error();
  final_ = tsClosed;
}

bool TIdSSLSocket::Pending() const {
  return api_.SSL_pending(ssl_) > 0;
}

TIdSSLCipher TIdSSLSocket::Cipher() const {
  TIdSSLCipher cipher;
  if (const ssl_cipher_st* current = api_.SSL_get_current_cipher(ssl_)) {
    const char* name = api_.SSL_CIPHER_get_name(current);
    cipher.Name = name ? name : "";
    cipher.Bits = api_.SSL_CIPHER_get_bits(current, nullptr);
  }
  const char* version = api_.SSL_get_version(ssl_);
  cipher.Version = version ? version : "";
  return cipher;
}

std::unique_ptr<TIdX509> TIdSSLSocket::PeerCertificate() const {
  // This call adds a reference to the certificate, which TIdX509 releases.
  x509_st* certificate = api_.SSL_get1_peer_certificate(ssl_);
  if (certificate == nullptr) return nullptr;
  return std::make_unique<TIdX509>(api_, certificate);
}

std::string TIdSSLSocket::StateText() const {
  const char* text = api_.SSL_state_string_long(ssl_);
  return text ? text : "";
}

// The BIO's callbacks run inside library calls: they make one stack call each, never wait and
// never throw; a failure is recorded for the caller.

int TIdSSLSocket::BioWrite(bio_st* ABio, const char* ABuffer, int ACount) {
  auto* self = static_cast<TIdSSLSocket*>(bioApi->BIO_get_data(ABio));
  bioApi->BIO_clear_flags(ABio, IdTls::BIO_FLAGS_READ | IdTls::BIO_FLAGS_WRITE | IdTls::BIO_FLAGS_IO_SPECIAL |
                                    IdTls::BIO_FLAGS_SHOULD_RETRY);
  try {
    const std::int32_t sent = Stack().SendData(self->socket_, ABuffer, ACount, 0);
    if (sent >= 0) return sent;
    self->stackError_ = Stack().QueryLastError();
  } catch (...) {
    self->stackError_ = Id_WSAENOTSOCK;  // a stack that raises has no socket to offer
  }
  // Zero means no error to Classify, so a failure without a code gets one.
  if (self->stackError_ == 0) self->stackError_ = Id_WSAENOTSOCK;
  return -1;
}

int TIdSSLSocket::BioRead(bio_st* ABio, char* ABuffer, int ACount) {
  auto* self = static_cast<TIdSSLSocket*>(bioApi->BIO_get_data(ABio));
  bioApi->BIO_clear_flags(ABio, IdTls::BIO_FLAGS_READ | IdTls::BIO_FLAGS_WRITE | IdTls::BIO_FLAGS_IO_SPECIAL |
                                    IdTls::BIO_FLAGS_SHOULD_RETRY);
  if (!self->readable_) {
    bioApi->BIO_set_flags(ABio, IdTls::BIO_FLAGS_READ | IdTls::BIO_FLAGS_SHOULD_RETRY);
    return -1;
  }
  // One MarkReadable allows one receive. If it brings 300 bytes of a 1000-byte record, the library
  // keeps them and asks again; that read gets the retry answer above, and the step ends as
  // tsWantRead.
  self->readable_ = false;
  try {
    const std::int32_t received = Stack().ReceiveData(self->socket_, ABuffer, ACount, 0);
    if (received > 0) return received;
    if (received == 0) {
      // Lets Classify tell a cut connection from a protocol failure.
      self->endOfStream_ = true;
      return 0;
    }
    self->stackError_ = Stack().QueryLastError();
  } catch (...) {
    self->stackError_ = Id_WSAENOTSOCK;
  }
  if (self->stackError_ == 0) self->stackError_ = Id_WSAENOTSOCK;
  return -1;
}

long TIdSSLSocket::BioControl(bio_st*, int ACommand, long, void*) {
  // The handshake flushes its messages and would stall on any answer but success.
  return ACommand == IdTls::BIO_CTRL_FLUSH ? 1 : 0;  // nothing is buffered here
}
