// The Windows Sockets 2 library, loaded while the program runs rather than bound when it is built.
// Every function of the library is reached through a function variable of its own in this
// namespace. Each variable starts at a stub: the first call looks the function up by its export
// name, stores the real address in the variable and continues into it, so later calls go straight
// to the library. "WS2_32.DLL" is loaded by the first StartSocketLibrary; the functions that live in
// the extension library ("TransmitFile", "AcceptEx", ...) are taken from "MSWSOCK.DLL", also loaded
// at run time, when WS2_32 does not export them. Nothing of this file imports from either library at
// link time.
#pragma once

#include <mswsock.h>
#include <windows.h>
#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <span>

// The plain names of the functions that come in an 8-bit and a UTF-16 form are macros of the system
// headers; here they are variables of their own.
#undef WSADuplicateSocket
#undef WSAEnumProtocols
#undef WSASocket
#undef WSAAddressToString
#undef WSAStringToAddress
#undef WSALookupServiceBegin
#undef WSALookupServiceNext
#undef WSAInstallServiceClass
#undef WSAGetServiceClassInfo
#undef WSAEnumNameSpaceProviders
#undef WSAGetServiceClassNameByClassId
#undef WSASetService

namespace IdWinSock2 {

// Not declared by every set of system headers.
using TWSAGetQosByName = BOOL(WSAAPI*)(SOCKET, LPWSABUF, LPQOS);

// X(variable, export name, type): the rows of the stub table, in row order. Where the library
// lives: "WS2_32.DLL", except the last four rows, which may come from "MSWSOCK.DLL".
#define ID_WINSOCK2_ROWS(X)                                                                            \
  X(WSACleanup, "WSACleanup", decltype(&::WSACleanup))                                                 \
  X(accept, "accept", decltype(&::accept))                                                             \
  X(bind, "bind", decltype(&::bind))                                                                   \
  X(closesocket, "closesocket", decltype(&::closesocket))                                              \
  X(connect, "connect", decltype(&::connect))                                                          \
  X(ioctlsocket, "ioctlsocket", decltype(&::ioctlsocket))                                              \
  X(getpeername, "getpeername", decltype(&::getpeername))                                              \
  X(getsockname, "getsockname", decltype(&::getsockname))                                              \
  X(getsockopt, "getsockopt", decltype(&::getsockopt))                                                 \
  X(htonl, "htonl", decltype(&::htonl))                                                                \
  X(htons, "htons", decltype(&::htons))                                                                \
  X(inet_addr, "inet_addr", decltype(&::inet_addr))                                                    \
  X(inet_ntoa, "inet_ntoa", decltype(&::inet_ntoa))                                                    \
  X(listen, "listen", decltype(&::listen))                                                             \
  X(ntohl, "ntohl", decltype(&::ntohl))                                                                \
  X(ntohs, "ntohs", decltype(&::ntohs))                                                                \
  X(recv, "recv", decltype(&::recv))                                                                   \
  X(recvfrom, "recvfrom", decltype(&::recvfrom))                                                       \
  X(select, "select", decltype(&::select))                                                             \
  X(send, "send", decltype(&::send))                                                                   \
  X(sendto, "sendto", decltype(&::sendto))                                                             \
  X(setsockopt, "setsockopt", decltype(&::setsockopt))                                                 \
  X(shutdown, "shutdown", decltype(&::shutdown))                                                       \
  X(socket, "socket", decltype(&::socket))                                                             \
  X(gethostbyaddr, "gethostbyaddr", decltype(&::gethostbyaddr))                                        \
  X(gethostbyname, "gethostbyname", decltype(&::gethostbyname))                                        \
  X(gethostname, "gethostname", decltype(&::gethostname))                                              \
  X(getservbyport, "getservbyport", decltype(&::getservbyport))                                        \
  X(getservbyname, "getservbyname", decltype(&::getservbyname))                                        \
  X(getprotobynumber, "getprotobynumber", decltype(&::getprotobynumber))                               \
  X(getprotobyname, "getprotobyname", decltype(&::getprotobyname))                                     \
  X(WSASetLastError, "WSASetLastError", decltype(&::WSASetLastError))                                  \
  X(WSAGetLastError, "WSAGetLastError", decltype(&::WSAGetLastError))                                  \
  X(WSAIsBlocking, "WSAIsBlocking", decltype(&::WSAIsBlocking))                                        \
  X(WSAUnhookBlockingHook, "WSAUnhookBlockingHook", decltype(&::WSAUnhookBlockingHook))                \
  X(WSASetBlockingHook, "WSASetBlockingHook", decltype(&::WSASetBlockingHook))                         \
  X(WSACancelBlockingCall, "WSACancelBlockingCall", decltype(&::WSACancelBlockingCall))                \
  X(WSAAsyncGetServByName, "WSAAsyncGetServByName", decltype(&::WSAAsyncGetServByName))                \
  X(WSAAsyncGetServByPort, "WSAAsyncGetServByPort", decltype(&::WSAAsyncGetServByPort))                \
  X(WSAAsyncGetProtoByName, "WSAAsyncGetProtoByName", decltype(&::WSAAsyncGetProtoByName))             \
  X(WSAAsyncGetProtoByNumber, "WSAAsyncGetProtoByNumber", decltype(&::WSAAsyncGetProtoByNumber))       \
  X(WSAAsyncGetHostByName, "WSAAsyncGetHostByName", decltype(&::WSAAsyncGetHostByName))                \
  X(WSAAsyncGetHostByAddr, "WSAAsyncGetHostByAddr", decltype(&::WSAAsyncGetHostByAddr))                \
  X(WSACancelAsyncRequest, "WSACancelAsyncRequest", decltype(&::WSACancelAsyncRequest))                \
  X(WSAAsyncSelect, "WSAAsyncSelect", decltype(&::WSAAsyncSelect))                                     \
  X(__WSAFDIsSet, "__WSAFDIsSet", decltype(&::__WSAFDIsSet))                                           \
  X(WSAAccept, "WSAAccept", decltype(&::WSAAccept))                                                    \
  X(WSACloseEvent, "WSACloseEvent", decltype(&::WSACloseEvent))                                        \
  X(WSAConnect, "WSAConnect", decltype(&::WSAConnect))                                                 \
  X(WSACreateEvent, "WSACreateEvent", decltype(&::WSACreateEvent))                                     \
  X(WSADuplicateSocketA, "WSADuplicateSocketA", decltype(&::WSADuplicateSocketA))                      \
  X(WSADuplicateSocketW, "WSADuplicateSocketW", decltype(&::WSADuplicateSocketW))                      \
  X(WSAEnumNetworkEvents, "WSAEnumNetworkEvents", decltype(&::WSAEnumNetworkEvents))                   \
  X(WSAEnumProtocolsA, "WSAEnumProtocolsA", decltype(&::WSAEnumProtocolsA))                            \
  X(WSAEnumProtocolsW, "WSAEnumProtocolsW", decltype(&::WSAEnumProtocolsW))                            \
  X(WSAEventSelect, "WSAEventSelect", decltype(&::WSAEventSelect))                                     \
  X(WSAGetOverlappedResult, "WSAGetOverlappedResult", decltype(&::WSAGetOverlappedResult))             \
  X(WSAGetQosByName, "WSAGetQosByName", TWSAGetQosByName)                                              \
  X(WSAHtonl, "WSAHtonl", decltype(&::WSAHtonl))                                                       \
  X(WSAHtons, "WSAHtons", decltype(&::WSAHtons))                                                       \
  X(WSAIoctl, "WSAIoctl", decltype(&::WSAIoctl))                                                       \
  X(WSAJoinLeaf, "WSAJoinLeaf", decltype(&::WSAJoinLeaf))                                              \
  X(WSANtohl, "WSANtohl", decltype(&::WSANtohl))                                                       \
  X(WSANtohs, "WSANtohs", decltype(&::WSANtohs))                                                       \
  X(WSARecv, "WSARecv", decltype(&::WSARecv))                                                          \
  X(WSARecvDisconnect, "WSARecvDisconnect", decltype(&::WSARecvDisconnect))                            \
  X(WSARecvFrom, "WSARecvFrom", decltype(&::WSARecvFrom))                                              \
  X(WSAResetEvent, "WSAResetEvent", decltype(&::WSAResetEvent))                                        \
  X(WSASend, "WSASend", decltype(&::WSASend))                                                          \
  X(WSASendDisconnect, "WSASendDisconnect", decltype(&::WSASendDisconnect))                            \
  X(WSASendTo, "WSASendTo", decltype(&::WSASendTo))                                                    \
  X(WSASetEvent, "WSASetEvent", decltype(&::WSASetEvent))                                              \
  X(WSASocketA, "WSASocketA", decltype(&::WSASocketA))                                                 \
  X(WSASocketW, "WSASocketW", decltype(&::WSASocketW))                                                 \
  X(WSAWaitForMultipleEvents, "WSAWaitForMultipleEvents", decltype(&::WSAWaitForMultipleEvents))       \
  X(WSAAddressToStringA, "WSAAddressToStringA", decltype(&::WSAAddressToStringA))                      \
  X(WSAAddressToStringW, "WSAAddressToStringW", decltype(&::WSAAddressToStringW))                      \
  X(WSAStringToAddressA, "WSAStringToAddressA", decltype(&::WSAStringToAddressA))                      \
  X(WSAStringToAddressW, "WSAStringToAddressW", decltype(&::WSAStringToAddressW))                      \
  X(WSALookupServiceBeginA, "WSALookupServiceBeginA", decltype(&::WSALookupServiceBeginA))             \
  X(WSALookupServiceBeginW, "WSALookupServiceBeginW", decltype(&::WSALookupServiceBeginW))             \
  X(WSALookupServiceNextA, "WSALookupServiceNextA", decltype(&::WSALookupServiceNextA))                \
  X(WSALookupServiceNextW, "WSALookupServiceNextW", decltype(&::WSALookupServiceNextW))                \
  X(WSALookupServiceEnd, "WSALookupServiceEnd", decltype(&::WSALookupServiceEnd))                      \
  X(WSAInstallServiceClassA, "WSAInstallServiceClassA", decltype(&::WSAInstallServiceClassA))          \
  X(WSAInstallServiceClassW, "WSAInstallServiceClassW", decltype(&::WSAInstallServiceClassW))          \
  X(WSARemoveServiceClass, "WSARemoveServiceClass", decltype(&::WSARemoveServiceClass))                \
  X(WSAGetServiceClassInfoA, "WSAGetServiceClassInfoA", decltype(&::WSAGetServiceClassInfoA))          \
  X(WSAGetServiceClassInfoW, "WSAGetServiceClassInfoW", decltype(&::WSAGetServiceClassInfoW))          \
  X(WSAEnumNameSpaceProvidersA, "WSAEnumNameSpaceProvidersA", decltype(&::WSAEnumNameSpaceProvidersA)) \
  X(WSAEnumNameSpaceProvidersW, "WSAEnumNameSpaceProvidersW", decltype(&::WSAEnumNameSpaceProvidersW)) \
  X(WSAGetServiceClassNameByClassIdA, "WSAGetServiceClassNameByClassIdA",                              \
    decltype(&::WSAGetServiceClassNameByClassIdA))                                                     \
  X(WSAGetServiceClassNameByClassIdW, "WSAGetServiceClassNameByClassIdW",                              \
    decltype(&::WSAGetServiceClassNameByClassIdW))                                                     \
  X(WSASetServiceA, "WSASetServiceA", decltype(&::WSASetServiceA))                                     \
  X(WSASetServiceW, "WSASetServiceW", decltype(&::WSASetServiceW))                                     \
  X(WSAProviderConfigChange, "WSAProviderConfigChange", decltype(&::WSAProviderConfigChange))          \
  X(WSADuplicateSocket, "WSADuplicateSocketA", decltype(&::WSADuplicateSocketA))                       \
  X(WSAEnumProtocols, "WSAEnumProtocolsA", decltype(&::WSAEnumProtocolsA))                             \
  X(WSASocket, "WSASocketA", decltype(&::WSASocketA))                                                  \
  X(WSAAddressToString, "WSAAddressToStringA", decltype(&::WSAAddressToStringA))                       \
  X(WSAStringToAddress, "WSAStringToAddressA", decltype(&::WSAStringToAddressA))                       \
  X(WSALookupServiceBegin, "WSALookupServiceBeginA", decltype(&::WSALookupServiceBeginA))              \
  X(WSALookupServiceNext, "WSALookupServiceNextA", decltype(&::WSALookupServiceNextA))                 \
  X(WSAInstallServiceClass, "WSAInstallServiceClassA", decltype(&::WSAInstallServiceClassA))           \
  X(WSAGetServiceClassInfo, "WSAGetServiceClassInfoA", decltype(&::WSAGetServiceClassInfoA))           \
  X(WSAEnumNameSpaceProviders, "WSAEnumNameSpaceProvidersA", decltype(&::WSAEnumNameSpaceProvidersA))  \
  X(WSAGetServiceClassNameByClassId, "WSAGetServiceClassNameByClassIdA",                               \
    decltype(&::WSAGetServiceClassNameByClassIdA))                                                     \
  X(WSASetService, "WSASetServiceA", decltype(&::WSASetServiceA))                                      \
  X(TransmitFile, "TransmitFile", decltype(&::TransmitFile))                                           \
  X(AcceptEx, "AcceptEx", decltype(&::AcceptEx))                                                       \
  X(GetAcceptExSockaddrs, "GetAcceptExSockaddrs", decltype(&::GetAcceptExSockaddrs))                   \
  X(WSARecvEx, "WSARecvEx", decltype(&::WSARecvEx))

// The function variables, called exactly like the library functions of their names.
#define ID_WINSOCK2_DECLARE(AVariable, AExport, AType) extern AType AVariable;
ID_WINSOCK2_ROWS(ID_WINSOCK2_DECLARE)
#undef ID_WINSOCK2_DECLARE

// One row of the stub table.
struct TSocketStubRow {
  const char* ExportName;           // looked up with GetProcAddress; tests may point it elsewhere
  bool InExtensionLibrary;          // also looked for in "MSWSOCK.DLL" when WS2_32 lacks it
  void (*PointAtStub)();            // sets the row's variable to the row's stub
  bool (*AtStub)();                 // whether the variable still points at its stub
  void (*Store)(FARPROC AAddress);  // sets the variable to a resolved address
};

// The 112 rows, in row order.
std::span<TSocketStubRow> SocketStubTable();

// The library's "WSAStartup", loading the library first; when it is loaded already, 0 at once and
// "WSAStartup" is not called again. A library that cannot be loaded raises EIdWS2StubError.
std::int32_t StartSocketLibrary(std::uint16_t AVersion, WSADATA& VData);
// Used by the stubs: the address of the row's function, stored in its variable. Raises
// EIdWS2StubError with the export name when the library is not loaded (code 10093) or has no such
// export.
FARPROC ResolveSocketFunction(std::size_t ARow);
// Points every variable at its stub and forgets the library.
void ResetSocketStubs();
// Releases the libraries once, then points every variable at its stub again.
void UnloadSocketLibrary();

}  // namespace IdWinSock2
