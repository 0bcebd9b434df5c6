// The copy over a file system that the input drives: the first byte gives the length of a table
// (twice its value), whose bytes, taken in turn and round again, decide how each call ends; the
// rest is the archive. The file system keeps what each name holds, so the end state is judged:
// - nothing is made, written, renamed or deleted outside the program folder;
// - after success, no temporary file is left, nor a set-aside one the system let us delete;
// - every target the run began to replace holds its old content or the whole of one of its
//   entries, and is left empty only when the message says so, naming it and its set-aside copy;
// - the bar climbs within 4-84 and never goes back.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "common/path.h"
#include "common/zip.h"
#include "setup/extract.h"

namespace {

const std::string prog = "C:\\Prog\\Lumavera";

void inside(const std::string& p, bool folderItself = false) {
  if (folderItself && p == prog) return;
  if (p.size() <= prog.size() + 1 || p.compare(0, prog.size() + 1, prog + "\\") != 0) std::abort();
}

bool endsWith(const std::string& s, std::string_view tail) { return s.size() >= tail.size() && s.ends_with(tail); }

// A file's content as its length and a hash: enough to tell old, partial and whole apart.
struct content {
  std::uint64_t size = 0, hash = 1469598103934665603ull;
  bool closed = false;
  void add(std::span<const std::uint8_t> b) {
    for (std::uint8_t c : b) hash = (hash ^ c) * 1099511628211ull;
    size += b.size();
  }
  bool operator==(const content& o) const { return size == o.size && hash == o.hash && closed == o.closed; }
};

content oldContent(const std::string& name) {
  content c;
  c.add({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
  c.add(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("\xffold"), 4));
  c.closed = true;
  return c;
}

struct drivenFs;

struct modelFile : engine::outFile {
  drivenFs& fs;
  std::string path;
  modelFile(drivenFs& f, std::string p) : fs(f), path(std::move(p)) {}
  Status write(std::span<const std::uint8_t> b) override;
  Status close() override;
};

struct drivenFs : engine::fileSystem {
  std::span<const std::uint8_t> table;
  std::size_t next = 0;
  std::map<std::string, content> files;
  // Names whose first state was decided: a target, or a set-aside copy an ended run left.
  std::set<std::string> seen;
  std::set<std::string> initially;  // of those, the names that held a file
  std::set<std::string> started;    // targets whose temporary file was created
  std::set<std::string> refused;    // files whose deletion the system refused
  std::set<std::string> made;       // folders this run made

  std::uint8_t decide() {
    if (table.empty()) return 0;
    std::uint8_t b = table[next];
    next = (next + 1) % table.size();
    return b;
  }
  // A name met for the first time may already hold a file from an earlier install or an ended run.
  void meet(const std::string& p) {
    if (endsWith(p, ".lvnew") || !seen.insert(p).second) return;
    if (made.contains(path::parent(p))) return;  // a folder this run made holds nothing else
    if (!(decide() & 2)) return;
    files[p] = oldContent(endsWith(p, ".lvold") ? p.substr(0, p.size() - 6) : p);
    initially.insert(p);
  }

  Status mkdirAll(const std::string& d) override {
    inside(d, true);
    return decide() & 1 ? fail("mkdir " + d + ": refused") : Status{};
  }
  Result<std::unique_ptr<engine::outFile>> create(const std::string& p, unsigned) override {
    inside(p);
    if (decide() & 1) return fail("open " + p + ": refused");
    if (endsWith(p, ".lvnew")) started.insert(p.substr(0, p.size() - 6));
    files[p] = content{};
    return std::unique_ptr<engine::outFile>(std::make_unique<modelFile>(*this, p));
  }
  Status rename(const std::string& f, const std::string& t) override {
    inside(f), inside(t);
    meet(f), meet(t);
    auto it = files.find(f);
    if (it == files.end() || decide() & 1) return fail("rename " + f + ": refused");
    content c = it->second;
    files.erase(it);
    files[t] = c;
    return {};
  }
  Status remove(const std::string& p) override {
    inside(p);
    meet(p);
    auto it = files.find(p);
    if (it == files.end()) return fail("delete " + p + ": not found");
    if (decide() & 1) {
      refused.insert(p);
      return fail("delete " + p + ": access denied");
    }
    files.erase(it);
    return {};
  }
  bool missing(const std::string& p) override {
    inside(p);
    meet(p);
    return !files.contains(p);
  }
  Result<std::string> readFile(const std::string& p) override { return inside(p), fail("no"); }
  std::uint64_t dirSize(const std::string& d) override { return inside(d, true), 0; }
  Result<engine::dirState> makeDir(const std::string& d) override {
    inside(d, true);
    switch (decide() % 4) {
      case 0: return made.insert(d), engine::dirState::made;
      case 1: return engine::dirState::existed;
      case 2: return engine::dirState::noParent;
      default: return fail("mkdir " + d + ": a file of that name");
    }
  }
};

Status modelFile::write(std::span<const std::uint8_t> b) {
  auto it = fs.files.find(path);
  if (it == fs.files.end() || it->second.closed) std::abort();  // written after close or deletion
  if (fs.decide() & 4) return fail("write " + path + ": disk full");
  it->second.add(b);
  return {};
}

Status modelFile::close() {
  auto it = fs.files.find(path);
  if (it == fs.files.end()) return {};  // deleted while open: nothing left to flush
  if (fs.decide() & 4) return fail("close " + path + ": disk full");
  it->second.closed = true;
  return {};
}

struct movingClock : engine::clock {
  std::chrono::nanoseconds t{};
  std::chrono::nanoseconds now() override { return t += std::chrono::milliseconds(50); }
  void sleep(std::chrono::milliseconds d) override { t += d; }
};

// Each target's possible new contents, read with a decoder of its own: an entry that does not
// read to its end gives none.
std::map<std::string, std::set<std::pair<std::uint64_t, std::uint64_t>>> expected(std::span<const std::uint8_t> bytes,
                                                                                  bool* odd) {
  std::map<std::string, std::set<std::pair<std::uint64_t, std::uint64_t>>> out;
  auto a = zip::Archive::open(bytes);
  if (!a) return out;
  std::vector<std::uint8_t> buf(1 << 16);
  for (const zip::Entry& e : a->entries()) {
    std::string name = e.name;
    for (char& c : name)
      if (c == '/') c = '\\';
    const std::string target = path::join(prog, name);
    // A payload never names our own temporary names; where it does, names collide and only the
    // containment and the bar are judged.
    if (endsWith(target, ".lvnew") || endsWith(target, ".lvold")) *odd = true;
    auto& set = out[target];
    if (e.isDir) continue;
    auto s = a->openEntry(e);
    if (!s) continue;
    content c;
    for (;;) {
      auto r = s->read(buf);
      if (!r) break;
      c.add(std::span(buf).first(r->n));
      if (r->end) {
        set.emplace(c.size, c.hash);
        break;
      }
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t n = std::min<std::size_t>(std::size_t(data[0]) * 2, size - 1);
  drivenFs fs;
  fs.table = {data + 1, n};
  const std::span<const std::uint8_t> archive{data + 1 + n, size - 1 - n};
  bool odd = false;
  const auto want = expected(archive, &odd);

  movingClock clk;
  double last = 0;
  Status r = engine::extract(archive, prog, fs, clk, [&](std::string_view, std::string_view, double pct) {
    if (pct < 4 || pct > 84 || pct < last) std::abort();
    last = pct;
  });
  if (odd) return 0;

  // A set-aside copy whose deletion the system refused (a running image, a read-only file) may
  // stay beside its replacement; nothing else of ours.
  if (r)
    for (const auto& [name, c] : fs.files)
      if (endsWith(name, ".lvnew") || (endsWith(name, ".lvold") && !fs.refused.contains(name))) std::abort();
  for (const std::string& t : fs.started) {
    auto it = fs.files.find(t);
    if (it == fs.files.end()) {
      // Empty at the end: fine where nothing stood there before this run, else only when said.
      const std::string aside = t + std::string(engine::asideSuffix);
      const bool hadFile = fs.initially.contains(t) || fs.initially.contains(aside);
      if (!hadFile) continue;
      if (r || r.error().msg.find(path::base(aside)) == std::string::npos) std::abort();
      continue;
    }
    const content& c = it->second;
    if (c == oldContent(t)) continue;
    if (!c.closed) std::abort();
    auto w = want.find(t);
    if (w == want.end() || !w->second.contains({c.size, c.hash})) std::abort();
  }
  return 0;
}
