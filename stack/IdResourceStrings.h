// The message table: every text the network stack raises or reports, in one place, so that the
// table can be replaced as a whole. The texts are the system's own and must stay byte for byte.
#pragma once

#include <cstdint>
#include <string_view>

namespace IdResourceStrings {

// Connection and transport.
inline constexpr std::string_view RSConnectionClosedGracefully = "Connection Closed Gracefully.";
inline constexpr std::string_view RSAlreadyConnected = "Already connected.";
// Reads exactly like RSStatusDisconnected below, so the text alone cannot tell a failure from a
// status report; the exception class does.
inline constexpr std::string_view RSClosedSocket = "Disconnected.";
inline constexpr std::string_view RSReadTimeout = "Read Timeout";
inline constexpr std::string_view RSReadLnMaxLineLengthExceeded = "Max line length exceeded.";
inline constexpr std::string_view RSInvalidServiceName = "%s is not a valid service.";
inline constexpr std::string_view RSConnectTimeout = "Connect timed out.";
inline constexpr std::string_view RSNotEnoughDataInBuffer = "Not enough data in buffer.";
inline constexpr std::string_view RSIOHandlerPropInvalid = "IOHandler value is not valid";
inline constexpr std::string_view RSNoDataToRead = "No data to read.";
inline constexpr std::string_view RSNotConnected = "Not Connected";
// The quotation marks belong to the text, so the name goes in bare: a.txt gives File "a.txt" not
// found.
inline constexpr std::string_view RSFileNotFound = "File \"%s\" not found";

// SOCKS.
inline constexpr std::string_view RSSocksRequestFailed = "Request rejected or failed.";
// This text and the next two cover the refusals of SOCKS version 4, which knows a general one and
// two that concern the identd check.
inline constexpr std::string_view RSSocksRequestServerFailed = "Request rejected because SOCKS server cannot connect.";
inline constexpr std::string_view RSSocksRequestIdentFailed =
    "Request rejected because the client program and identd report different user-ids.";
inline constexpr std::string_view RSSocksUnknownError = "Unknown socks error.";
inline constexpr std::string_view RSSocksServerRespondError = "Socks server did not respond.";
inline constexpr std::string_view RSSocksAuthMethodError = "Invalid socks authentication method.";
inline constexpr std::string_view RSSocksAuthError = "Authentication error to socks server.";
// From here to RSSocksServerAddressError the eight texts stand in the order of the SOCKS version 5
// reply codes 1 to 8.
inline constexpr std::string_view RSSocksServerGeneralError = "General SOCKS server failure.";
inline constexpr std::string_view RSSocksServerPermissionError = "Connection not allowed by ruleset.";
inline constexpr std::string_view RSSocksServerNetUnreachableError = "Network unreachable.";
inline constexpr std::string_view RSSocksServerHostUnreachableError = "Host unreachable.";
inline constexpr std::string_view RSSocksServerConnectionRefusedError = "Connection refused.";
inline constexpr std::string_view RSSocksServerTTLExpiredError = "TTL expired.";
inline constexpr std::string_view RSSocksServerCommandError = "Command not supported.";
inline constexpr std::string_view RSSocksServerAddressError = "Address type not supported.";

// Socket stack and handle.
inline constexpr std::string_view RSCannotAllocateSocket = "Cannot allocate socket.";
// The number comes before the text because TIdNativeStack::DescribeSocketError passes its
// arguments in that order. A replacement table has to keep %d ahead of %s, or the code and the
// text would meet the wrong placeholders. The line break inside makes the result two lines.
inline constexpr std::string_view RSStackError = "Socket Error # %d\r\n%s";
// Has no closing full stop, nor has the next text: when such a text is the subject of
// EIdWS2StubError::CreateForCall and the code is not 0, ": " and the system's text follow it
// directly.
inline constexpr std::string_view RSWS2LoadError = "Error on loading Winsock2 library (%s)";
inline constexpr std::string_view RSWS2CallError = "Error on call Winsock2 library function %s";
inline constexpr std::string_view RSWinsockInitializationError = "Winsock Initialization Error.";
inline constexpr std::string_view RSSetSizeExceeded = "Set Size Exceeded.";
inline constexpr std::string_view RSCouldNotBindSocket = "Could not bind socket. Address and port are already in use.";
// Takes two numbers, printed left and right of the dash: 5000 and then 5010 end the text with
// (5000 - 5010).
inline constexpr std::string_view RSCanNotBindPortInRange = "Can not bind in port range (%d - %d)";
inline constexpr std::string_view RSInvalidPortRange = "Invalid Port Range (%d - %d)";
// Goes in as the %s of RSStackError for code 11001, which lies outside the range that
// SocketErrorText covers.
inline constexpr std::string_view RSStackHostNotFound = "Host not found.";

// URI, dates, authentication, coders, HTTP.
inline constexpr std::string_view RSURINoProto = "Protocol field is empty";
inline constexpr std::string_view RSURINoHost = "Host field is empty";
inline constexpr std::string_view RSFailedTimeZoneInfo = "Failed attempting to retrieve time zone information.";
inline constexpr std::string_view RSAuthenticationMethodAlreadyRegistered =
    "This authentication method is already registered with class name %s.";
inline constexpr std::string_view RSUnevenSizeInDecodeStream = "Uneven size in DecodeToStream.";
inline constexpr std::string_view RSUnevenSizeInEncodeStream = "Uneven size in Encode.";
inline constexpr std::string_view RSIndexOutOfRange = "Index out of range.";
inline constexpr std::string_view RSHTTPMethodRequiresVersion = "This request method is supported in HTTP 1.1";
inline constexpr std::string_view RSHTTPTruncatedHead = "Connection closed inside the response header";
inline constexpr std::string_view RSHTTPChunkStarted = "Chunk Started";
// The number is 2^63 - 1, the largest signed 64-bit value. It is spelled out in the text, so this
// message takes no argument and has to be edited by hand if the limit changes.
inline constexpr std::string_view RSHTTPChunkSizeTooLarge = "Chunk size is larger than 9223372036854775807 bytes";
inline constexpr std::string_view RSHTTPInvalidChunkSizeLine = "Invalid chunk size line: %s";
// The bytes received come first and the expected total second: 100 and then 250 read "after 100 of
// 250 bytes".
inline constexpr std::string_view RSHTTPTruncatedBody = "Connection closed after %d of %d bytes of the body";
// Has one count only, because a chunked body never announces its total length in advance.
inline constexpr std::string_view RSHTTPTruncatedChunkedBody =
    "Connection closed inside a chunk after %d bytes of the body";
// In TLS, close_notify announces an orderly end of the stream. Without it, a body that is
// delimited only by the close of the connection cannot be told from one that was cut short, hence
// a text apart from the two above.
inline constexpr std::string_view RSHTTPTruncatedTlsBody =
    "Connection closed without TLS close_notify after %d bytes of the body";
// The number is the limit that was passed, not the size that arrived: a limit of 65536 reads
// "exceeds 65536 bytes". The same holds for the next three texts.
inline constexpr std::string_view RSHTTPHeaderBlockTooLarge = "Response header block exceeds %d bytes";
inline constexpr std::string_view RSHTTPHeaderBlockTooManyLines = "Response header block exceeds %d lines";
// The trailer is the block of header fields that may follow the last chunk, so it is measured
// apart from the response header block.
inline constexpr std::string_view RSHTTPTrailerTooLarge = "Chunked trailer exceeds %d bytes";
// Interim responses are those with a 1xx status, which a server may send ahead of the final one.
inline constexpr std::string_view RSHTTPTooManyInterimResponses = "Response has more than %d interim responses";
// A carriage return or line feed inside a value would end the header line early and turn the rest
// into a line of its own. The text does not say which header it was.
inline constexpr std::string_view RSHTTPHeaderControlCharacter = "A request header holds a control character";

// TLS transport.
inline constexpr std::string_view RSOSSLCouldNotLoadSSLLibrary = "Could not load SSL library.";
inline constexpr std::string_view RSOSSLLoadingRootCertError = "Could not load root certificate.";
inline constexpr std::string_view RSOSSLLoadingCertError = "Could not load certificate.";
// Names the password because an encrypted key cannot be read with a wrong one, which looks like
// any other load failure.
inline constexpr std::string_view RSOSSLLoadingKeyError = "Could not load key, check password.";
inline constexpr std::string_view RSOSSLModeNotSet = "Mode has not been set.";
inline constexpr std::string_view RSOSSLGetMethodError = "Error geting SSL method.";
inline constexpr std::string_view RSOSSLCreatingContextError = "Error creating SSL context.";
inline constexpr std::string_view RSOSSLSettingCipherError = "SetCipher failed.";
inline constexpr std::string_view RSOSSLDataBindingError = "Error binding data to SSL socket.";
inline constexpr std::string_view RSOSSLAcceptError = "Error accepting connection with SSL.";
inline constexpr std::string_view RSOSSLConnectError = "Error connecting with SSL.";
inline constexpr std::string_view RSOSSLStatusString = "SSL status: \"%s\"";

// Status texts of the component base, one per status value.
inline constexpr std::string_view RSStatusResolving = "Resolving hostname %s.";
inline constexpr std::string_view RSStatusConnecting = "Connecting to %s.";
inline constexpr std::string_view RSStatusConnected = "Connected.";
inline constexpr std::string_view RSStatusDisconnecting = "Disconnecting.";
inline constexpr std::string_view RSStatusDisconnected = "Disconnected.";
// The argument is the whole message. Passing it through %s rather than as the format itself keeps
// a percent sign inside it from being taken for a placeholder.
inline constexpr std::string_view RSStatusText = "%s";

// The text of a Windows Sockets error code of the stack base's table (10004 to 10066); empty for any
// other code. 11001 ("Host not found.") is answered by the system's own stack class, not here.
std::string_view SocketErrorText(std::int32_t ACode);

}  // namespace IdResourceStrings
