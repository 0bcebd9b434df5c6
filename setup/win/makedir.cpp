// Apart from fs.cpp: the uninstaller links that object whole and never makes a folder one by one.
#include "setup/win/fs.h"

namespace win {

WinResult<bool> makeDir(std::string_view dir) {
  auto w = TRY(widePath("mkdir", dir));
  if (CreateDirectoryW(w.c_str(), nullptr)) return true;
  const DWORD e = GetLastError();
  if (e == ERROR_ALREADY_EXISTS && dirOK(dir)) return false;
  return std::unexpected(sysError("mkdir", dir, e));
}

}  // namespace win
