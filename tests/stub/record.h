// One record of a test fixture that several processes may write at the same moment (the stub's
// starts, the PowerShell stand-in's scripts, the URLs the stand-in browser was asked to open).
// Test-only, C and C++.
//
// A shared file would need appends to be atomic across processes, and Wine's are not: for a
// handle with append access only, it reads the file's size and then writes at that offset, so
// two writers side by side overwrite each other's line. Instead every record is a file of its
// own in the record folder: written whole under a temporary name, then renamed to the first
// free number. A rename that must not replace is one step inside the Wine server, so no two
// records can take one number, and a reader never sees half a record.
//
// The folder: "<folder>\000001", "<folder>\000002", ... in the order the records were
// completed; names starting with '~' are records still being written. Reading the numbered
// files in name order and joining them gives what a perfect shared append would have held.
#pragma once
#include <windows.h>
#include <wchar.h>

// Writes len bytes at data as the next record of folder (made when missing). Returns nonzero
// on success.
static int lvWriteRecord(const wchar_t* folder, const void* data, DWORD len) {
  wchar_t tmp[MAX_PATH + 64], dst[MAX_PATH + 64];
  if (wcslen(folder) > MAX_PATH) return 0;
  if (!CreateDirectoryW(folder, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  swprintf(tmp, sizeof tmp / sizeof *tmp, L"%ls\\~%lu-%lu", folder, GetCurrentProcessId(), GetCurrentThreadId());
  HANDLE f = CreateFileW(tmp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD put = 0;
  BOOL ok = WriteFile(f, data, len, &put, NULL) && put == len;
  ok = CloseHandle(f) && ok;
  for (unsigned long n = 1; ok && n < 1000000; ++n) {
    swprintf(dst, sizeof dst / sizeof *dst, L"%ls\\%06lu", folder, n);
    if (MoveFileExW(tmp, dst, 0)) return 1;
    DWORD e = GetLastError();
    if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS) break;
  }
  DeleteFileW(tmp);
  return 0;
}
