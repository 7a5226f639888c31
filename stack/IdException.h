// The exception tree of the network stack. Callers tell failures apart by class, so the shape of
// the tree is part of the contract; the texts come from IdResourceStrings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/IdSysUtils.h"

class EIdException : public Exception {
 public:
  explicit EIdException(std::string AMessage = {}) : Exception(std::move(AMessage)) {}
};

// Declares an exception class that adds nothing but its type.
#define ID_DECLARE_EXCEPTION(Name, Parent) \
  class Name : public Parent {             \
   public:                                 \
    using Parent::Parent;                  \
  }

ID_DECLARE_EXCEPTION(EIdSilentException, EIdException);
ID_DECLARE_EXCEPTION(EIdConnClosedGracefully, EIdSilentException);
ID_DECLARE_EXCEPTION(EIdAlreadyConnected, EIdException);
ID_DECLARE_EXCEPTION(EIdClosedSocket, EIdException);
ID_DECLARE_EXCEPTION(EIdReadTimeout, EIdException);
ID_DECLARE_EXCEPTION(EIdReadLnMaxLineLengthExceeded, EIdException);
// A message body that the peer's close cut short of its framing. Not a silent class: readers take
// EIdConnClosedGracefully as an orderly end in several places.
ID_DECLARE_EXCEPTION(EIdTruncatedBody, EIdException);
ID_DECLARE_EXCEPTION(EIdInvalidServiceName, EIdException);
ID_DECLARE_EXCEPTION(EIdConnectTimeout, EIdException);
ID_DECLARE_EXCEPTION(EIdConnectException, EIdException);

// A protocol reply that the caller did not want, with its numeric code.
class EIdProtocolReplyError : public EIdException {
 public:
  using EIdException::EIdException;
  EIdProtocolReplyError(std::int32_t ACode, std::string AMessage)
      : EIdException(std::move(AMessage)), ReplyCode(ACode) {}
  static EIdProtocolReplyError CreateWithCode(std::int32_t ACode, std::string AMessage) {
    return EIdProtocolReplyError(ACode, std::move(AMessage));
  }
  std::int32_t ReplyCode = 0;
};

ID_DECLARE_EXCEPTION(EIdSSLProtocolReplyError, EIdProtocolReplyError);

// An HTTP status the request policy does not accept: the status line as message, the body kept.
class EIdHTTPProtocolException : public EIdProtocolReplyError {
 public:
  EIdHTTPProtocolException(std::int32_t ACode, std::string AStatusLine, std::string ABody)
      : EIdProtocolReplyError(ACode, std::move(AStatusLine)), BodyText(std::move(ABody)) {}
  static EIdHTTPProtocolException CreateWithBody(std::int32_t ACode, std::string AStatusLine, std::string ABody) {
    return EIdHTTPProtocolException(ACode, std::move(AStatusLine), std::move(ABody));
  }
  std::string BodyText;
};

ID_DECLARE_EXCEPTION(EIdSocksError, EIdException);
ID_DECLARE_EXCEPTION(EIdSocksRequestFailed, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksRequestServerFailed, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksRequestIdentFailed, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksUnknownError, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksServerRespondError, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksAuthMethodError, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksAuthError, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksServerGeneralError, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksServerPermissionError, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksServerNetUnreachableError, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksServerHostUnreachableError, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksServerConnectionRefusedError, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksServerTTLExpiredError, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksServerCommandError, EIdSocksError);
ID_DECLARE_EXCEPTION(EIdSocksServerAddressError, EIdSocksError);

ID_DECLARE_EXCEPTION(EIdInvalidSocket, EIdException);

// A failed socket call, with its Windows Sockets error code.
class EIdSocketError : public EIdException {
 public:
  EIdSocketError(std::int32_t ACode, std::string AMessage) : EIdException(std::move(AMessage)), ErrorCode(ACode) {}
  static EIdSocketError CreateWithCode(std::int32_t ACode, std::string AMessage) {
    return EIdSocketError(ACode, std::move(AMessage));
  }
  std::int32_t ErrorCode = 0;
};

