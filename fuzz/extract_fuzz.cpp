// The copy over a file system that the input drives: the first byte gives the length of a table
// (twice its value), whose bytes, taken in turn and round again, decide how each call ends; the
// rest is the archive. The file system is a model of a Windows volume's names (winfs.h): it
// keeps what each file holds, and answers truthfully whenever the table lets a call succeed. The
// end state is judged:
// - nothing is made, written, renamed or deleted outside the program folder;
// - after success, every file entry is installed, whole, at its target (the last of the entries
//   that name one object), no temporary file is left, nor a set-aside one the system let us delete;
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
#include "fuzz/winfs.h"
#include "setup/extract.h"

namespace {

const std::string prog = "C:\\Prog\\Lumavera";

void inside(const std::string& p, bool folderItself = false) {
  if (folderItself && p == prog) return;
  if (p.size() <= prog.size() + 1 || p.compare(0, prog.size() + 1, prog + "\\") != 0) std::abort();
}

bool endsWith(const std::string& s, std::string_view tail) { return s.size() >= tail.size() && s.ends_with(tail); }

using winfs::content;

content oldContent(const std::string& key) {
  content c;
  c.add({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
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
  winfs::volume vol{prog};
  // By key: names whose first state was decided (a target, or a set-aside copy an ended run
  // left); of those, the ones that held a file; targets whose temporary file was created; files
  // whose deletion the system refused.
  std::set<std::string> seen, initially, refused;
  std::map<std::string, std::string> started;  // by key, as spelled

  std::uint8_t decide() {
    if (table.empty()) return 0;
    std::uint8_t b = table[next];
    next = (next + 1) % table.size();
    return b;
  }
  // A name met for the first time may already hold a file from an earlier install or an ended run.
  void meet(const std::string& p) {
    const std::string k = vol.key(p);
    if (endsWith(p, ".lvnew") || !seen.insert(k).second || vol.find(p)) return;
    const winfs::volume::node* dir = vol.find(path::parent(p), true);
    if (!dir || dir->fresh) return;  // a folder this run made holds nothing else
    if (!(decide() & 2)) return;
    auto made = vol.create(p);
    if (!made) return;
    (*made)->data = oldContent(vol.key(endsWith(p, ".lvold") ? p.substr(0, p.size() - 6) : p));
    initially.insert(k);
  }

  Status mkdirAll(const std::string& d) override {
    inside(d, true);
    if (decide() & 1) return fail("mkdir " + d + ": refused");
    return vol.mkdirAll(d);
  }
  Result<std::unique_ptr<engine::outFile>> create(const std::string& p, unsigned) override {
    inside(p);
    if (decide() & 1) return fail("open " + p + ": refused");
    (void)TRY(vol.create(p));
    if (endsWith(p, ".lvnew")) started.emplace(vol.key(p.substr(0, p.size() - 6)), p.substr(0, p.size() - 6));
    return std::unique_ptr<engine::outFile>(std::make_unique<modelFile>(*this, p));
  }
  Status rename(const std::string& f, const std::string& t) override {
    inside(f), inside(t);
    meet(f), meet(t);
    if (!vol.find(f) || decide() & 1) return fail("rename " + f + ": refused");
    return vol.rename(f, t);
  }
  Status remove(const std::string& p) override {
    inside(p);
    meet(p);
    if (!vol.find(p)) return fail("delete " + p + ": not found");
    if (decide() & 1) {
      refused.insert(vol.key(p));
      return fail("delete " + p + ": access denied");
    }
    return vol.remove(p);
  }
  bool missing(const std::string& p) override {
    inside(p);
    meet(p);
    return !vol.find(p);
  }
  Result<std::string> readFile(const std::string& p) override { return inside(p), fail("no"); }
  std::uint64_t dirSize(const std::string& d) override { return inside(d, true), 0; }
  // Truthful unless the table says otherwise: a parent said missing, or a refusal.
  Result<engine::dirState> makeDir(const std::string& d) override {
    inside(d, true);
    switch (decide() % 4) {
      case 2: return engine::dirState::noParent;
      case 3: return fail("mkdir " + d + ": refused");
      default:
        switch (TRY(vol.mkdir(d))) {
          case winfs::volume::made::made: return engine::dirState::made;
          case winfs::volume::made::existed: return engine::dirState::existed;
          default: return engine::dirState::noParent;
        }
    }
  }
};

Status modelFile::write(std::span<const std::uint8_t> b) {
  winfs::volume::node* n = fs.vol.find(path);
  if (!n || n->dir || n->data.closed) std::abort();  // written after close or deletion
  if (fs.decide() & 4) return fail("write " + path + ": disk full");
  n->data.add(b);
  return {};
}

Status modelFile::close() {
  winfs::volume::node* n = fs.vol.find(path);
  if (!n) return {};  // deleted while open: nothing left to flush
  if (fs.decide() & 4) return fail("close " + path + ": disk full");
  n->data.closed = true;
  return {};
}

struct movingClock : engine::clock {
  std::chrono::nanoseconds t{};
  std::chrono::nanoseconds now() override { return t += std::chrono::milliseconds(50); }
  void sleep(std::chrono::milliseconds d) override { t += d; }
};

// A spelling that may name another object through its short alias: which one depends on the
// volume's history, so such archives are judged for containment and the bar only.
bool aliasShaped(const std::string& target) {
  for (std::size_t at = prog.size() + 1; at <= target.size();) {
    const std::size_t end = std::min(target.find('\\', at), target.size());
    const std::string_view el = std::string_view(target).substr(at, end - at);
    if (el.find('~') != el.npos && !winfs::firstAlias(el)) return true;
    at = end + 1;
  }
  return false;
}

struct wanted {
  // By key: each target's possible new contents (an entry that does not read to its end gives
  // none), and what the last file entry naming it holds, if it reads whole.
  std::map<std::string, std::set<std::pair<std::uint64_t, std::uint64_t>>> contents;
  std::map<std::string, std::pair<std::string, std::optional<content>>> last;
  bool odd = false;
};

// Read with a decoder of its own.
wanted expected(std::span<const std::uint8_t> bytes) {
  wanted out;
  auto a = zip::Archive::open(bytes);
  if (!a) return out;
  winfs::volume names{prog};  // empty: keys by names alone
  std::vector<std::uint8_t> buf(1 << 16);
  for (const zip::Entry& e : a->entries()) {
    std::string name = e.name;
    for (char& c : name)
      if (c == '/') c = '\\';
    const std::string target = path::join(prog, name);
    if (target.size() <= prog.size() + 1 || target.compare(0, prog.size() + 1, prog + "\\") != 0) continue;
    // A payload never names our own temporary names; where it does, names collide and only the
    // containment and the bar are judged.
    if (endsWith(target, ".lvnew") || endsWith(target, ".lvold") || aliasShaped(target)) out.odd = true;
    const std::string key = names.key(target);
    auto& set = out.contents[key];
    if (e.isDir) continue;
    auto& last = out.last[key];
    last = {target, std::nullopt};
    auto s = a->openEntry(e);
    if (!s) continue;
    content c;
    for (;;) {
      auto r = s->read(buf);
      if (!r) break;
      c.add(std::span(buf).first(r->n));
      if (r->end) {
        set.emplace(c.size, c.hash);
        c.closed = true;
        last.second = c;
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
  const wanted want = expected(archive);

  movingClock clk;
  double last = 0;
  Status r = engine::extract(archive, prog, fs, clk, [&](std::string_view, std::string_view, double pct) {
    if (pct < 4 || pct > 84 || pct < last) std::abort();
    last = pct;
  });
  if (want.odd) return 0;

  if (r) {
    // A set-aside copy whose deletion the system refused (a running image, a read-only file) may
    // stay beside its replacement; nothing else of ours.
    fs.vol.eachFile([&](const winfs::volume::node& f) {
      const std::string p = winfs::volume::pathOf(&f);
      if (endsWith(p, ".lvnew") || (endsWith(p, ".lvold") && !fs.refused.contains(fs.vol.key(p)))) std::abort();
    });
    // Success says every file entry is in place, whole: the last of those naming one object.
    for (const auto& [key, entry] : want.last) {
      const winfs::volume::node* f = fs.vol.find(entry.first);
      if (!entry.second || !f || f->dir || !(f->data == *entry.second)) std::abort();
    }
  }
  for (const auto& [k, t] : fs.started) {
    const winfs::volume::node* f = fs.vol.find(t);
    if (!f) {
      // Empty at the end: fine where nothing stood there before this run, else only when said.
      const std::string aside = t + std::string(engine::asideSuffix);
      const bool hadFile = fs.initially.contains(k) || fs.initially.contains(fs.vol.key(aside));
      if (!hadFile) continue;
      if (r || r.error().msg.find(path::base(aside)) == std::string::npos) std::abort();
      continue;
    }
    const content& c = f->data;
    if (c == oldContent(k)) continue;
    if (!c.closed) std::abort();
    auto w = want.contents.find(k);
    if (w == want.contents.end() || !w->second.contains({c.size, c.hash})) std::abort();
  }
  return 0;
}
