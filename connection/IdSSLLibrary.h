// The TLS library (OpenSSL 3), loaded when the first TLS handshake needs it. The program links
// nothing of it, so it starts and serves plain connections where the library is not installed;
// every function is found by name at run time, and its types are opaque here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

struct ssl_st;
struct ssl_ctx_st;
struct ssl_method_st;
struct ssl_cipher_st;
struct bio_st;
struct bio_method_st;
struct x509_st;
struct x509_name_st;
struct x509_store_st;
struct x509_store_ctx_st;
struct X509_VERIFY_PARAM_st;

// The library's numbers this program uses (from its public headers).
namespace IdTls {
inline constexpr int SSL_ERROR_NONE = 0;
inline constexpr int SSL_ERROR_SSL = 1;
inline constexpr int SSL_ERROR_WANT_READ = 2;
inline constexpr int SSL_ERROR_WANT_WRITE = 3;
inline constexpr int SSL_ERROR_SYSCALL = 5;
inline constexpr int SSL_ERROR_ZERO_RETURN = 6;
inline constexpr int SSL_VERIFY_NONE = 0x00;
inline constexpr int SSL_VERIFY_PEER = 0x01;
inline constexpr int SSL_FILETYPE_PEM = 1;
inline constexpr int SSL_CTRL_MODE = 33;
inline constexpr int SSL_CTRL_SET_READ_AHEAD = 41;
inline constexpr int SSL_CTRL_SET_TLSEXT_HOSTNAME = 55;
inline constexpr int SSL_CTRL_SET_MIN_PROTO_VERSION = 123;
inline constexpr int SSL_CTRL_SET_MAX_PROTO_VERSION = 124;
inline constexpr long SSL_MODE_ENABLE_PARTIAL_WRITE = 0x1;
inline constexpr long SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER = 0x2;
inline constexpr long SSL_MODE_AUTO_RETRY = 0x4;
inline constexpr long TLSEXT_NAMETYPE_host_name = 0;
inline constexpr long TLS1_2_VERSION = 0x0303;
inline constexpr long TLS1_3_VERSION = 0x0304;
inline constexpr long X509_V_OK = 0;
inline constexpr unsigned X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS = 0x4;
inline constexpr int BIO_TYPE_SOURCE_SINK = 0x0400;
inline constexpr int BIO_CTRL_FLUSH = 11;
inline constexpr int BIO_FLAGS_READ = 0x01;
inline constexpr int BIO_FLAGS_WRITE = 0x02;
inline constexpr int BIO_FLAGS_IO_SPECIAL = 0x04;
inline constexpr int BIO_FLAGS_SHOULD_RETRY = 0x08;
inline constexpr std::uint64_t OPENSSL_INIT_LOAD_SSL_STRINGS = 0x00200000;
inline constexpr std::uint64_t OPENSSL_INIT_LOAD_CRYPTO_STRINGS = 0x00000002;
}  // namespace IdTls

using TIdBioWrite = int (*)(bio_st*, const char*, int);
using TIdBioRead = int (*)(bio_st*, char*, int);
using TIdBioCtrl = long (*)(bio_st*, int, long, void*);
using TIdVerifyCallback = int (*)(int, x509_store_ctx_st*);
using TIdPasswordCallback = int (*)(char*, int, int, void*);

// Every function of the two libraries the program calls: the name, the result, the parameters.
#define ID_TLS_CRYPTO_FUNCTIONS(X)                                \
  X(ERR_get_error, unsigned long, ())                             \
  X(ERR_clear_error, void, ())                                    \
  X(ERR_reason_error_string, const char*, (unsigned long))        \
  X(BIO_get_new_index, int, ())                                   \
  X(BIO_meth_new, bio_method_st*, (int, const char*))             \
  X(BIO_meth_set_write, int, (bio_method_st*, TIdBioWrite))       \
  X(BIO_meth_set_read, int, (bio_method_st*, TIdBioRead))         \
  X(BIO_meth_set_ctrl, int, (bio_method_st*, TIdBioCtrl))         \
  X(BIO_new, bio_st*, (const bio_method_st*))                     \
  X(BIO_free, int, (bio_st*))                                     \
  X(BIO_set_data, void, (bio_st*, void*))                         \
  X(BIO_get_data, void*, (bio_st*))                               \
  X(BIO_set_init, void, (bio_st*, int))                           \
  X(BIO_set_flags, void, (bio_st*, int))                          \
  X(BIO_clear_flags, void, (bio_st*, int))                        \
  X(X509_free, void, (x509_st*))                                  \
  X(d2i_X509, x509_st*, (x509_st**, const unsigned char**, long)) \
  X(X509_STORE_add_cert, int, (x509_store_st*, x509_st*))         \
  X(X509_get_subject_name, x509_name_st*, (const x509_st*))       \
  X(X509_get_issuer_name, x509_name_st*, (const x509_st*))        \
  X(X509_NAME_oneline, char*, (const x509_name_st*, char*, int))  \
  X(X509_verify_cert_error_string, const char*, (long))           \
  X(X509_VERIFY_PARAM_set1_ip_asc, int, (X509_VERIFY_PARAM_st*, const char*))

