#pragma once
// The current user's registry (HKEY_CURRENT_USER only). Key paths and value names are UTF-8.
// Failures carry the status code the Reg* function returned and the text
// "<operation> HKCU\<key>[\<value>]: <reason>" (see fs.h); notFound() tells a missing key or
// value apart from access denied and the rest.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "setup/win/fs.h"
#include "setup/win/handle.h"

namespace win::reg {

// RegOpenKeyExW under HKEY_CURRENT_USER with exactly the access asked (op "open").
WinResult<unique_hkey> open(std::string_view subkey, REGSAM access);
// RegCreateKeyExW: creates the key and its missing parents, or opens it (op "create").
WinResult<unique_hkey> create(std::string_view subkey, REGSAM access);

// A REG_SZ or REG_EXPAND_SZ value as stored: environment references not expanded, the text up to
// its first zero unit (a stored value without terminator is read whole). A missing value fails
// with notFound(); a value of another type with ERROR_UNSUPPORTED_TYPE (op "read").
WinResult<std::string> getString(HKEY key, std::string_view name);
// REG_SZ, stored with its terminating zero (op "write"). A text holding a NUL fails.
WinStatus setString(HKEY key, std::string_view name, std::string_view value);
WinStatus setDword(HKEY key, std::string_view name, std::uint32_t value);  // REG_DWORD, little-endian
// A missing value fails with notFound(); callers that do not care ignore it (op "delete").
WinStatus deleteValue(HKEY key, std::string_view name);
// RegDeleteKeyW: a key with subkeys is not deleted (fails); a missing key fails with notFound().
WinStatus deleteKey(std::string_view subkey);

}  // namespace win::reg
