// URL references resolved as RFC 3986 section 5 says, for the --absolute output form.
#pragma once

#include <string>
#include <string_view>

// True when AReference begins with a scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
bool HasScheme(std::string_view AReference);

// AReference resolved against the absolute URL ABase (RFC 3986 section 5.2, dot segments
// removed). A reference with a scheme is returned as it is.
std::string ResolveReference(std::string_view ABase, std::string_view AReference);
