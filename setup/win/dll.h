#pragma once
// DLL loading from the system folder only, so that a file planted beside the executable (a
// Downloads folder, typically) is never loaded in its place.
#include <windows.h>

namespace win {

// First thing in each program: every later load by name searches the system folder only.
void restrictDllSearch() noexcept;

// A system library by its file name, loaded from the system folder only, once, for the life of
// the process; null when it cannot be loaded.
HMODULE systemLibrary(const wchar_t* name) noexcept;

// An entry point of a system library, or null when the library or the entry point is missing.
template <class Fn>
Fn systemEntry(const wchar_t* library, const char* entry) noexcept {
  HMODULE m = systemLibrary(library);
  return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, entry))) : nullptr;
}

}  // namespace win
