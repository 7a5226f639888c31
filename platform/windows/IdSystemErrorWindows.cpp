// The system's text for an error number, for EIdWS2StubError.
#include <windows.h>

#include <string>

#include "stack/IdException.h"

std::string SystemErrorMessage(std::int32_t ACode) {
  char* text = nullptr;
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(ACode), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message(text != nullptr ? text : "", text != nullptr ? length : 0);
  ::LocalFree(text);
  // The system's texts end with a line break, which the message of an exception does not want.
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  // A code the system has no text for (under Wine, 10093 among others) still says which it was.
  return message.empty() ? "error " + std::to_string(ACode) : message;
}
