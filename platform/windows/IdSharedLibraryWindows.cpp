// Libraries loaded at run time on Windows. The TLS library is OpenSSL 3's 32-bit build, loaded from
// the program's own folder by full path: a bare name would be searched for along the system's
// search order (the current folder among others), where a planted DLL could stand in for it.
#include "util/IdSharedLibrary.h"

#include <windows.h>

#include <vector>

namespace {

std::wstring Wide(const std::string& AUtf8) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, AUtf8.data(), static_cast<int>(AUtf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, AUtf8.data(), static_cast<int>(AUtf8.size()), wide.data(), size);
  return wide;
}

std::string Utf8(const std::wstring& AWide) {
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, AWide.data(), static_cast<int>(AWide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, AWide.data(), static_cast<int>(AWide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

// The folder of the running program, with its trailing separator (UTF-8); empty when unknown.
std::string ProgramFolder() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      std::wstring file(path.data(), length);
      const std::size_t separator = file.find_last_of(L"\\/");
      return separator == std::wstring::npos ? std::string() : Utf8(file.substr(0, separator + 1));
    }
    path.resize(path.size() * 2);  // a long path: try again with more room
  }
}

}  // namespace

void* OpenSharedLibrary(const std::string& AFileName) {
  // With a full path the DLL's own folder is searched first for what it needs (libssl needs
  // libcrypto, loaded just before from the same folder).
  return ::LoadLibraryExW(Wide(AFileName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* FindLibraryFunction(void* ALibrary, const char* AName) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(ALibrary), AName));
}

TIdTlsLibraryFiles PlatformTlsLibraryFiles() {
  const std::string folder = ProgramFolder();
  // Without the program's folder nothing is loaded: a bare name is never tried.
  if (folder.empty()) return {};
  return {folder + "libcrypto-3.dll", folder + "libssl-3.dll"};
}
