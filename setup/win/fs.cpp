#include "setup/win/fs.h"

#include <cstring>

#include "common/path.h"

namespace win {

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string childPath(std::string_view dir, std::string_view name) {
  std::string p(dir);
  if (!p.empty() && !isSep(p.back())) p += '\\';
  p += name;
  return p;
}

bool winError::notFound() const { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

std::string reason(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return "code " + std::to_string(code);
  return narrow(text);
}

winError sysError(std::string_view op, std::string_view path, DWORD code) {
  winError e;
  e.code = code;
  e.msg = std::string(op);
  if (!path.empty()) e.msg.append(" ").append(path);
  e.msg.append(": ").append(reason(code));
  return e;
}

namespace {

std::wstring fullPathW(const std::wstring& p) {
  std::wstring buf(p.size() + 16, L'\0');
  for (;;) {
    DWORD n = GetFullPathNameW(p.c_str(), DWORD(buf.size()), buf.data(), nullptr);
    if (n == 0) return p;
    if (n < buf.size()) return buf.substr(0, n);
    buf.resize(n);  // the size it needs, terminator included
  }
}

}  // namespace

WinResult<std::wstring> widePath(std::string_view op, std::string_view path) {
  auto w = wide(path);
  if (!w) return std::unexpected(sysError(op, path, ERROR_INVALID_NAME));
  if (w->size() < path::longMin) return std::move(*w);  // the usual case, without copies
  const std::u16string l = path::longForm(std::u16string(w->begin(), w->end()), [](std::u16string_view p) {
    const std::wstring f = fullPathW(std::wstring(p.begin(), p.end()));
    return std::u16string(f.begin(), f.end());
  });
  return std::wstring(l.begin(), l.end());
}

std::string fullPath(std::string_view path) {
  auto w = wide(path);
  if (!w || w->empty()) return std::string(path);
  return narrow(fullPathW(*w));
}

std::optional<std::wstring> wide(std::string_view s) {
  if (std::memchr(s.data(), 0, s.size())) return std::nullopt;
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}

std::string narrow(std::wstring_view s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

WinResult<DWORD> attributes(std::string_view path) {
  auto w = TRY(widePath("stat", path));
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return std::unexpected(sysError("stat", path, GetLastError()));
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) return a;
  // GetFileAttributesW describes the link itself; opening it without data access follows it.
  unique_hfile h(CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return std::unexpected(sysError("stat", path, GetLastError()));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) return std::unexpected(sysError("stat", path, GetLastError()));
  return info.dwFileAttributes;
}

bool dirOK(std::string_view path) {
  auto a = attributes(path);
  return a && (*a & FILE_ATTRIBUTE_DIRECTORY);
}

bool dirEntry::isLink() const {
  return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(reparseTag);
}

bool dirEntry::isDir() const { return (attrs & FILE_ATTRIBUTE_DIRECTORY) && !isLink(); }

WinResult<std::vector<dirEntry>> readDir(std::string_view dir) {
  auto w = TRY(widePath("list", dir));
  if (!w.empty() && w.back() != L'\\' && w.back() != L'/') w += L'\\';
  w += L'*';
  std::vector<dirEntry> out;
  WIN32_FIND_DATAW fd;
  unique_hfind h(FindFirstFileExW(w.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH));
  if (!h) {
    DWORD e = GetLastError();
    // An empty volume root has not even "." and ".."; a missing folder says the same code on
    // some systems, so only an existing folder counts as empty.
    if (e == ERROR_FILE_NOT_FOUND && dirOK(dir)) return out;
    return std::unexpected(sysError("list", dir, e));
  }
  for (;;) {
    std::wstring_view name(fd.cFileName);
    if (name != L"." && name != L"..") {
      dirEntry d;
      d.name = narrow(name);
      d.attrs = fd.dwFileAttributes;
      d.reparseTag = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? fd.dwReserved0 : 0;
      d.size = (std::uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
      out.push_back(std::move(d));
    }
    if (!FindNextFileW(h.get(), &fd)) {
      DWORD e = GetLastError();
      if (e == ERROR_NO_MORE_FILES) return out;
      return std::unexpected(sysError("list", dir, e));
    }
  }
}

WinStatus removeAll(std::string_view path) {
  auto w = TRY(widePath("remove", path));
  DWORD a = GetFileAttributesW(w.c_str());  // the object itself: a link is not followed
  if (a == INVALID_FILE_ATTRIBUTES) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return {};
    return std::unexpected(sysError("remove", path, e));
  }
  WinStatus first;
  if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    auto entries = readDir(path);
    if (!entries) first = std::unexpected(entries.error());
    else
      for (const dirEntry& d : *entries) {
        auto r = removeAll(childPath(path, d.name));
        if (!r && first) first = r;
      }
  }
  if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(w.c_str(), a & ~DWORD(FILE_ATTRIBUTE_READONLY));
  BOOL ok = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(w.c_str()) : DeleteFileW(w.c_str());
  if (!ok && first) first = std::unexpected(sysError("remove", path, GetLastError()));
  return first;
}

WinResult<std::string> readFile(std::string_view path) {
  auto w = TRY(widePath("open", path));
  unique_hfile h(CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return std::unexpected(sysError("open", path, GetLastError()));
  std::string out;
  LARGE_INTEGER size;
  if (GetFileSizeEx(h.get(), &size) && size.QuadPart > 0 && size.QuadPart < (1LL << 31)) out.reserve(std::size_t(size.QuadPart));
  char buf[65536];
  for (;;) {  // up to the real end: the size may change while reading
    DWORD got = 0;
    if (!ReadFile(h.get(), buf, sizeof buf, &got, nullptr)) return std::unexpected(sysError("read", path, GetLastError()));
    if (got == 0) return out;
    out.append(buf, got);
  }
}

WinResult<std::string> modulePath() {
  std::wstring buf(260, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0) return std::unexpected(sysError("module", "", GetLastError()));
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    buf.resize(buf.size() * 2);  // truncated: grow and retry
  }
}

WinResult<std::string> systemDir() {
  std::wstring buf(260, L'\0');
  for (;;) {
    UINT n = GetSystemDirectoryW(buf.data(), UINT(buf.size()));
    if (n == 0) return std::unexpected(sysError("sysdir", "", GetLastError()));
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    buf.resize(n);  // the size it needs, terminator included
  }
}

}  // namespace win
