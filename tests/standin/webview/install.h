#pragma once
// For Wine tests: installs the stand-in web view runtime into the prefix where the host looks
// for an installed Evergreen runtime, and removes it again.
//
// Layout made by install(scope, version):
//   %TEMP%\lvstandin\<user|machine>\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll
// registered as the REG_SZ value EBWebView = %TEMP%\lvstandin\<user|machine>\<version> under
//   HKCU\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}   (per user)
//   HKLM\Software\WOW6432Node\Microsoft\EdgeUpdate\ClientState\{F3017226-...}              (machine-wide)
// The DLL stays loaded in any process that attached to it, so give each install a version of
// its own if the files of an earlier one may still be in use.
//
// A scenario against the real installer, in outline:
//   standin::install(standin::scope::perUser);
//   SetEnvironmentVariableW(L"LV_STANDIN_SCRIPT", scriptFile);  // actions, see scripted.cpp
//   SetEnvironmentVariableW(L"LV_STANDIN_LOG", logFile);        // delete it first: appended to
//   run LumaveraSetup.exe (it inherits both), wait for it to end, read the log;
//   standin::uninstall();
#include <windows.h>

#include <string>
#include <string_view>

namespace standin {

enum class scope { perUser, machine };

inline constexpr const wchar_t* kChannels[] = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",  // stable
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // beta
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // dev
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // canary
};
inline constexpr const wchar_t* kStable = kChannels[0];

// The built stand-in, as a Windows path (Wine maps the build tree's Unix paths under Z:).
inline std::wstring builtDll() {
#if defined(LV_STANDIN_DLL)
  std::string unix = LV_STANDIN_DLL;
#else
  std::string unix = LV_BIN_DIR "/standin/EmbeddedBrowserWebView.dll";
#endif
  std::wstring path = L"Z:";
  for (char c : unix) path += c == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(c));
  return path;
}

inline HKEY rootOf(scope s) { return s == scope::perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

inline std::wstring clientStateKey(const wchar_t* channel) {
  return std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + channel;
}

// Registers folder as a runtime of the channel, whether or not anything is there.
inline bool registerRuntime(scope s, const wchar_t* channel, const std::wstring& folder) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(rootOf(s), clientStateKey(channel).c_str(), 0, nullptr, 0,
                      KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  LSTATUS st = RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                              DWORD((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return st == ERROR_SUCCESS;
}

// The versioned folder install() uses.
inline std::wstring runtimeFolder(scope s, std::wstring_view version) {
  wchar_t tmp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
  std::wstring base(tmp, n);
  if (!base.empty() && base.back() != L'\\') base += L'\\';
  return base + L"lvstandin\\" + (s == scope::perUser ? L"user\\" : L"machine\\") + std::wstring(version);
}

// Copies the stand-in into the runtime layout and registers it. Returns the client DLL's
// path, or empty text on failure.
inline std::wstring install(scope s, std::wstring_view version = L"120.0.2210.91",
                            const wchar_t* channel = kStable) {
  std::wstring folder = runtimeFolder(s, version);
  std::wstring dir = folder + L"\\EBWebView\\x64";
  for (std::size_t at = dir.find(L'\\', 3); ; at = dir.find(L'\\', at + 1)) {
    CreateDirectoryW(dir.substr(0, at).c_str(), nullptr);  // existing folders are fine
    if (at == std::wstring::npos) break;
  }
  std::wstring dll = dir + L"\\EmbeddedBrowserWebView.dll";
  // A copy still loaded by this process cannot be replaced; it is the same file anyway.
  if (!CopyFileW(builtDll().c_str(), dll.c_str(), FALSE) && GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES)
    return {};
  return registerRuntime(s, channel, folder) ? dll : std::wstring();
}

// Removes every channel's registration under both roots (the files may still be in use).
inline void uninstall() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    for (const wchar_t* channel : kChannels) {
      HKEY key = nullptr;
      if (RegOpenKeyExW(root, clientStateKey(channel).c_str(), 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key) ==
          ERROR_SUCCESS) {
        RegDeleteValueW(key, L"EBWebView");
        RegCloseKey(key);
      }
    }
}

}  // namespace standin
