// Test-only launcher: starts a program, lets it go through its start-up (until it waits for
// input with a window shown, or ends) and then ends it. Exit code: 0 when the program started
// and got that far, 2 when it could not be started, 3 when the loader refused it (an NTSTATUS
// error such as a missing entry point), 4 when it never got ready within the generous limit.
#include <windows.h>
#include <stdio.h>

static DWORD target;

static BOOL CALLBACK visible(HWND w, LPARAM found) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == target && IsWindowVisible(w)) {
    *(BOOL*)found = TRUE;
    return FALSE;
  }
  return TRUE;
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi;
  wchar_t line[2 * MAX_PATH];
  swprintf(line, sizeof line / sizeof *line, L"\"%ls\"", argv[1]);
  if (!CreateProcessW(argv[1], line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) return 2;
  target = pi.dwProcessId;
  int rc = 4;
  // Polled, never a fixed sleep: ready means a window of its own is shown.
  for (int i = 0; i < 1200; i++) {
    if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(pi.hProcess, &code);
      rc = code >= 0xC0000000u ? 3 : 0;
      if (rc) fwprintf(stderr, L"exit code %#lx\n", code);
      break;
    }
    BOOL found = FALSE;
    EnumWindows(visible, (LPARAM)&found);
    if (found) {
      rc = 0;
      break;
    }
  }
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return rc;
}
