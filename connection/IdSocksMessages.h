// The SOCKS 4, 4A and 5 messages as pure functions over bytes: the requests a client sends and the
// checks of the replies it reads, with no I/O, so that each is tested by a table of bytes and the
// negotiation only moves them. Multi-byte numbers travel in network order (most significant byte
// first). A value too long for its length field is refused when its message is built, and a reply
// that refuses raises the EIdSocksError subclass of its code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "stack/IdStack.h"

// Request, one send:
//   +----+----+----+----+----+----+----+----+----...----+----+----...----+----+
//   | 4  | 1  |  port   |  IPv4 address     |  user id  | 0  | host name | 0  |
//   +----+----+----+----+----+----+----+----+----...----+----+----...----+----+
// SOCKS 4 (AProxyResolves false) sends AAddress and no host name; SOCKS 4A sends the address
// 0.0.0.1, which tells the proxy to resolve the host name that follows. EIdSocksAuthError for a
// user id over 255 bytes; EIdSocksServerAddressError when user id and host name with their zero
// bytes pass the 256 bytes a proxy reads after the head.
std::string Socks4Request(bool AProxyResolves, const TIdAddressBytes& AAddress, std::string_view AUserId,
                          std::string_view AHost, std::int32_t APort);
// Reply: a version byte, the result code (90 granted), then a port and an address that mean
// nothing for a connect.
inline constexpr std::size_t Socks4ReplyLength = 8;
// Raises the refusal of a reply whose code is not 90.
void CheckSocks4Reply(std::string_view AReply);

// Method offer  | 5 | 1 | method |   (0: no authentication, 2: user name and password)
std::string Socks5MethodOffer(bool ALogin);
// Method reply  | 5 | method |       (255: none of those offered is acceptable)
inline constexpr std::size_t Socks5MethodReplyLength = 2;
// EIdSocksAuthMethodError unless the proxy chose the method offered.
void CheckSocks5MethodReply(std::string_view AReply, bool ALogin);
// Login (RFC 1929)  | 1 | ulen | user name | plen | password |; EIdSocksAuthError for a user name
// or password over 255 bytes.
std::string Socks5Login(std::string_view AUsername, std::string_view APassword);
// Login reply   | 1 | status |       (0: accepted)
inline constexpr std::size_t Socks5LoginReplyLength = 2;
// EIdSocksAuthError unless the status is 0.
void CheckSocks5LoginReply(std::string_view AReply);
// Request       | 5 | 1 | 0 | 3 | hlen | host name | port |, always by name, never resolved here;
// EIdSocksServerAddressError for a host name over 255 bytes.
std::string Socks5ConnectRequest(std::string_view AHost, std::int32_t APort);
// Reply         | 5 | code | 0 | type | bound address ... | bound port |
// The head is read first: it holds the first byte of the bound address, which for a name is its
// length.
inline constexpr std::size_t Socks5ReplyHeadLength = 5;
// The number of bytes that follow the head (the rest of the bound address and the port: type 1,
// IPv4, 3 + 2; type 3, a name, its length + 2; type 4, IPv6, 15 + 2), so that none of the reply is
// left for the protocol that follows. Raises the refusal of a code other than 0, and
// EIdSocksServerAddressError for another type, whose length is unknown.
std::size_t Socks5ReplyRest(std::string_view AHead);
