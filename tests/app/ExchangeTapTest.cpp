/*
 * Checks edits to a request head, the masking of header lines and the form of an origin. The edit
 * tests turn command-line texts into edits with ReadHeaderEdit and apply them to one shared head.
 * The last argument of EditRequestHead tells whether the request goes to the URL's own origin.
 */
#include "app/ExchangeTap.h"

#include <gtest/gtest.h>

namespace {

const std::string Head =
    "GET / HTTP/1.1\r\nContent-Type: text/html\r\nHost: h\r\nAccept: text/html, */*\r\n"
    "Accept-Charset: utf-8\r\nUser-Agent: ua\r\nAuthorization: Basic YTpi\r\n\r\n";

std::vector<THeaderEdit> Edits(const std::vector<std::string>& AArguments) {
  std::vector<THeaderEdit> edits;
  for (const std::string& argument : AArguments) edits.push_back(*ReadHeaderEdit(argument));
  return edits;
}

}  // namespace

TEST(ExchangeTap, HeaderEditsReplaceInPlaceAppendAndRemove) {
  // The accept edit takes over the old line's place, brings its own spelling and leaves
  // Accept-Charset alone. "Content-Type:" has no value and removes its line. X-One is new, so both
  // of its edits are appended in order.
  EXPECT_EQ(EditRequestHead(Head, Edits({"accept: text/plain", "X-One: 1", "Content-Type:", "Host: other", "X-One: 2"}),
                            true),
            "GET / HTTP/1.1\r\nHost: other\r\naccept: text/plain\r\nAccept-Charset: utf-8\r\nUser-Agent: ua\r\n"
            "Authorization: Basic YTpi\r\nX-One: 1\r\nX-One: 2\r\n\r\n");
  EXPECT_EQ(EditRequestHead(Head, {}, true), Head);
}

TEST(ExchangeTap, CredentialHeadersOnlyGoToTheUrlsOwnOrigin) {
  const std::vector<THeaderEdit> edits = Edits({"Authorization: Bearer t", "Cookie: a=b", "X-Kept: 1"});
  const std::string away = EditRequestHead(Head, edits, false);
  EXPECT_EQ(away.find("Bearer"), std::string::npos) << away;
  EXPECT_EQ(away.find("Cookie"), std::string::npos) << away;
  EXPECT_NE(away.find("X-Kept: 1\r\n"), std::string::npos) << away;
  EXPECT_NE(EditRequestHead(Head, edits, true).find("Authorization: Bearer t\r\n"), std::string::npos);
}

TEST(ExchangeTap, VerboseLinesMaskCredentials) {
  // The scheme word stays, but the rest becomes five stars whatever its length; a value of one
  // word is masked whole.
  EXPECT_EQ(MaskedHeaderLine("Authorization: Basic YTpi"), "Authorization: Basic *****");
  EXPECT_EQ(MaskedHeaderLine("proxy-authorization:  Bearer abc def"), "proxy-authorization: Bearer *****");
  EXPECT_EQ(MaskedHeaderLine("Authorization: token"), "Authorization: *****");
  EXPECT_EQ(MaskedHeaderLine("Host: h"), "Host: h");
  EXPECT_EQ(MaskedHeaderLine("GET / HTTP/1.1"), "GET / HTTP/1.1");
}

TEST(ExchangeTap, OriginFillsInTheSchemesPort) {
  // Letter case, path and a left-out port are evened out, so origins can be compared as plain
  // strings.
  EXPECT_EQ(OriginOf(TIdURI("HTTP://Host.Test/x")), "http://host.test:80");
  EXPECT_EQ(OriginOf(TIdURI("https://h/")), "https://h:443");
  EXPECT_EQ(OriginOf(TIdURI("http://h:8080/")), "http://h:8080");
}
