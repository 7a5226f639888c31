#include "stack/IdNativeStack.h"

#include "stack/IdResourceStrings.h"
#include "util/IdSysUtils.h"

namespace {

// The code QueryLastError reports, per thread like the system libraries' own last error.
constinit thread_local std::int32_t lastError = 0;

}  // namespace

std::int32_t FailWith(std::int32_t ACode) {
  lastError = ACode;
  return Id_SOCKET_ERROR;
}

std::string TIdNativeStack::DescribeSocketError(std::int32_t AErrorCode) {
  if (AErrorCode == Id_WSAHOST_NOT_FOUND) {
    return Format(IdResourceStrings::RSStackError, {AErrorCode, IdResourceStrings::RSStackHostNotFound});
  }
  return TIdStack::DescribeSocketError(AErrorCode);
}

std::int32_t TIdNativeStack::QueryLastError() {
  return lastError;
}
