#include "setup/win/registry.h"

#include <cstring>

namespace win::reg {

namespace {

std::string where(std::string_view subkey) { return "HKCU\\" + std::string(subkey); }

WinResult<std::wstring> wideName(std::string_view op, std::string_view name) {
  auto w = wide(name);
  if (!w) return std::unexpected(sysError(op, name, ERROR_INVALID_NAME));
  return std::move(*w);
}

}  // namespace

WinResult<unique_hkey> open(std::string_view subkey, REGSAM access) {
  auto w = TRY(wideName("open", subkey));
  unique_hkey k;
  LSTATUS s = RegOpenKeyExW(HKEY_CURRENT_USER, w.c_str(), 0, access, k.put());
  if (s != ERROR_SUCCESS) return std::unexpected(sysError("open", where(subkey), DWORD(s)));
  return k;
}

WinResult<unique_hkey> create(std::string_view subkey, REGSAM access) {
  auto w = TRY(wideName("create", subkey));
  unique_hkey k;
  LSTATUS s = RegCreateKeyExW(HKEY_CURRENT_USER, w.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                              k.put(), nullptr);
  if (s != ERROR_SUCCESS) return std::unexpected(sysError("create", where(subkey), DWORD(s)));
  return k;
}

WinResult<std::string> getString(HKEY key, std::string_view name) {
  auto w = TRY(wideName("read", name));
  std::vector<wchar_t> buf(64);
  for (;;) {
    DWORD type = 0, size = DWORD(buf.size() * sizeof(wchar_t));
    LSTATUS s = RegQueryValueExW(key, w.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
    if (s == ERROR_MORE_DATA) {  // grow to what it asked for, plus room for a terminator
      buf.resize(size / sizeof(wchar_t) + 2);
      continue;
    }
    if (s != ERROR_SUCCESS) return std::unexpected(sysError("read", name, DWORD(s)));
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::unexpected(sysError("read", name, ERROR_UNSUPPORTED_TYPE));
    std::wstring_view v(buf.data(), size / sizeof(wchar_t));
    if (auto z = v.find(L'\0'); z != std::wstring_view::npos) v = v.substr(0, z);
    return narrow(v);
  }
}

WinStatus setString(HKEY key, std::string_view name, std::string_view value) {
  auto w = TRY(wideName("write", name));
  auto v = wide(value);
  if (!v) return std::unexpected(sysError("write", name, ERROR_INVALID_DATA));
  LSTATUS s = RegSetValueExW(key, w.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v->c_str()),
                             DWORD((v->size() + 1) * sizeof(wchar_t)));
  if (s != ERROR_SUCCESS) return std::unexpected(sysError("write", name, DWORD(s)));
  return {};
}

WinStatus setDword(HKEY key, std::string_view name, std::uint32_t value) {
  auto w = TRY(wideName("write", name));
  BYTE le[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  LSTATUS s = RegSetValueExW(key, w.c_str(), 0, REG_DWORD, le, sizeof le);
  if (s != ERROR_SUCCESS) return std::unexpected(sysError("write", name, DWORD(s)));
  return {};
}

WinStatus deleteValue(HKEY key, std::string_view name) {
  auto w = TRY(wideName("delete", name));
  LSTATUS s = RegDeleteValueW(key, w.c_str());
  if (s != ERROR_SUCCESS) return std::unexpected(sysError("delete", name, DWORD(s)));
  return {};
}

WinStatus deleteKey(std::string_view subkey) {
  auto w = TRY(wideName("delete", subkey));
  LSTATUS s = RegDeleteKeyW(HKEY_CURRENT_USER, w.c_str());
  if (s != ERROR_SUCCESS) return std::unexpected(sysError("delete", where(subkey), DWORD(s)));
  return {};
}

}  // namespace win::reg
