#include "setup/host/winfs.h"

#include "setup/win/fs.h"

namespace installer {

namespace {

struct winFile final : engine::outFile {
  win::outFile f;
  explicit winFile(win::outFile file) : f(std::move(file)) {}
  Status write(std::span<const std::uint8_t> bytes) override { return f.write(bytes); }
  Status close() override { return f.close(); }
};

}  // namespace

Status winFs::mkdirAll(const std::string& dir) { return win::mkdirAll(dir); }

Result<std::unique_ptr<engine::outFile>> winFs::create(const std::string& p, unsigned) {
  auto f = TRY(win::outFile::create(p));
  return std::make_unique<winFile>(std::move(f));
}

Status winFs::rename(const std::string& from, const std::string& to) { return win::rename(from, to); }
Status winFs::remove(const std::string& p) { return win::remove(p); }

bool winFs::missing(const std::string& p) {
  auto w = win::widePath("stat", p);
  if (!w) return false;
  if (GetFileAttributesW(w->c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD e = GetLastError();
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

Result<std::string> winFs::readFile(const std::string& p) { return win::readFile(p); }
std::uint64_t winFs::dirSize(const std::string& dir) { return win::dirSize(dir); }

Result<engine::dirState> winFs::makeDir(const std::string& dir) {
  auto made = win::makeDir(dir);
  if (made) return *made ? engine::dirState::made : engine::dirState::existed;
  if (made.error().code == ERROR_PATH_NOT_FOUND) return engine::dirState::noParent;
  return std::unexpected(made.error());
}

}  // namespace installer
