#include "tests/support/RequestHead.h"

const std::string DefaultUserAgentLine = "User-Agent: Mozilla/3.0 (compatible; NetStack Library)\r\n";

std::string DefaultRequestHead(const std::string& APath, const std::string& AHost, const std::string& AExtraLines) {
  return "GET " + APath + " HTTP/1.1\r\nContent-Type: text/html\r\nHost: " + AHost + "\r\nAccept: text/html, */*\r\n" +
         AExtraLines + DefaultUserAgentLine + "\r\n";
}
