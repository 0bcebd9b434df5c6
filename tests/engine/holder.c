// Test-only: holds a file open as a virus scanner does when it reads a file just written, for
// reading and sharing nothing but reading, until told to let go.
//     holder PATH     opens PATH, writes "held" (or "failed") and a line feed to its standard
//                     output, then waits until its standard input ends, closes PATH and exits
#include <windows.h>
#include <shellapi.h>

static void say(const char* text) {
  DWORD done = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, lstrlenA(text), &done, NULL);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE prev, PWSTR args, int show) {
  (void)instance, (void)prev, (void)args, (void)show;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 2) return 2;
  HANDLE f = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (f == INVALID_HANDLE_VALUE) {
    say("failed\n");
    return 1;
  }
  say("held\n");
  char buf[64];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, NULL) && got > 0) {
  }
  CloseHandle(f);
  return 0;
}
