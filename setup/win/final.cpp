// Apart from fs.cpp: only the installer resolves names; the uninstaller compares identities.
#include "setup/win/fs.h"

namespace win {

namespace {

// GetFinalPathNameByHandleW's text, grown until it fits; 0 and the error when it fails.
DWORD finalOf(HANDLE h, DWORD flags, std::wstring& out) {
  out.assign(260, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h, out.data(), DWORD(out.size()), FILE_NAME_NORMALIZED | flags);
    if (n == 0) return GetLastError();
    if (n < out.size()) {
      out.resize(n);
      return 0;
    }
    out.resize(n);  // the size it needs, terminator included
  }
}

}  // namespace

WinResult<std::string> finalPath(std::string_view path) {
  auto w = TRY(widePath("stat", path));
  // No access asked, so no share mode can refuse it; a folder opens only with backup semantics.
  unique_hfile h(CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return std::unexpected(sysError("stat", path, GetLastError()));
  std::wstring f;
  // A volume without a drive letter has no DOS name ("ERROR_PATH_NOT_FOUND ... use the volume
  // GUID path"), and every name on it then gets the GUID form, so both sides still compare.
  DWORD e = finalOf(h.get(), VOLUME_NAME_DOS, f);
  if (e != 0) e = finalOf(h.get(), VOLUME_NAME_GUID, f);
  // The name was there: a failure to resolve it is not a missing name.
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) e = ERROR_CANT_RESOLVE_FILENAME;
  if (e != 0) return std::unexpected(sysError("stat", path, e));
  // The answer uses the \\?\ syntax: \\?\C:\… and \\?\UNC\server\share\… are the usual names.
  std::wstring_view v(f);
  if (v.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + narrow(v.substr(8));
  if (v.size() >= 6 && v.starts_with(L"\\\\?\\") && v[5] == L':') return narrow(v.substr(4));
  return narrow(v);
}

}  // namespace win
