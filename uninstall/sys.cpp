#include "uninstall/sys.h"

#include <windows.h>

#include "setup/win/dll.h"
#include "setup/win/fs.h"
#include "setup/win/process.h"
#include "setup/win/registry.h"

namespace sys {

namespace {

// user32 only when a box is shown, and only from the system folder.
int box(std::string_view text, UINT flags) {
  using Fn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  static const Fn messageBox = win::systemEntry<Fn>(L"user32.dll", "MessageBoxW");
  auto t = win::wide(text);
  auto title = win::wide(uninst::title);
  if (!messageBox || !t || !title) return 0;
  return messageBox(nullptr, t->c_str(), title->c_str(), flags | MB_SETFOREGROUND);
}

}  // namespace

void tell(std::string_view text, icon i) { box(text, MB_OK | (i == icon::error ? MB_ICONERROR : MB_ICONINFORMATION)); }

bool ask(std::string_view text) { return box(text, MB_YESNO | MB_ICONQUESTION) == IDYES; }

std::string ownPath() {
  auto p = win::modulePath();
  if (!p) return "";
  auto w = win::wide(*p);
  if (!w) return *p;
  std::wstring buf(w->size() + 1, L'\0');
  for (;;) {
    DWORD n = GetLongPathNameW(w->c_str(), buf.data(), DWORD(buf.size()));
    if (n == 0) return *p;  // keep the name the system gave
    if (n < buf.size()) return win::narrow(std::wstring_view(buf.data(), n));
    buf.resize(n);  // the size it needs, terminator included
  }
}

std::string systemDir() { return win::systemDir().value_or(""); }

std::string systemRoot() {
  std::wstring buf(260, L'\0');
  for (;;) {
    UINT n = GetSystemWindowsDirectoryW(buf.data(), UINT(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) return win::narrow(std::wstring_view(buf.data(), n));
    buf.resize(n);
  }
}

bool exists(std::string_view path) { return win::attributes(path).has_value(); }

std::string readText(std::string_view path) { return win::readFile(path).value_or(""); }

void powershell(std::string_view script) { (void)win::powershell(script); }

void deleteValueIf(std::string_view key, std::string_view name, const std::function<bool(std::string_view)>& ours) {
  auto k = win::reg::open(key, KEY_QUERY_VALUE | KEY_SET_VALUE);
  if (!k) return;
  auto v = win::reg::getString(k->get(), name);
  if (v && ours(*v)) (void)win::reg::deleteValue(k->get(), name);
}

void deleteKey(std::string_view key) { (void)win::reg::deleteKey(key); }

std::optional<std::vector<uninst::entry>> disk::list(const std::string& dir) {
  auto entries = win::readDir(dir);
  if (!entries) return std::nullopt;
  std::vector<uninst::entry> out;
  out.reserve(entries->size());
  for (const win::dirEntry& e : *entries)
    out.push_back({e.name, (e.attrs & FILE_ATTRIBUTE_DIRECTORY) != 0, e.isLink()});
  return out;
}

void disk::removeAll(const std::string& path) { (void)win::removeAll(path); }

uninst::probe disk::identify(const std::string& path) {
  using result = uninst::probe::result;
  auto w = win::widePath("stat", path);
  if (!w) return {result::missing, {}};  // a NUL in the name: no object has it
  // No access asked, so no share mode can refuse it; a folder opens only with backup semantics.
  win::unique_hfile h(CreateFileW(w->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) {
    const DWORD code = GetLastError();
    // Only "nothing of that name" is known not to be the program folder under another name.
    const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
    return {missing ? result::missing : result::unknown, {}};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) return {result::unknown, {}};
  // Two equal numbers on one volume are one object: a 64-bit index that is not unique (ReFS)
  // can only make two folders look alike, which keeps more, never less.
  return {result::found,
          {info.dwVolumeSerialNumber, std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow}};
}

// Not startDetached: the command needs an environment of its own and must inherit no handle.
void start(const uninst::command& c) {
  // The environment block: NAME=value strings, each zero-terminated, one more zero at the end.
  std::wstring env;
  for (const auto& [name, value] : c.env) {
    auto w = win::wide(name + "=" + value);
    if (!w) return;
    env += *w;
    env += L'\0';
  }
  env += L'\0';
  auto exe = win::wide(c.program);
  auto line = win::wide(c.line);
  auto cwd = win::wide(c.cwd);
  if (!exe || !line || !cwd) return;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  // No handle is inherited: the command must not keep anything of ours open. A console of its
  // own without a window, not DETACHED_PROCESS: with it CREATE_NO_WINDOW is ignored, cmd has no
  // console, and the console program it starts for the pause opens a visible one of its own.
  // Either way it is not tied to this process, which has no console to share.
  if (CreateProcessW(exe->c_str(), line->data(), nullptr, nullptr, FALSE,
                     CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, env.data(),
                     cwd->empty() ? nullptr : cwd->c_str(), &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

void sleep(std::chrono::milliseconds d) { Sleep(DWORD(d.count())); }

}  // namespace sys
