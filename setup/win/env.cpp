// Apart from process.cpp, which the uninstaller links whole and which never reads a variable.
#include "setup/win/fs.h"
#include "setup/win/process.h"

namespace win {

std::optional<std::string> getenv(std::string_view name) {
  auto w = wide(name);
  if (!w) return std::nullopt;
  std::wstring buf(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(w->c_str(), buf.data(), DWORD(buf.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    buf.resize(n);  // the size it needs, terminator included
  }
}

}  // namespace win
