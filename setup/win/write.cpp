// Apart from fs.cpp: what only the installer does to files and folders. The uninstaller links
// that object whole, so what it never calls lives here.
#include "setup/win/fs.h"

namespace win {

namespace {

constexpr DWORD chunkMax = 1u << 30;  // WriteFile takes a 32-bit count

bool isSep(char c) { return c == '\\' || c == '/'; }

// "C:\a\b" -> "C:\a"; "C:\a" -> "C:\"; nothing when there is no element left to drop.
std::optional<std::string> parentOf(std::string_view p) {
  while (!p.empty() && isSep(p.back())) p.remove_suffix(1);
  std::size_t cut = p.find_last_of("\\/");
  if (cut == std::string_view::npos) return std::nullopt;
  std::string_view up = p.substr(0, cut);
  while (!up.empty() && isSep(up.back())) up.remove_suffix(1);
  if (up.empty()) return std::nullopt;  // "\x" or "\\server": no folder above to create
  if (up.back() == ':') return std::string(up) + '\\';
  return std::string(up);
}

}  // namespace

bool fileOK(std::string_view path) {
  auto a = attributes(path);
  return a && !(*a & FILE_ATTRIBUTE_DIRECTORY);
}

WinStatus mkdirAll(std::string_view dir) {
  auto w = TRY(widePath("mkdir", dir));
  if (auto a = attributes(dir)) {
    if (*a & FILE_ATTRIBUTE_DIRECTORY) return {};
    return std::unexpected(sysError("mkdir", dir, ERROR_ALREADY_EXISTS));
  }
  if (CreateDirectoryW(w.c_str(), nullptr)) return {};
  DWORD e = GetLastError();
  if (e == ERROR_PATH_NOT_FOUND) {
    if (auto up = parentOf(dir)) {
      TRY_STATUS(mkdirAll(*up));
      if (CreateDirectoryW(w.c_str(), nullptr)) return {};
      e = GetLastError();
    }
  }
  // Another thread or program may have made it meanwhile.
  if (e == ERROR_ALREADY_EXISTS && dirOK(dir)) return {};
  return std::unexpected(sysError("mkdir", dir, e));
}

WinResult<outFile> outFile::create(std::string_view path) {
  auto w = TRY(widePath("open", path));
  outFile f;
  f.h_.reset(CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.h_) return std::unexpected(sysError("open", path, GetLastError()));
  f.path_ = std::string(path);
  return f;
}

WinStatus outFile::write(std::span<const std::uint8_t> bytes) {
  if (!h_) return std::unexpected(sysError("write", path_, ERROR_INVALID_HANDLE));
  while (!bytes.empty()) {
    DWORD want = bytes.size() > chunkMax ? chunkMax : DWORD(bytes.size()), done = 0;
    if (!WriteFile(h_.get(), bytes.data(), want, &done, nullptr))
      return std::unexpected(sysError("write", path_, GetLastError()));
    if (done == 0) return std::unexpected(sysError("write", path_, ERROR_WRITE_FAULT));
    bytes = bytes.subspan(done);
  }
  return {};
}

WinStatus outFile::close() {
  if (!h_) return {};
  if (!CloseHandle(h_.release())) return std::unexpected(sysError("close", path_, GetLastError()));
  return {};
}

WinStatus rename(std::string_view from, std::string_view to) {
  auto wf = TRY(widePath("rename", from));
  auto wt = TRY(widePath("rename", to));
  if (!MoveFileExW(wf.c_str(), wt.c_str(), MOVEFILE_REPLACE_EXISTING))
    return std::unexpected(sysError("rename", to, GetLastError()));
  return {};
}

WinStatus remove(std::string_view path) {
  auto w = TRY(widePath("remove", path));
  if (!DeleteFileW(w.c_str())) return std::unexpected(sysError("remove", path, GetLastError()));
  return {};
}

WinStatus writeFile(std::string_view path, std::span<const std::uint8_t> bytes) {
  auto f = TRY(outFile::create(path));
  TRY_STATUS(f.write(bytes));
  return f.close();
}

std::uint64_t dirSize(std::string_view dir) {
  auto entries = readDir(dir);
  if (!entries) return 0;
  std::uint64_t sum = 0;
  for (const dirEntry& d : *entries) sum += d.isDir() ? dirSize(childPath(dir, d.name)) : d.size;
  return sum;
}

}  // namespace win
