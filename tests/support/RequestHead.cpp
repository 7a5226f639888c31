/*
 * Builds and takes apart request heads as plain strings, with header order and spacing fixed, so
 * that a test can compare exact bytes.
 */
#include "tests/support/RequestHead.h"

const std::string DefaultUserAgentLine = "User-Agent: Mozilla/3.0 (compatible; NetStack Library)\r\n";

std::string DefaultRequestHead(const std::string& APath, const std::string& AHost, const std::string& AExtraLines) {
  return "GET " + APath + " HTTP/1.1\r\nContent-Type: text/html\r\nHost: " + AHost + "\r\nAccept: text/html, */*\r\n" +
         AExtraLines + DefaultUserAgentLine + "\r\n";
}

std::string RequestLine(const std::string& ARequest) {
  return ARequest.substr(0, ARequest.find("\r\n"));
}

std::string HeaderValue(const std::string& ARequest, const std::string& AName) {
  // The leading line end makes the name match only at the start of a line, and never in the
  // request line. Case counts.
  const std::string key = "\r\n" + AName + ": ";
  const std::size_t at = ARequest.find(key);
  if (at == std::string::npos) return "(none)";
  const std::size_t start = at + key.size();
  return ARequest.substr(start, ARequest.find("\r\n", start) - start);
}
