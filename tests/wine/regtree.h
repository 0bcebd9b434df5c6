#pragma once
// Test clean-up: a registry key under HKEY_CURRENT_USER with everything below it, deleted
// depth first (Wine's RegDeleteTreeW leaves deep trees behind), and names unique across runs
// of the same prefix.
#include <windows.h>

#include <atomic>
#include <string>

namespace lvtest {

inline void deleteTree(HKEY parent, const std::wstring& name) {
  HKEY k;
  if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
  for (;;) {
    wchar_t sub[256];
    DWORD len = 256;
    if (RegEnumKeyExW(k, 0, sub, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::wstring child(sub, len);
    deleteTree(k, child);
    if (RegDeleteKeyW(k, child.c_str()) != ERROR_SUCCESS) break;  // never loop on a stuck key
  }
  RegCloseKey(k);
  RegDeleteKeyW(parent, name.c_str());
}

inline std::string uniqueName(const char* prefix) {
  static std::atomic<int> n{0};
  return prefix + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64()) + "_" +
         std::to_string(n++);
}

}  // namespace lvtest
