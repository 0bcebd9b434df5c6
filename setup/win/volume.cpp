#include "setup/win/fs.h"

// Drives and volumes: what the folder browser's top level and the free-space line ask, kept
// apart from the file operations so that the uninstaller, which needs none of it, links none.

namespace win {

DWORD logicalDrives() { return GetLogicalDrives(); }

UINT driveType(std::string_view root) {
  auto w = wide(root);
  return w ? GetDriveTypeW(w->c_str()) : DRIVE_NO_ROOT_DIR;
}

WinResult<std::string> volumeLabel(std::string_view root) {
  auto w = TRY(widePath("label", root));
  wchar_t label[MAX_PATH + 1] = {};  // the volume-label limit the call documents, not a path
  if (!GetVolumeInformationW(w.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
    return std::unexpected(sysError("label", root, GetLastError()));
  label[MAX_PATH] = 0;
  return narrow(label);
}

WinResult<std::uint64_t> freeBytes(std::string_view path) {
  auto w = TRY(widePath("space", path));
  ULARGE_INTEGER avail;
  if (!GetDiskFreeSpaceExW(w.c_str(), &avail, nullptr, nullptr))
    return std::unexpected(sysError("space", path, GetLastError()));
  return avail.QuadPart;
}

}  // namespace win
