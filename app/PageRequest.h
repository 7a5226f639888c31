// The request of one page, shared by the window's click and the command line, so that "the same
// request as a click" is one code path: the client's stored settings, the accepted charset and
// the GET. How the body is harvested afterwards is up to the caller.
#pragma once

#include <string>

#include "http/IdHTTP.h"
#include "util/IdStreams.h"

// The settings stored with the window's HTTP client; they equal the client's construction defaults.
void ApplyStoredClientSettings(TIdHTTP& AHttp);

// A GET of AURL as a click sends it (the header "Accept-Charset: utf-8"). The body's bytes go to
// ABody unchanged.
void RequestPage(TIdHTTP& AHttp, const std::string& AURL, TStream& ABody);
