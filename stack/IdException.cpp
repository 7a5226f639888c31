/*
 * Builds the socket library's error, keeping the parts of its message as separate fields.
 */
#include "stack/IdException.h"

EIdWS2StubError EIdWS2StubError::CreateForCall(std::string ASubject, std::int32_t ASystemError) {
  std::string message = ASubject;
  std::string systemText;
  if (ASystemError != 0) {
    systemText = SystemErrorMessage(ASystemError);
    message += ": " + systemText;
  }
  EIdWS2StubError error(std::move(message));
  // The message was built from a copy, so ASubject is free to move.
  error.Subject = std::move(ASubject);
  error.SystemError = ASystemError;
  error.SystemErrorText = std::move(systemText);
  return error;
}
