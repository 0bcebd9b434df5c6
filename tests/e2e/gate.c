// Test-only stand-in for Windows PowerShell in the end-to-end scenarios, put at its place in the
// prefix for the one scenario that needs an install run caught in the middle. Whenever the
// environment variable LV_E2E_GATE names a file, it stays running while that file exists (at
// most ten minutes), so the run waits at its first PowerShell step until the test lets it go;
// without the variable it ends at once, like a script that did nothing. Exit code 0.
#include <windows.h>

int wmain(void) {
  wchar_t gate[1024];
  DWORD n = GetEnvironmentVariableW(L"LV_E2E_GATE", gate, 1024);
  if (n == 0 || n >= 1024) return 0;
  for (int i = 0; i < 6000 && GetFileAttributesW(gate) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  return 0;
}
