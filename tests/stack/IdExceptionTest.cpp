#include "stack/IdException.h"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "stack/IdResourceStrings.h"

namespace {

template <class Parent, class Child>
bool CaughtAs(Child AError) {
  try {
    throw AError;
  } catch (const Parent&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

TEST(IdException, ParentsCatchTheirFamilies) {
  EXPECT_TRUE((CaughtAs<EIdSocksError>(EIdSocksServerTTLExpiredError("x"))));
  EXPECT_TRUE((CaughtAs<EIdSocksError>(EIdSocksRequestIdentFailed("x"))));
  EXPECT_TRUE((CaughtAs<EIdStackError>(EIdStackInitializationFailed("x"))));
  EXPECT_TRUE((CaughtAs<EIdStackError>(EIdStackSetSizeExceeded("x"))));
  EXPECT_TRUE((CaughtAs<EIdProtocolReplyError>(EIdHTTPProtocolException(404, "HTTP/1.1 404 Not Found", "body"))));
  EXPECT_TRUE((CaughtAs<EIdSilentException>(EIdConnClosedGracefully("x"))));
  EXPECT_TRUE((CaughtAs<EIdException>(EIdConnClosedGracefully("x"))));
  EXPECT_TRUE((CaughtAs<EIdTCPConnectionError>(EIdNotConnected("x"))));
  EXPECT_TRUE((CaughtAs<EIdSocketHandleError>(EIdInvalidPortRange("x"))));
  EXPECT_TRUE((CaughtAs<Exception>(EIdReadTimeout("x"))));
  EXPECT_FALSE((CaughtAs<EIdSocksError>(EIdSocketError(10061, "x"))));
}

TEST(IdException, FieldsOfTheFourRichClasses) {
  const EIdSocketError socketError = EIdSocketError::CreateWithCode(10061, "refused");
  EXPECT_EQ(socketError.ErrorCode, 10061);
  EXPECT_EQ(socketError.Message, "refused");

  const EIdHTTPProtocolException http =
      EIdHTTPProtocolException::CreateWithBody(404, "HTTP/1.0 404 Not Found", "thirty bytes of body text here");
  EXPECT_EQ(http.ReplyCode, 404);
  EXPECT_STREQ(http.what(), "HTTP/1.0 404 Not Found");
  EXPECT_EQ(http.BodyText, "thirty bytes of body text here");

  EXPECT_EQ(EIdUnknownProtocol().Message, "");
}

TEST(IdException, CreateForCallAddsTheSystemText) {
  const EIdWS2StubError plain = EIdWS2StubError::CreateForCall("subject", 0);
  EXPECT_EQ(plain.Message, "subject");
  EXPECT_EQ(plain.SystemErrorText, "");
  EXPECT_EQ(plain.SystemError, 0);

  const EIdWS2StubError withCode = EIdWS2StubError::CreateForCall("Error on call", ENOENT);
  const std::string systemText = SystemErrorMessage(ENOENT);
#ifndef _WIN32
  EXPECT_EQ(systemText, std::strerror(ENOENT));
#endif
  EXPECT_NE(systemText, "");
  EXPECT_EQ(withCode.SystemErrorText, systemText);
  EXPECT_EQ(withCode.Message, "Error on call: " + systemText);
  EXPECT_EQ(withCode.Subject, "Error on call");
  EXPECT_EQ(withCode.SystemError, ENOENT);
}

TEST(IdResourceStrings, SocketErrorTexts) {
  using IdResourceStrings::SocketErrorText;
  EXPECT_EQ(SocketErrorText(10061), "Connection refused.");
  EXPECT_EQ(SocketErrorText(10035), "Operation would block. ");
  EXPECT_EQ(SocketErrorText(10066), "Directory not empty");
  EXPECT_EQ(SocketErrorText(10101), "");
  EXPECT_EQ(SocketErrorText(11001), "");  // answered by the system's stack class
}
