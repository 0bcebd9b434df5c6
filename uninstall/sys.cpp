#include "uninstall/sys.h"

#include <windows.h>

#include "common/text.h"
#include "setup/ps.h"
#include "setup/win/dll.h"
#include "setup/win/handle.h"

// The Win32 calls the uninstaller needs of files, processes and the registry, written here while
// the shared wrappers for them are not in place.
namespace sys {

namespace {

std::optional<std::wstring> wide(std::string_view s) {
  if (text::hasNul(s)) return std::nullopt;
  const std::u16string u = text::utf16(s);
  return std::wstring(u.begin(), u.end());
}

std::string narrow(std::wstring_view w) {
  return text::utf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

// Calls fill(buffer, capacity) until the answer fits; fill answers the length written, or the
// capacity needed when the buffer is too small, or 0 on failure.
template <class Fill>
std::string grown(Fill fill) {
  std::wstring buf(260, L'\0');
  for (;;) {
    const DWORD n = fill(buf.data(), DWORD(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    buf.resize(n > buf.size() ? n : buf.size() * 2);
  }
}

// user32 only when a box is shown, and only from the system folder.
int box(std::string_view text, UINT flags) {
  using Fn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  static const Fn messageBox = win::systemEntry<Fn>(L"user32.dll", "MessageBoxW");
  auto t = wide(text);
  auto title = wide(uninst::title);
  if (!messageBox || !t || !title) return 0;
  return messageBox(nullptr, t->c_str(), title->c_str(), flags | MB_SETFOREGROUND);
}

}  // namespace

void tell(std::string_view text, icon i) { box(text, MB_OK | (i == icon::error ? MB_ICONERROR : MB_ICONINFORMATION)); }

bool ask(std::string_view text) { return box(text, MB_YESNO | MB_ICONQUESTION) == IDYES; }

std::string ownPath() {
  // GetModuleFileNameW answers the capacity itself when it truncates.
  const std::string p = grown([](wchar_t* b, DWORD n) { return GetModuleFileNameW(nullptr, b, n); });
  auto w = wide(p);
  if (!w) return p;
  const std::string l = grown([&](wchar_t* b, DWORD n) { return GetLongPathNameW(w->c_str(), b, n); });
  return l.empty() ? p : l;
}

std::string systemDir() {
  return grown([](wchar_t* b, DWORD n) { return DWORD(GetSystemDirectoryW(b, n)); });
}

std::string systemRoot() {
  return grown([](wchar_t* b, DWORD n) { return DWORD(GetSystemWindowsDirectoryW(b, n)); });
}

bool exists(std::string_view path) {
  auto w = wide(path);
  return w && GetFileAttributesW(w->c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string readText(std::string_view path) {
  auto w = wide(path);
  if (!w) return "";
  win::unique_hfile f(CreateFileW(w->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  // A configuration file is small; anything beyond 16 MB is not one.
  if (!f || !GetFileSizeEx(f.get(), &size) || size.QuadPart > (16 << 20)) return "";
  std::string bytes(std::size_t(size.QuadPart), '\0');
  DWORD got = 0;
  if (!bytes.empty() && (!ReadFile(f.get(), bytes.data(), DWORD(bytes.size()), &got, nullptr) || got != bytes.size()))
    return "";
  return bytes;
}

void powershell(std::string_view script) {
  const std::string sys = systemDir();
  if (sys.empty()) return;
  // By its full path: a folder on PATH that the user can write to must never decide what runs.
  const std::string exe = sys + "\\WindowsPowerShell\\v1.0\\powershell.exe";
  std::vector<std::string> args = ps::runnerArgs(script);
  args.insert(args.begin(), exe);
  auto wexe = wide(exe);
  auto line = wide(ps::commandLine(args));
  if (!wexe || !line) return;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  win::unique_hfile nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                    OPEN_EXISTING, 0, nullptr));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW | (nul ? STARTF_USESTDHANDLES : 0);
  si.wShowWindow = SW_HIDE;
  si.hStdInput = si.hStdOutput = si.hStdError = nul.get();
  PROCESS_INFORMATION pi{};
  // The NUL handle is the only inheritable one this program holds.
  if (!CreateProcessW(wexe->c_str(), line->data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return;
  win::unique_handle process(pi.hProcess), thread(pi.hThread);
  WaitForSingleObject(process.get(), INFINITE);
}

void deleteValueIf(std::string_view key, std::string_view name, const std::function<bool(std::string_view)>& ours) {
  auto k16 = wide(key);
  auto n16 = wide(name);
  win::unique_hkey k;
  if (!k16 || !n16 || RegOpenKeyExW(HKEY_CURRENT_USER, k16->c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, k.put()) != ERROR_SUCCESS)
    return;
  std::wstring buf(128, L'\0');
  for (;;) {
    DWORD type = 0, size = DWORD(buf.size() * sizeof(wchar_t));
    LSTATUS s = RegQueryValueExW(k.get(), n16->c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
    if (s == ERROR_MORE_DATA) {
      buf.resize(size / sizeof(wchar_t) + 2);
      continue;
    }
    if (s != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return;
    std::wstring_view v(buf.data(), size / sizeof(wchar_t));
    if (auto z = v.find(L'\0'); z != v.npos) v = v.substr(0, z);
    if (ours(narrow(v))) RegDeleteValueW(k.get(), n16->c_str());
    return;
  }
}

void deleteKey(std::string_view key) {
  if (auto w = wide(key)) RegDeleteKeyW(HKEY_CURRENT_USER, w->c_str());
}

std::optional<std::vector<uninst::entry>> disk::list(const std::string& dir) {
  auto w = wide(dir + "\\*");
  if (!w) return std::nullopt;
  WIN32_FIND_DATAW fd;
  win::unique_hfind h(FindFirstFileExW(w->c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0));
  if (!h) return std::nullopt;
  std::vector<uninst::entry> out;
  do {
    const std::wstring_view n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    // Symbolic links and junctions (name surrogates) are links: removed, never entered.
    const bool link = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (fd.dwReserved0 & 0x20000000);
    out.push_back({narrow(n), (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, link});
  } while (FindNextFileW(h.get(), &fd));
  if (GetLastError() != ERROR_NO_MORE_FILES) return std::nullopt;
  return out;
}

void disk::removeAll(const std::string& path) {
  auto w = wide(path);
  if (!w) return;
  const DWORD a = GetFileAttributesW(w->c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  const bool link = a & FILE_ATTRIBUTE_REPARSE_POINT;
  if ((a & FILE_ATTRIBUTE_READONLY) && !link) SetFileAttributesW(w->c_str(), a & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(w->c_str());
    return;
  }
  // A folder link goes as itself; a real folder after its content.
  if (!link)
    if (auto entries = list(path))
      for (const uninst::entry& e : *entries) removeAll(path + "\\" + e.name);
  RemoveDirectoryW(w->c_str());
}

void start(const uninst::command& c) {
  // The environment block: NAME=value strings, each zero-terminated, one more zero at the end.
  std::wstring env;
  for (const auto& [name, value] : c.env) {
    auto w = wide(name + "=" + value);
    if (!w) return;
    env += *w;
    env += L'\0';
  }
  env += L'\0';
  auto exe = wide(c.program);
  auto line = wide(c.line);
  auto cwd = wide(c.cwd);
  if (!exe || !line || !cwd) return;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  // No handle is inherited: the command must not keep anything of ours open.
  if (CreateProcessW(exe->c_str(), line->data(), nullptr, nullptr, FALSE,
                     CREATE_NO_WINDOW | DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, env.data(),
                     cwd->empty() ? nullptr : cwd->c_str(), &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

void sleep(std::chrono::milliseconds d) { Sleep(DWORD(d.count())); }

}  // namespace sys
