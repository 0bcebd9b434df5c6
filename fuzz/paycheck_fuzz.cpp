// The build's payload check over any archive bytes: whatever it accepts, the installer's own
// extraction installs faithfully over a model of a Windows volume's names (winfs.h), short
// aliases included: it succeeds, each file entry lands on an object of its own, a file holding
// that entry's whole content, and each folder entry on a folder.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "common/path.h"
#include "common/zip.h"
#include "fuzz/winfs.h"
#include "setup/extract.h"
#include "setup/paycheck.h"

namespace {

const std::string prog = "C:\\Prog\\Lumavera";

struct modelFile : engine::outFile {
  winfs::volume& vol;
  std::string path;
  modelFile(winfs::volume& v, std::string p) : vol(v), path(std::move(p)) {}
  Status write(std::span<const std::uint8_t> b) override {
    winfs::volume::node* n = vol.find(path);
    if (!n || n->dir) std::abort();
    n->data.add(b);
    return {};
  }
  Status close() override {
    if (winfs::volume::node* n = vol.find(path)) n->data.closed = true;
    return {};
  }
};

// A fresh volume that refuses nothing Windows would allow.
struct modelFs : engine::fileSystem {
  winfs::volume vol{prog};
  Status mkdirAll(const std::string& d) override { return vol.mkdirAll(d); }
  Result<std::unique_ptr<engine::outFile>> create(const std::string& p, unsigned) override {
    (void)TRY(vol.create(p));
    return std::unique_ptr<engine::outFile>(std::make_unique<modelFile>(vol, p));
  }
  Status rename(const std::string& f, const std::string& t) override { return vol.rename(f, t); }
  Status remove(const std::string& p) override { return vol.remove(p); }
  bool missing(const std::string& p) override { return !vol.find(p); }
  Result<std::string> readFile(const std::string&) override { return fail("no"); }
  std::uint64_t dirSize(const std::string&) override { return 0; }
  Result<engine::dirState> makeDir(const std::string& d) override {
    switch (TRY(vol.mkdir(d))) {
      case winfs::volume::made::made: return engine::dirState::made;
      case winfs::volume::made::existed: return engine::dirState::existed;
      default: return engine::dirState::noParent;
    }
  }
};

struct stillClock : engine::clock {
  std::chrono::nanoseconds t{};
  std::chrono::nanoseconds now() override { return t; }
  void sleep(std::chrono::milliseconds d) override { t += d; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> archive{data, size};
  if (!engine::checkPayload(archive).refused.empty()) return 0;

  modelFs fs;
  stillClock clk;
  if (!engine::extract(archive, prog, fs, clk, [](std::string_view, std::string_view, double) {})) std::abort();

  auto a = zip::Archive::open(archive);
  if (!a) std::abort();
  std::map<const winfs::volume::node*, std::string> owner;  // each object, and the entry it holds
  std::vector<std::uint8_t> buf(1 << 16);
  for (const zip::Entry& e : a->entries()) {
    std::string name = e.name;
    for (char& c : name)
      if (c == '/') c = '\\';
    const winfs::volume::node* n = fs.vol.find(path::join(prog, name));
    if (!n || n->dir != e.isDir) std::abort();
    if (e.isDir) continue;
    if (!owner.emplace(n, e.name).second) std::abort();  // two entries, one file
    winfs::content c;
    auto s = a->openEntry(e);
    if (!s) std::abort();
    for (;;) {
      auto r = s->read(buf);
      if (!r) std::abort();
      c.add(std::span(buf).first(r->n));
      if (r->end) break;
    }
    c.closed = true;
    if (!(n->data == c)) std::abort();
  }
  return 0;
}
