#pragma once
// Files, folders and volumes. Paths are UTF-8 texts with '\' separators, converted to UTF-16 at
// this boundary; a path holding a NUL character fails as an invalid name before any call.
//
// Failures carry the Win32 code and the system error text, built once here as
//   "<operation> <path>: <the system's own reason>"
// for instance "open C:\Prog\a.dll.lvnew: Accès refusé." The reason is FormatMessageW's text
// for the code in the user's language, trailing line breaks removed ("code N" when the system
// has none); the operation is one short word (open, read, write, close, rename, remove, mkdir,
// list, stat, space, label, module, sysdir), so the text stays the platform's, whatever the language.
#include <windows.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "setup/win/handle.h"

namespace win {

// A failed Win32 call: the message as above, and the code for callers that tell cases apart.
// Slices into Error, so TRY works in functions answering Result<T>.
struct winError : Error {
  DWORD code = 0;
  // ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND: nothing of that name (as opposed to
  // access denied, a sharing violation, a drive that is not ready, ...).
  bool notFound() const;
};
template <class T>
using WinResult = std::expected<T, winError>;
using WinStatus = std::expected<void, winError>;

// "<op> <path>: <reason of code>"; path may be empty ("<op>: <reason>").
winError sysError(std::string_view op, std::string_view path, DWORD code);
std::string reason(DWORD code);  // FormatMessageW's text alone, trailing line breaks removed

// UTF-16, zero-terminated by std::wstring; nothing when the text holds a NUL.
std::optional<std::wstring> wide(std::string_view s);
// wide() for a path argument of operation op: a path holding NUL fails as an invalid name. From
// path::longMin UTF-16 units on, the path is given in the \\?\ form of its full form, so that
// every wrapper works at any length without the system's long-path policy (one beginning exactly
// \\?\, \??\ or \\.\ as it is: path::longForm); the error texts keep the path as given.
WinResult<std::wstring> widePath(std::string_view op, std::string_view path);
// GetFullPathNameW's form of the path, which is how every Win32 file call sees it (a trailing
// dot or space dropped where the system drops it); the path as given when the call fails.
std::string fullPath(std::string_view path);
std::string narrow(std::wstring_view s);

// Attributes of the object the path names, links followed: for a symbolic link or junction, the
// attributes of its target (a dangling link fails with the target's code).
WinResult<DWORD> attributes(std::string_view path);
// True when the path names an existing object (links followed) that is not a folder; false on
// every failure.
bool fileOK(std::string_view path);
// True when the path names an existing folder (links followed).
bool dirOK(std::string_view path);

// One entry of a folder as the listing reports it ("." and ".." never appear).
struct dirEntry {
  std::string name;
  DWORD attrs = 0;
  DWORD reparseTag = 0;  // meaningful only with FILE_ATTRIBUTE_REPARSE_POINT
  std::uint64_t size = 0;
  // A name-surrogate reparse point: a symbolic link or a junction, never followed here.
  bool isLink() const;
  // A real folder: the directory bit, and not a link or junction even when it points to one.
  bool isDir() const;
};
// The folder's entries in the system's order. Fails (op "list") when the folder cannot be read:
// missing (notFound), a file, access denied, a drive not ready.
WinResult<std::vector<dirEntry>> readDir(std::string_view dir);

// Creates the folder and every missing parent; an existing folder is success; an existing file of
// that name fails with ERROR_ALREADY_EXISTS (op "mkdir", the path that could not be created).
WinStatus mkdirAll(std::string_view dir);

// A file open for writing; closed when destroyed if close() was not called.
class outFile {
 public:
  // Read-write, created if missing, truncated if present, shared for reading only (op "open").
  static WinResult<outFile> create(std::string_view path);
  WinStatus write(std::span<const std::uint8_t> bytes);  // all the bytes, or fails (op "write")
  WinStatus close();                                      // op "close"; idempotent

 private:
  unique_hfile h_;
  std::string path_;
};

// MoveFileExW with MOVEFILE_REPLACE_EXISTING: replaces a file of the target's name (op "rename",
// path the target).
WinStatus rename(std::string_view from, std::string_view to);
// Deletes a file, not a folder (op "remove"); a missing file fails with notFound().
WinStatus remove(std::string_view path);
// Removes the object with everything in it: a file (read-only cleared first), a link or junction
// (the link itself, never what it points to), or a folder after its content. Goes on past
// failures and reports the first one; a missing path is success.
WinStatus removeAll(std::string_view path);

WinResult<std::string> readFile(std::string_view path);  // the whole content (ops open, read)
// Created or truncated, all the bytes written, closed: fails on the first failure.
WinStatus writeFile(std::string_view path, std::span<const std::uint8_t> bytes);
inline WinStatus writeFile(std::string_view path, std::string_view bytes) {
  return writeFile(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Sum of the listed sizes of everything under dir that is not a folder; links and junctions are
// counted with their own size and not followed; what cannot be read adds nothing.
std::uint64_t dirSize(std::string_view dir);

DWORD logicalDrives();                    // GetLogicalDrives: bit 0 is A:
UINT driveType(std::string_view root);    // GetDriveTypeW, root such as "C:\"
// The volume label of a root ("" when it has none); fails when it cannot be read (no medium,
// disconnected share).
WinResult<std::string> volumeLabel(std::string_view root);
// Free bytes available to the calling user (quotas honoured) on the volume holding path (op
// "space"). The path is handed over unchanged, an empty one included.
WinResult<std::uint64_t> freeBytes(std::string_view path);

WinResult<std::string> modulePath();  // this executable's full path
WinResult<std::string> systemDir();   // GetSystemDirectoryW, such as C:\Windows\system32

// Creates one folder, its parent being there (op "mkdir"): true when made, false when a folder of
// that name was already there, which is looked at only then. A missing parent fails with
// ERROR_PATH_NOT_FOUND; a file of that name with ERROR_ALREADY_EXISTS.
WinResult<bool> makeDir(std::string_view dir);

}  // namespace win
