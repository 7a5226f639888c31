// The request head a client with every request setting at its default writes, and the parts of a
// request head, for tests that check the exact bytes a server received.
#pragma once

#include <string>

// The "User-Agent" line of a default request, with its line end.
extern const std::string DefaultUserAgentLine;

// The head of a default GET of APath from AHost; AExtraLines (each with its CR LF) go after
// "Accept", where a set charset or language appears.
std::string DefaultRequestHead(const std::string& APath, const std::string& AHost, const std::string& AExtraLines = {});

// The request line (first line, without its line end) of ARequest.
std::string RequestLine(const std::string& ARequest);

// The value of header AName in ARequest, or "(none)".
std::string HeaderValue(const std::string& ARequest, const std::string& AName);
