/*
 * Checks the SOCKS message functions on byte strings alone, without a socket: builders turn
 * arguments into requests, and checkers read a proxy's reply and raise the class that fits a
 * refusal. Each test is a table of inputs with the expected result. Where a call may raise,
 * OutcomeOf reduces it to one string, either "done" or what was raised, so that success and
 * failure compare the same way.
 */
#include "connection/IdSocksMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "stack/IdException.h"
#include "tests/support/Bytes.h"
#include "tests/support/Raising.h"

TEST(IdSocksMessages, RequestsAreBuiltByteForByte) {
  struct Case {
    const char* what;
    std::string message;
    std::string want;
  };
  const Case cases[] = {
      {"SOCKS 4", Socks4Request(false, {10, 1, 2, 3}, "", "ignored", 80), Bytes({4, 1, 0, 80, 10, 1, 2, 3, 0})},
      {"SOCKS 4 with a user id", Socks4Request(false, {127, 0, 0, 1}, "bob", "", 8080),
       Bytes({4, 1, 0x1F, 0x90, 127, 0, 0, 1}) + "bob" + Bytes({0})},
      {"SOCKS 4A", Socks4Request(true, {10, 1, 2, 3}, "", "example", 80),
       Bytes({4, 1, 0, 80, 0, 0, 0, 1, 0}) + "example" + Bytes({0})},
      {"SOCKS 4A at the limit", Socks4Request(true, {}, std::string(100, 'u'), std::string(154, 'h'), 1),
       Bytes({4, 1, 0, 1, 0, 0, 0, 1}) + std::string(100, 'u') + Bytes({0}) + std::string(154, 'h') + Bytes({0})},
      {"offer without login", Socks5MethodOffer(false), Bytes({5, 1, 0})},
      {"offer with login", Socks5MethodOffer(true), Bytes({5, 1, 2})},
      {"login", Socks5Login("u", "pw"), Bytes({1, 1}) + "u" + Bytes({2}) + "pw"},
      {"empty login", Socks5Login("", ""), Bytes({1, 0, 0})},
      {"login at the limit", Socks5Login(std::string(255, 'u'), ""),
       Bytes({1, 255}) + std::string(255, 'u') + Bytes({0})},
      {"connect by name", Socks5ConnectRequest("example.com", 443),
       Bytes({5, 1, 0, 3, 11}) + "example.com" + Bytes({1, 187})},
      {"a dotted address goes as a name", Socks5ConnectRequest("1.2.3.4", 65535),
       Bytes({5, 1, 0, 3, 7}) + "1.2.3.4" + Bytes({255, 255})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message, c.want) << c.what;
}

TEST(IdSocksMessages, ValuesTooLongForTheirFieldsAreRefused) {
  const std::string auth = Raised<EIdSocksAuthError>("Authentication error to socks server.");
  const std::string address = Raised<EIdSocksServerAddressError>("Address type not supported.");
  struct Case {
    const char* what;
    std::function<void()> build;
    std::string want;
  };
  // A SOCKS 5 length byte cannot hold 256, and in the 4A row 100 + 155 characters with two closing
  // zeros make 257. The plain SOCKS 4 row passes with a host of 300 because that form sends just
  // the numeric address.
  const Case cases[] = {
      {"SOCKS 4 user of 256", [] { Socks4Request(false, {}, std::string(256, 'u'), "", 80); }, auth},
      {"SOCKS 4A user and host over 256",
       [] { Socks4Request(true, {}, std::string(100, 'u'), std::string(155, 'h'), 80); }, address},
      {"SOCKS 4 ignores the host", [] { Socks4Request(false, {}, std::string(100, 'u'), std::string(300, 'h'), 80); },
       "done"},
      {"SOCKS 5 user of 256", [] { Socks5Login(std::string(256, 'u'), "p"); }, auth},
      {"SOCKS 5 password of 256", [] { Socks5Login("u", std::string(256, 'p')); }, auth},
      {"SOCKS 5 host of 256", [] { Socks5ConnectRequest(std::string(256, 'h'), 80); }, address},
  };
  for (const Case& c : cases) EXPECT_EQ(OutcomeOf(c.build), c.want) << c.what;
}

TEST(IdSocksMessages, EverySocks4ReplyCodeHasItsClass) {
  struct Case {
    int code;
    std::string want;
  };
  // The code is the reply's second byte. 90 alone is a grant; 0 and 255, the ends of a byte's
  // range, show that codes outside 90 to 93 fall to the unknown error.
  const Case cases[] = {
      {90, "done"},
      {91, Raised<EIdSocksRequestFailed>("Request rejected or failed.")},
      {92, Raised<EIdSocksRequestServerFailed>("Request rejected because SOCKS server cannot connect.")},
      {93, Raised<EIdSocksRequestIdentFailed>(
               "Request rejected because the client program and identd report different user-ids.")},
      {0, Raised<EIdSocksUnknownError>("Unknown socks error.")},
      {255, Raised<EIdSocksUnknownError>("Unknown socks error.")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutcomeOf([&] { CheckSocks4Reply(Bytes({0, c.code, 0, 0, 0, 0, 0, 0})); }), c.want) << c.code;
  }
}

TEST(IdSocksMessages, Socks5RepliesAreCheckedAndTheirRestMeasured) {
  const std::string method = Raised<EIdSocksAuthMethodError>("Invalid socks authentication method.");
  const std::string login = Raised<EIdSocksAuthError>("Authentication error to socks server.");
  struct Case {
    const char* what;
    std::function<std::size_t()> check;
    std::string want;  // the bytes after the head, or what was raised
  };
  // The bytes are made here: a copied initializer_list would still point at the caller's array,
  // which is gone by the time the check runs.
  const auto rest = [](std::initializer_list<int> AHead) {
    return [head = Bytes(AHead)] { return Socks5ReplyRest(head); };
  };
  // Wraps a checker that returns nothing so that it fits the table's size-returning signature; a
  // passed check shows up as 0. The capture by value copies ACheck, because the reference would no
  // longer be valid when the row runs.
  const auto done = [](const std::function<void()>& ACheck) {
    return [=] {
      ACheck();
      return std::size_t{0};
    };
  };
  // The rest is counted from the five-byte head, whose last byte is already the first of the
  // address or the length of a name. IPv4 takes 4 + 4 + 2 = 10 bytes in all, so 5 remain; a name
  // of 9 takes 4 + 1 + 9 + 2 = 16, so 11; IPv6 takes 4 + 16 + 2 = 22, so 17. In the method rows
  // the flag says whether a login was offered, and a choice that does not match it is refused.
  const Case cases[] = {
      {"no method accepted", done([] {
         CheckSocks5MethodReply(Bytes({5, 255}), false);
       }),
       method},
      {"another method chosen", done([] {
         CheckSocks5MethodReply(Bytes({5, 2}), false);
       }),
       method},
      {"login not chosen", done([] {
         CheckSocks5MethodReply(Bytes({5, 0}), true);
       }),
       method},
      {"login chosen", done([] {
         CheckSocks5MethodReply(Bytes({5, 2}), true);
       }),
       "0"},
      {"login refused", done([] {
         CheckSocks5LoginReply(Bytes({1, 1}));
       }),
       login},
      {"login accepted", done([] {
         CheckSocks5LoginReply(Bytes({1, 0}));
       }),
       "0"},
      {"IPv4", rest({5, 0, 0, 1, 127}), "5"},
      {"a name of 9", rest({5, 0, 0, 3, 9}), "11"},
      {"IPv6", rest({5, 0, 0, 4, 1}), "17"},
      {"unknown address type", rest({5, 0, 0, 2, 0}),
       Raised<EIdSocksServerAddressError>("Address type not supported.")},
      {"code 1", rest({5, 1, 0, 1, 0}), Raised<EIdSocksServerGeneralError>("General SOCKS server failure.")},
      {"code 2", rest({5, 2, 0, 1, 0}), Raised<EIdSocksServerPermissionError>("Connection not allowed by ruleset.")},
      {"code 3", rest({5, 3, 0, 1, 0}), Raised<EIdSocksServerNetUnreachableError>("Network unreachable.")},
      {"code 4", rest({5, 4, 0, 1, 0}), Raised<EIdSocksServerHostUnreachableError>("Host unreachable.")},
      {"code 5", rest({5, 5, 0, 1, 0}), Raised<EIdSocksServerConnectionRefusedError>("Connection refused.")},
      {"code 6", rest({5, 6, 0, 1, 0}), Raised<EIdSocksServerTTLExpiredError>("TTL expired.")},
      {"code 7", rest({5, 7, 0, 1, 0}), Raised<EIdSocksServerCommandError>("Command not supported.")},
      {"code 8", rest({5, 8, 0, 1, 0}), Raised<EIdSocksServerAddressError>("Address type not supported.")},
      {"code 9", rest({5, 9, 0, 1, 0}), Raised<EIdSocksUnknownError>("Unknown socks error.")},
  };
  for (const Case& c : cases) {
    std::string rest;
    const std::string outcome = OutcomeOf([&] { rest = std::to_string(c.check()); });
    // rest is filled only if the check returned, so it is compared on success and the raised error
    // otherwise.
    EXPECT_EQ(outcome == "done" ? rest : outcome, c.want) << c.what;
  }
}