#define ID_TLS_SSL_FUNCTIONS(X)                                                  \
  X(OPENSSL_init_ssl, int, (std::uint64_t, const void*))                         \
  X(TLS_client_method, const ssl_method_st*, ())                                 \
  X(SSL_CTX_new, ssl_ctx_st*, (const ssl_method_st*))                            \
  X(SSL_CTX_free, void, (ssl_ctx_st*))                                           \
  X(SSL_CTX_ctrl, long, (ssl_ctx_st*, int, long, void*))                         \
  X(SSL_CTX_set_verify, void, (ssl_ctx_st*, int, TIdVerifyCallback))             \
  X(SSL_CTX_set_default_verify_paths, int, (ssl_ctx_st*))                        \
  X(SSL_CTX_get_cert_store, x509_store_st*, (const ssl_ctx_st*))                 \
  X(SSL_CTX_load_verify_locations, int, (ssl_ctx_st*, const char*, const char*)) \
  X(SSL_CTX_use_certificate_chain_file, int, (ssl_ctx_st*, const char*))         \
  X(SSL_CTX_use_PrivateKey_file, int, (ssl_ctx_st*, const char*, int))           \
  X(SSL_CTX_check_private_key, int, (const ssl_ctx_st*))                         \
  X(SSL_CTX_set_cipher_list, int, (ssl_ctx_st*, const char*))                    \
  X(SSL_CTX_set_default_passwd_cb, void, (ssl_ctx_st*, TIdPasswordCallback))     \
  X(SSL_CTX_set_default_read_buffer_len, void, (ssl_ctx_st*, std::size_t))       \
  X(SSL_new, ssl_st*, (ssl_ctx_st*))                                             \
  X(SSL_free, void, (ssl_st*))                                                   \
  X(SSL_set_bio, void, (ssl_st*, bio_st*, bio_st*))                              \
  X(SSL_set_connect_state, void, (ssl_st*))                                      \
  X(SSL_do_handshake, int, (ssl_st*))                                            \
  X(SSL_read, int, (ssl_st*, void*, int))                                        \
  X(SSL_peek, int, (ssl_st*, void*, int))                                        \
  X(SSL_write, int, (ssl_st*, const void*, int))                                 \
  X(SSL_get_error, int, (const ssl_st*, int))                                    \
  X(SSL_pending, int, (const ssl_st*))                                           \
  X(SSL_has_pending, int, (const ssl_st*))                                       \
  X(SSL_shutdown, int, (ssl_st*))                                                \
  X(SSL_ctrl, long, (ssl_st*, int, long, void*))                                 \
  X(SSL_set1_host, int, (ssl_st*, const char*))                                  \
  X(SSL_set_hostflags, void, (ssl_st*, unsigned))                                \
  X(SSL_get0_param, X509_VERIFY_PARAM_st*, (ssl_st*))                            \
  X(SSL_get_verify_result, long, (const ssl_st*))                                \
  X(SSL_get_version, const char*, (const ssl_st*))                               \
  X(SSL_get_current_cipher, const ssl_cipher_st*, (const ssl_st*))               \
  X(SSL_CIPHER_get_name, const char*, (const ssl_cipher_st*))                    \
  X(SSL_CIPHER_get_bits, int, (const ssl_cipher_st*, int*))                      \
  X(SSL_get1_peer_certificate, x509_st*, (const ssl_st*))                        \
  X(SSL_state_string_long, const char*, (const ssl_st*))

#define ID_TLS_DECLARE_POINTER(Name, Result, Parameters) Result(*Name) Parameters = nullptr;

// The functions, each resolved from its library.
struct TIdTlsApi {
  ID_TLS_CRYPTO_FUNCTIONS(ID_TLS_DECLARE_POINTER)
  ID_TLS_SSL_FUNCTIONS(ID_TLS_DECLARE_POINTER)
};

#undef ID_TLS_DECLARE_POINTER

// The libraries and their functions. Loading is tried once; once loaded they stay for the life of
// the process (the library keeps its own state until the process ends).
class TIdTlsLibrary {
 public:
  // ACryptoFile and ASslFile: the files to open, in that order (the second needs the first).
  TIdTlsLibrary(std::string ACryptoFile, std::string ASslFile);
  TIdTlsLibrary(const TIdTlsLibrary&) = delete;
  TIdTlsLibrary& operator=(const TIdTlsLibrary&) = delete;

  // The functions, loading the libraries on the first call. EIdOSSLCouldNotLoadSSLLibrary "Could
  // not load SSL library." when a library or one of its functions is missing (then on every call).
  const TIdTlsApi& Api();
  // The libraries have been loaded.
  bool Loaded();

  // The process-wide instance, with the platform's file names.
  static TIdTlsLibrary& Shared();

 private:
  bool Load();

  std::mutex lock_;
  std::string cryptoFile_;
  std::string sslFile_;
  bool tried_ = false;
  bool loaded_ = false;
  TIdTlsApi api_;
};
