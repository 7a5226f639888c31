#include "platform/windows/IdWinSock2.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdSysUtils.h"

namespace IdWinSock2 {

namespace {

// The standard's code for a call made while the library is not started.
constexpr std::int32_t WSANOTINITIALISED_CODE = 10093;
constexpr const char* SocketLibraryName = "WS2_32.DLL";
constexpr const char* ExtensionLibraryName = "MSWSOCK.DLL";

std::atomic<HMODULE> socketLibraryHandle = nullptr;
std::atomic<HMODULE> extensionLibraryHandle = nullptr;

// Row numbers, in table order.
enum TRow : std::size_t {
#define ID_WINSOCK2_ROW(AVariable, AExport, AType) row_##AVariable,
  ID_WINSOCK2_ROWS(ID_WINSOCK2_ROW)
#undef ID_WINSOCK2_ROW
      RowCount
};
static_assert(RowCount == 112, "one row for each function of the library");

// A looked-up address as the function type it has. The detour through the generic function type
// says that the type is known to match, which the compiler cannot see.
template <class Function>
Function FunctionAt(FARPROC AAddress) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(AAddress));
}

// The stub of one row: resolves the row, then continues into the library function with the
// caller's arguments, whose result goes straight back to the caller.
template <std::size_t Row, class Function>
struct TStub;
template <std::size_t Row, class Result, class... Arguments>
struct TStub<Row, Result(WSAAPI*)(Arguments...)> {
  static Result WSAAPI Call(Arguments... AArguments) {
    const auto function = FunctionAt<Result(WSAAPI*)(Arguments...)>(ResolveSocketFunction(Row));
    return function(AArguments...);
  }
};

bool IsExtensionRow(std::size_t ARow) {
  return ARow >= row_TransmitFile;
}

[[noreturn]] void RaiseCallError(const char* AExportName, std::int32_t ACode) {
  throw EIdWS2StubError::CreateForCall(Format(IdResourceStrings::RSWS2CallError, {std::string(AExportName)}), ACode);
}

// "MSWSOCK.DLL", loaded on first need; null when it cannot be loaded.
HMODULE ExtensionLibrary() {
  if (HMODULE loaded = extensionLibraryHandle.load()) return loaded;
  HMODULE library = ::LoadLibraryA(ExtensionLibraryName);
  HMODULE expected = nullptr;
  if (library != nullptr && !extensionLibraryHandle.compare_exchange_strong(expected, library)) {
    ::FreeLibrary(library);  // another thread loaded it first
    return expected;
  }
  return library;
}

void UnloadAtExit() {
  UnloadSocketLibrary();
}

}  // namespace

// Every variable starts at its stub, so program start needs no step to set them.
#define ID_WINSOCK2_DEFINE(AVariable, AExport, AType) AType AVariable = &TStub<row_##AVariable, AType>::Call;
ID_WINSOCK2_ROWS(ID_WINSOCK2_DEFINE)
#undef ID_WINSOCK2_DEFINE

std::span<TSocketStubRow> SocketStubTable() {
#define ID_WINSOCK2_TABLE_ROW(AVariable, AExport, AType)                                                             \
  TSocketStubRow{AExport, IsExtensionRow(row_##AVariable), [] { AVariable = &TStub<row_##AVariable, AType>::Call; }, \
                 [] { return AVariable == &TStub<row_##AVariable, AType>::Call; },                                   \
                 [](FARPROC AAddress) { AVariable = FunctionAt<AType>(AAddress); }},
  static TSocketStubRow table[] = {ID_WINSOCK2_ROWS(ID_WINSOCK2_TABLE_ROW)};
#undef ID_WINSOCK2_TABLE_ROW
  return table;
}

std::int32_t StartSocketLibrary(std::uint16_t AVersion, WSADATA& VData) {
  if (socketLibraryHandle.load() != nullptr) return 0;
  HMODULE library = ::LoadLibraryA(SocketLibraryName);
  if (library == nullptr) {
    const auto code = static_cast<std::int32_t>(::GetLastError());
    throw EIdWS2StubError::CreateForCall(Format(IdResourceStrings::RSWS2LoadError, {SocketLibraryName}), code);
  }
  socketLibraryHandle = library;
  static const bool unloadRegistered = std::atexit(&UnloadAtExit) == 0;
  static_cast<void>(unloadRegistered);
  const auto startup = FunctionAt<decltype(&::WSAStartup)>(::GetProcAddress(library, "WSAStartup"));
  if (startup == nullptr) RaiseCallError("WSAStartup", static_cast<std::int32_t>(::GetLastError()));
  return startup(AVersion, &VData);
}

FARPROC ResolveSocketFunction(std::size_t ARow) {
  TSocketStubRow& row = SocketStubTable()[ARow];
  HMODULE library = socketLibraryHandle.load();
  if (library == nullptr) RaiseCallError(row.ExportName, WSANOTINITIALISED_CODE);
  FARPROC address = ::GetProcAddress(library, row.ExportName);
  if (address == nullptr && row.InExtensionLibrary) {
    if (HMODULE extension = ExtensionLibrary()) address = ::GetProcAddress(extension, row.ExportName);
  }
  if (address == nullptr) RaiseCallError(row.ExportName, static_cast<std::int32_t>(::GetLastError()));
  row.Store(address);
  return address;
}

void ResetSocketStubs() {
  socketLibraryHandle = nullptr;
  for (const TSocketStubRow& row : SocketStubTable()) row.PointAtStub();
}

void UnloadSocketLibrary() {
  HMODULE library = socketLibraryHandle.exchange(nullptr);
  if (library == nullptr) return;
  if (HMODULE extension = extensionLibraryHandle.exchange(nullptr)) ::FreeLibrary(extension);
  ::FreeLibrary(library);
  ResetSocketStubs();
}

}  // namespace IdWinSock2
