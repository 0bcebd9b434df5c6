#include "setup/stdfs.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

fs::path native(std::string p) {
  if constexpr (fs::path::preferred_separator == '/')
    for (char& c : p)
      if (c == '\\') c = '/';
  return fs::path(std::u8string(p.begin(), p.end()));
}

std::unexpected<Error> sysFail(std::string_view op, const std::string& path, std::error_code ec) {
  return fail(std::string(op) + " " + path + ": " + ec.message());
}

std::error_code lastErrno() { return std::error_code(errno ? errno : EIO, std::generic_category()); }

class stdFile final : public outFile {
 public:
  explicit stdFile(std::string path) : path_(std::move(path)) {
    // Unbuffered, so that a full disk shows at the write that hits it.
    f_.rdbuf()->pubsetbuf(nullptr, 0);
  }
  bool open(const fs::path& p) {
    errno = 0;
    f_.open(p, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    return f_.is_open();
  }
  Status write(std::span<const std::uint8_t> b) override {
    errno = 0;
    if (!f_.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size())))
      return sysFail("write", path_, lastErrno());
    return {};
  }
  Status close() override {
    errno = 0;
    f_.close();
    if (f_.fail()) return sysFail("close", path_, lastErrno());
    return {};
  }

 private:
  std::string path_;
  std::fstream f_;
};

}  // namespace

Status stdFs::mkdirAll(const std::string& dir) {
  std::error_code ec;
  const fs::path p = native(dir);
  fs::create_directories(p, ec);
  if (ec) return sysFail("mkdir", dir, ec);
  if (!fs::is_directory(p, ec)) return sysFail("mkdir", dir, std::make_error_code(std::errc::not_a_directory));
  return {};
}

Result<std::unique_ptr<outFile>> stdFs::create(const std::string& path, unsigned mode) {
  auto f = std::make_unique<stdFile>(path);
  const fs::path p = native(path);
  if (!f->open(p)) return sysFail("open", path, lastErrno());
  if (mode & 0111) {
    std::error_code ec;
    fs::permissions(p, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
  }
  return f;
}

Status stdFs::rename(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(native(from), native(to), ec);
  if (ec) return sysFail("rename " + from, to, ec);
  return {};
}

Status stdFs::remove(const std::string& path) {
  std::error_code ec;
  const fs::path p = native(path);
  if (fs::is_directory(fs::symlink_status(p, ec)))
    return sysFail("remove", path, std::make_error_code(std::errc::is_a_directory));
  if (!fs::remove(p, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) return sysFail("remove", path, ec);
  return {};
}

bool stdFs::missing(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(native(path), ec).type() == fs::file_type::not_found;
}

Result<std::string> stdFs::readFile(const std::string& path) {
  errno = 0;
  std::ifstream f(native(path), std::ios::binary);
  if (!f) return sysFail("open", path, lastErrno());
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) return sysFail("read", path, lastErrno());
  return s;
}

std::uint64_t stdFs::dirSize(const std::string& dir) {
  std::uint64_t sum = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(native(dir), fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code e;
    // Links count with nothing here: the standard library gives no size of a link itself.
    if (it->is_regular_file(e) && !it->is_symlink(e)) {
      const auto n = it->file_size(e);
      if (!e) sum += n;
    }
  }
  return sum;
}

Result<dirState> stdFs::makeDir(const std::string& dir) {
  std::error_code ec;
  if (fs::create_directory(native(dir), ec)) return dirState::made;
  if (!ec) return dirState::existed;  // looked at by the library only after mkdir said it exists
  if (ec == std::errc::no_such_file_or_directory) return dirState::noParent;
  return sysFail("mkdir", dir, ec);
}

}  // namespace engine
