#include "setup/win/dll.h"

namespace win {

void restrictDllSearch() noexcept {
  // Also drops the current folder from the search of the libraries loaded afterwards.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE systemLibrary(const wchar_t* name) noexcept {
  // The module stays loaded until the process ends, so no owner closes it.
  return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace win
