#pragma once
// Test doubles for the install engine: a temporary folder, a clock that only moves when told,
// and a native file system whose renames and writes can be made to fail.
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/path.h"
#include "setup/stdfs.h"

namespace enginetest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
// win: the same folder as the engine names it (a cleaned path, '\' separators).
struct tempDir {
  fs::path dir;
  std::string win;
  tempDir() {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("lvtest-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
    const std::u8string u = dir.u8string();
    win = path::clean(std::string(u.begin(), u.end()));
  }
  ~tempDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string operator/(std::string_view rel) const { return path::join(win, rel); }
};

// The native form of a path the engine built.
inline fs::path native(std::string p) {
  if constexpr (fs::path::preferred_separator == '/')
    for (char& c : p)
      if (c == '\\') c = '/';
  return fs::path(std::u8string(p.begin(), p.end()));
}

inline std::string slurp(const std::string& p) {
  engine::stdFs f;
  auto s = f.readFile(p);
  return s ? *s : std::string("<missing>");
}

inline void put(const std::string& p, std::string_view text) {
  engine::stdFs f;
  (void)f.mkdirAll(path::parent(p));
  auto o = f.create(p);
  (void)(*o)->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  (void)(*o)->close();
}

// Every file under dir whose name ends with the suffix.
inline std::vector<std::string> filesEnding(const fs::path& dir, std::string_view suffix) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::u8string u = e.path().filename().u8string();
    const std::string n(u.begin(), u.end());
    if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(n);
  }
  return out;
}

struct fakeClock : engine::clock {
  std::chrono::nanoseconds t{std::chrono::hours(1)};
  std::vector<std::chrono::milliseconds> sleeps;
  std::function<void()> onSleep;  // after each sleep: what happens in the world meanwhile
  std::chrono::nanoseconds now() override { return t; }
  void sleep(std::chrono::milliseconds d) override {
    sleeps.push_back(d);
    t += d;
    if (onSleep) onSleep();
  }
};

// stdFs with injected failures, standing in for what Windows refuses:
// - held: a file that a program holds open without sharing its deletion (a running program's
//   data file, a scanner reading a file just written): it can be neither renamed, renamed onto,
//   nor deleted;
// - pinned: a file that can be renamed but not deleted nor replaced (a running program's image, a
//   read-only file); the refusal goes with the file when it is renamed;
// - watched: a name that a program opens as soon as a file appears there by a rename (a scanner
//   watching the folder): the file is held from then on;
// - renamesFail: every rename refused, deletions allowed;
// and writes fail once writeLimit bytes have been written.
struct hookFs : engine::stdFs {
  std::set<std::string> held, pinned, watched;
  bool renamesFail = false;
  std::uint64_t writeLimit = ~std::uint64_t(0), written = 0;
  std::function<void()> onWrite;  // after each successful write

  struct file : engine::outFile {
    hookFs& fs;
    std::unique_ptr<engine::outFile> inner;
    file(hookFs& f, std::unique_ptr<engine::outFile> i) : fs(f), inner(std::move(i)) {}
    Status write(std::span<const std::uint8_t> b) override {
      if (fs.written + b.size() > fs.writeLimit) {
        const std::uint64_t room = fs.writeLimit - fs.written;
        (void)inner->write(b.first(room));
        fs.written = fs.writeLimit;
        return fail("write: There is not enough space on the disk.");
      }
      fs.written += b.size();
      TRY_STATUS(inner->write(b));
      if (fs.onWrite) fs.onWrite();
      return {};
    }
    Status close() override { return inner->close(); }
  };

  Result<std::unique_ptr<engine::outFile>> create(const std::string& p, unsigned mode) override {
    if (held.count(p) || pinned.count(p)) return fail("open " + p + ": The process cannot access the file.");
    auto f = TRY(stdFs::create(p, mode));
    return std::unique_ptr<engine::outFile>(std::make_unique<file>(*this, std::move(f)));
  }
  Status rename(const std::string& from, const std::string& to) override {
    if (renamesFail || held.count(from) || held.count(to) || pinned.count(to))
      return fail("rename " + to + ": The process cannot access the file.");
    TRY_STATUS(stdFs::rename(from, to));
    if (pinned.erase(from)) pinned.insert(to);
    if (watched.count(to)) held.insert(to);
    return {};
  }
  Status remove(const std::string& p) override {
    if (held.count(p) || pinned.count(p)) return fail("remove " + p + ": Access is denied.");
    return stdFs::remove(p);
  }
};

// Touches no disk: records every path it is asked about (folders made apart), and accepts
// everything.
struct recordFs : engine::fileSystem {
  std::vector<std::string> dirs, paths;
  struct sink : engine::outFile {
    Status write(std::span<const std::uint8_t>) override { return {}; }
    Status close() override { return {}; }
  };
  Status mkdirAll(const std::string& d) override { return dirs.push_back(d), Status{}; }
  Result<std::unique_ptr<engine::outFile>> create(const std::string& p, unsigned) override {
    paths.push_back(p);
    return std::unique_ptr<engine::outFile>(std::make_unique<sink>());
  }
  Status rename(const std::string& f, const std::string& t) override {
    paths.push_back(f), paths.push_back(t);
    return {};
  }
  Status remove(const std::string& p) override { return paths.push_back(p), Status{}; }
  bool missing(const std::string& p) override { return paths.push_back(p), true; }
  Result<std::string> readFile(const std::string& p) override {
    paths.push_back(p);
    return fail("open " + p + ": not found");
  }
  std::uint64_t dirSize(const std::string& d) override { return paths.push_back(d), 0; }
  Result<engine::dirState> makeDir(const std::string& d) override {
    return dirs.push_back(d), engine::dirState::made;
  }
};

inline std::span<const std::uint8_t> bytes(const std::vector<std::uint8_t>& v) { return v; }

}  // namespace enginetest
