#include "setup/win/process.h"

#include <vector>

#include "setup/ps.h"

namespace win {

namespace {

// The three standard handles of a child: one inheritable handle on the NUL device, and an
// attribute list so that the child inherits that handle and no other of ours.
struct nulStdio {
  unique_hfile nul;
  std::vector<char> attrBuf;
  LPPROC_THREAD_ATTRIBUTE_LIST attrs = nullptr;
  HANDLE list[1] = {};

  ~nulStdio() {
    if (attrs) DeleteProcThreadAttributeList(attrs);
  }

  WinStatus init(STARTUPINFOEXW& si, std::string_view exe) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    nul.reset(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                          OPEN_EXISTING, 0, nullptr));
    if (!nul) return std::unexpected(sysError("start", exe, GetLastError()));
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attrBuf.resize(size);
    auto* a = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
    if (!InitializeProcThreadAttributeList(a, 1, 0, &size)) return std::unexpected(sysError("start", exe, GetLastError()));
    attrs = a;
    list[0] = nul.get();
    if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list, sizeof list, nullptr, nullptr))
      return std::unexpected(sysError("start", exe, GetLastError()));
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = si.StartupInfo.hStdOutput = si.StartupInfo.hStdError = nul.get();
    si.lpAttributeList = attrs;
    return {};
  }
};

WinResult<PROCESS_INFORMATION> start(std::string_view exe, std::string_view cmdLine, std::string_view cwd,
                                     DWORD flags, window win) {
  auto wexe = wide(exe);
  auto wcmd = wide(cmdLine);
  auto wcwd = wide(cwd);
  if (!wexe || !wcmd || !wcwd) return std::unexpected(sysError("start", exe, ERROR_INVALID_NAME));
  STARTUPINFOEXW si{};
  nulStdio io;
  TRY_STATUS(io.init(si, exe));
  if (win == window::hidden) {
    si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line: it gets a private copy.
  if (!CreateProcessW(wexe->c_str(), wcmd->data(), nullptr, nullptr, TRUE, flags | EXTENDED_STARTUPINFO_PRESENT,
                      nullptr, cwd.empty() ? nullptr : wcwd->c_str(), &si.StartupInfo, &pi))
    return std::unexpected(sysError("start", exe, GetLastError()));
  return pi;
}

}  // namespace

WinResult<DWORD> runHidden(std::string_view exe, std::string_view cmdLine, std::string_view cwd) {
  auto pi = TRY(start(exe, cmdLine, cwd, CREATE_NO_WINDOW, window::hidden));
  unique_handle process(pi.hProcess), thread(pi.hThread);
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0)
    return std::unexpected(sysError("wait", exe, GetLastError()));
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return std::unexpected(sysError("wait", exe, GetLastError()));
  return code;
}

WinStatus startDetached(std::string_view exe, std::string_view cmdLine, std::string_view cwd, DWORD flags,
                        window win) {
  auto pi = TRY(start(exe, cmdLine, cwd, flags, win));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return {};
}

WinResult<std::string> powershellExe() {
  // By its full path: a folder on PATH that the user can write to, or the current folder, must
  // never decide which program runs the installer's scripts.
  auto sys = TRY(systemDir());
  return sys + "\\WindowsPowerShell\\v1.0\\powershell.exe";
}

Status powershell(std::string_view script) {
  auto sys = TRY(systemDir());
  auto exe = TRY(powershellExe());
  std::vector<std::string> args{exe};
  for (std::string& a : ps::runnerArgs(script)) args.push_back(std::move(a));
  // Not the installer's current folder (often Downloads): nothing there may be picked up by a
  // script's relative names or by the child's own look-ups.
  DWORD code = TRY(runHidden(exe, ps::commandLine(args), sys));
  if (code != 0) return fail("powershell: exit code " + std::to_string(code));
  return {};
}

void noErrorBoxes() noexcept { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

}  // namespace win
