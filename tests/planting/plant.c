// Test-only DLL, copied under the names of libraries that programs commonly load by name. Once
// loaded it leaves "<its own path>.loaded" holding the path of the program that loaded it.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t mark[MAX_PATH + 16], host[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, mark, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  lstrcatW(mark, L".loaded");
  DWORD h = GetModuleFileNameW(NULL, host, MAX_PATH);
  HANDLE f = CreateFileW(mark, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD done;
    WriteFile(f, host, h * sizeof(wchar_t), &done, NULL);
    CloseHandle(f);
  }
  return TRUE;
}