// A failure of the socket library itself (not loaded, a function missing), with the system's code.
class EIdWS2StubError : public EIdException {
 public:
  // The message is ASubject alone for code 0, else ASubject, ": " and the system's text for the code.
  static EIdWS2StubError CreateForCall(std::string ASubject, std::int32_t ASystemError);
  std::int32_t SystemError = 0;
  std::string SystemErrorText;
  std::string Subject;

 private:
  EIdWS2StubError(std::string AMessage) : EIdException(std::move(AMessage)) {}
};

ID_DECLARE_EXCEPTION(EIdStackError, EIdException);
ID_DECLARE_EXCEPTION(EIdStackInitializationFailed, EIdStackError);
ID_DECLARE_EXCEPTION(EIdStackSetSizeExceeded, EIdStackError);
ID_DECLARE_EXCEPTION(EIdURIException, EIdException);
ID_DECLARE_EXCEPTION(EIdFailedToRetreiveTimeZoneInfo, EIdException);
ID_DECLARE_EXCEPTION(EIdSocketHandleError, EIdException);
ID_DECLARE_EXCEPTION(EIdCouldNotBindSocket, EIdSocketHandleError);
ID_DECLARE_EXCEPTION(EIdCanNotBindPortInRange, EIdSocketHandleError);
ID_DECLARE_EXCEPTION(EIdInvalidPortRange, EIdSocketHandleError);
ID_DECLARE_EXCEPTION(EIdTCPConnectionError, EIdException);
ID_DECLARE_EXCEPTION(EIdNotEnoughDataInBuffer, EIdTCPConnectionError);
ID_DECLARE_EXCEPTION(EIdIOHandlerPropInvalid, EIdTCPConnectionError);
ID_DECLARE_EXCEPTION(EIdNoDataToRead, EIdTCPConnectionError);
ID_DECLARE_EXCEPTION(EIdNotConnected, EIdTCPConnectionError);
ID_DECLARE_EXCEPTION(EIdFileNotFound, EIdTCPConnectionError);
ID_DECLARE_EXCEPTION(EIdAlreadyRegisteredAuthenticationMethod, EIdException);
ID_DECLARE_EXCEPTION(EIdUnknownProtocol, EIdException);

ID_DECLARE_EXCEPTION(EIdOpenSSLError, EIdException);
ID_DECLARE_EXCEPTION(EIdOpenSSLLoadError, EIdOpenSSLError);
ID_DECLARE_EXCEPTION(EIdOSSLCouldNotLoadSSLLibrary, EIdOpenSSLLoadError);
ID_DECLARE_EXCEPTION(EIdOSSLLoadingRootCertError, EIdOpenSSLLoadError);
ID_DECLARE_EXCEPTION(EIdOSSLLoadingCertError, EIdOpenSSLLoadError);
ID_DECLARE_EXCEPTION(EIdOSSLLoadingKeyError, EIdOpenSSLLoadError);
ID_DECLARE_EXCEPTION(EIdOSSLModeNotSet, EIdOpenSSLError);
ID_DECLARE_EXCEPTION(EIdOSSLGetMethodError, EIdOpenSSLError);
ID_DECLARE_EXCEPTION(EIdOSSLCreatingContextError, EIdOpenSSLError);
ID_DECLARE_EXCEPTION(EIdOSSLSettingCipherError, EIdOpenSSLError);
ID_DECLARE_EXCEPTION(EIdOSSLDataBindingError, EIdOpenSSLError);
ID_DECLARE_EXCEPTION(EIdOSSLAcceptError, EIdOpenSSLError);
ID_DECLARE_EXCEPTION(EIdOSSLConnectError, EIdOpenSSLError);

#undef ID_DECLARE_EXCEPTION

// The operating system's own text for one of its error numbers (errno on POSIX, GetLastError on
// Windows); supplied by the platform folder.
std::string SystemErrorMessage(std::int32_t ACode);
