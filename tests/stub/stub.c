// Test-only stand-in for the product's programs (the launcher Lumavera.exe and the server
// runtime node.exe); the sample payload carries copies of it under those names. Never shipped.
//
// On every start it writes one record to the record folder "<its own full path>.trace" (see
// record.h), UTF-8:
//     <working folder> TAB <full command line> LF
// and then, by its arguments:
//     (none)          exits at once
//     wait N          stays running N seconds (so stopping and killing can be tested)
//     hold PATH N     opens PATH for reading and writing with no sharing at all, creating it
//                     when missing, so nobody can delete, rename over or open it, and stays
//                     running N seconds with it open
// Anything else is ignored. The exit code is always 0.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "tests/stub/record.h"

static wchar_t* ownPath(void) {
  for (DWORD cap = 256;; cap *= 2) {
    wchar_t* buf = malloc(cap * sizeof *buf);
    if (!buf) return NULL;
    DWORD n = GetModuleFileNameW(NULL, buf, cap);
    if (n == 0) {
      free(buf);
      return NULL;
    }
    if (n < cap) return buf;
    free(buf);
  }
}

static wchar_t* workingFolder(void) {
  DWORD cap = GetCurrentDirectoryW(0, NULL);
  wchar_t* buf = cap ? malloc(cap * sizeof *buf) : NULL;
  if (buf && GetCurrentDirectoryW(cap, buf) == 0) buf[0] = 0;
  return buf;
}

// The UTF-8 form of text without its terminator, written at dst; returns the byte count. With
// dst null it only counts.
static int utf8(const wchar_t* text, char* dst, int cap) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, dst, cap, NULL, NULL);
  return n > 0 ? n - 1 : 0;
}

static void trace(void) {
  wchar_t* self = ownPath();
  wchar_t* cwd = workingFolder();
  const wchar_t* cmd = GetCommandLineW();
  if (!self || !cwd) return;
  int cwdLen = utf8(cwd, NULL, 0), cmdLen = utf8(cmd, NULL, 0);
  int cap = cwdLen + cmdLen + 3;  // tab, line feed, and the terminator that the conversion writes
  char* line = malloc(cap);
  size_t selfLen = wcslen(self);
  wchar_t* tracePath = malloc((selfLen + 7) * sizeof *tracePath);
  if (!line || !tracePath) return;
  int len = utf8(cwd, line, cap);
  line[len++] = '\t';
  len += utf8(cmd, line + len, cap - len);
  line[len++] = '\n';
  memcpy(tracePath, self, selfLen * sizeof *self);
  memcpy(tracePath + selfLen, L".trace", 7 * sizeof *self);
  lvWriteRecord(tracePath, line, (DWORD)len);
}

static DWORD seconds(const wchar_t* text) {
  unsigned long n = wcstoul(text, NULL, 10);
  return n > 86400 ? 86400 * 1000 : (DWORD)n * 1000;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE prev, PWSTR args, int show) {
  (void)instance, (void)prev, (void)args, (void)show;
  trace();
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 0;
  if (argc == 3 && lstrcmpW(argv[1], L"wait") == 0) {
    Sleep(seconds(argv[2]));
  } else if (argc == 4 && lstrcmpW(argv[1], L"hold") == 0) {
    HANDLE f = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    Sleep(seconds(argv[3]));
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  }
  return 0;
}
