// Faults with nothing lost: the disk filling up at any byte of the copy, every damage an archive
// can take, and a configuration file that cannot be read or written. Each case runs on a real
// folder, over an installation already in place, and checks what is on disk afterwards.
#include <gtest/gtest.h>

#include <map>

#include "common/json.h"
#include "enginetest.h"
#include "setup/config.h"
#include "setup/extract.h"
#include "setup/sequence.h"
#include "zipmake.h"

namespace {

using namespace enginetest;

// Three entries across directories, one of them over several copy-buffer chunks.
std::map<std::string, std::string> contents() {
  std::string big(2 * engine::copyBufSize + 777, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 131 % 251);
  return {{"Lumavera.exe", std::string(5000, 'L')}, {"Lumavera\\big.bin", big}, {"Lumavera\\server.js", "require('x')"}};
}

std::vector<zipmake::entry> entries(const std::map<std::string, std::string>& files, bool deflate = true) {
  std::vector<zipmake::entry> out{{.name = "Lumavera/", .dir = true}};
  for (const auto& [name, data] : files) {
    std::string n = name;
    for (char& c : n)
      if (c == '\\') c = '/';
    out.push_back({.name = n, .data = data, .deflate = deflate});
  }
  return out;
}

struct Faults : ::testing::Test {
  tempDir tmp;
  std::string prog = tmp / "Prog\\Lumavera";
  fakeClock clk;
  hookFs fs;
  std::map<std::string, std::string> files = contents();

  // The installation in place before the run: every target holds "old " and its name.
  void SetUp() override {
    for (const auto& [name, data] : files) put(prog + "\\" + name, "old " + name);
    put(tmp / "Prog\\outside.txt", "outside");
  }
  Status run(std::span<const std::uint8_t> archive) {
    return engine::extract(archive, prog, fs, clk, [](auto, auto, double) {});
  }
  // Every target holds either its old content or its whole new content, never anything else;
  // no temporary file is left; nothing beside the folder changed. Gives how many are new.
  int check(const std::string& what) {
    EXPECT_TRUE(filesEnding(tmp.dir, ".lvnew").empty()) << what;
    EXPECT_EQ(slurp(tmp / "Prog\\outside.txt"), "outside") << what;
    int fresh = 0;
    for (const auto& [name, data] : files) {
      const std::string got = slurp(prog + "\\" + name);
      if (got == data)
        ++fresh;
      else
        EXPECT_EQ(got, "old " + name) << what << ": " << name;
    }
    return fresh;
  }
};

TEST_F(Faults, DiskFullAtAnyByte) {
  const auto archive = zipmake::make(entries(files));
  std::uint64_t total = 0;
  for (const auto& [name, data] : files) total += data.size();
  // Entries are copied in archive order: Lumavera.exe (5000), big.bin (3 chunks), server.js (12).
  for (std::uint64_t limit : {std::uint64_t(0), std::uint64_t(1), std::uint64_t(4999), std::uint64_t(5000),
                              std::uint64_t(5001), 5000 + engine::copyBufSize, 5000 + engine::copyBufSize + 1,
                              total - 12, total - 1}) {
    fs.writeLimit = limit;
    fs.written = 0;
    const auto st = run(archive);
    const std::string what = "disk full after " + std::to_string(limit) + " bytes";
    ASSERT_FALSE(st) << what;
    EXPECT_TRUE(st.error().msg.starts_with("Écriture impossible (disque plein ?) : ")) << st.error().msg;
    const int fresh = check(what);
    // Whatever was complete before the failing entry is in place: the earlier files intact.
    EXPECT_EQ(fresh, limit < 5000 ? 0 : limit < total - 12 ? 1 : 2) << what;
    for (const auto& [name, data] : files) put(prog + "\\" + name, "old " + name);
  }
  // And with room again, the next run completes.
  fs.writeLimit = ~std::uint64_t(0);
  ASSERT_TRUE(run(archive));
  EXPECT_EQ(check("room again"), 3);
}

// What a run ended mid-copy leaves (its process killed): a part-written temporary file beside a
// target not yet replaced. The next run writes over it and leaves none.
TEST_F(Faults, LeftoverOfAnEndedRun) {
  put(prog + "\\Lumavera\\big.bin.lvnew", std::string(3 * engine::copyBufSize, 'x'));
  put(prog + "\\Lumavera\\server.js.lvnew", "");
  ASSERT_TRUE(run(zipmake::make(entries(files))));
  EXPECT_EQ(check("after an ended run"), 3);
}

// Flips every byte of a small archive in turn (stored and deflated entries), and cuts it at every
// length: each run either fails or installs exactly the true contents, and no damaged byte ever
// replaces a file.
TEST_F(Faults, EveryDamagedByteAndEveryCut) {
  files = {{"Lumavera.exe", "MZ" + std::string(40, 'L') + "end"}, {"Lumavera\\server.js", "require('http')"}};
  SetUp();
  for (bool deflate : {true, false}) {
    const auto good = zipmake::make(entries(files, deflate));
    std::vector<std::vector<std::uint8_t>> damaged;
    for (std::size_t i = 0; i < good.size(); ++i) {
      damaged.push_back(good);
      damaged.back()[i] ^= 0x5A;
    }
    for (std::size_t n = 0; n < good.size(); ++n) damaged.emplace_back(good.begin(), good.begin() + n);
    int failed = 0;
    for (std::size_t k = 0; k < damaged.size(); ++k) {
      const auto st = run(damaged[k]);
      const std::string what = (k < good.size() ? "flip at " + std::to_string(k) : "cut at " + std::to_string(k - good.size())) +
                               (deflate ? " (deflated)" : " (stored)");
      failed += !st;
      // A flip in a name or an attribute can leave a harmless, other archive; all else fails.
      if (!st && st.error().msg != engine::msgDamaged) {
        EXPECT_TRUE(st.error().msg.find(prog) != std::string::npos) << what << ": " << st.error().msg;
      }
      check(what);
      // The next case starts again from the old installation, stray extractions removed.
      std::error_code ec;
      fs::remove_all(native(prog), ec);
      for (const auto& [name, data] : files) put(prog + "\\" + name, "old " + name);
    }
    // Every cut fails, and most flips do.
    EXPECT_GT(failed, int(good.size()));
  }
}

TEST_F(Faults, DamagedDirectoryAndDeflateStream) {
  auto z = zipmake::make(entries(files));
  const auto le = [&](std::size_t i, int n) {
    std::uint32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = v << 8 | z[i + k];
    return v;
  };
  const auto at = [&](std::uint32_t sig) {  // the last record with this signature
    for (std::size_t i = z.size() - 4;; --i)
      if (le(i, 4) == sig) return i;
  };
  // Start and length of an entry's compressed data, from its local header.
  const auto data = [&](std::string_view name) {
    for (std::size_t i = 0;; ++i)
      if (le(i, 4) == 0x04034b50 && std::string_view(reinterpret_cast<const char*>(&z[i + 30]), le(i + 26, 2)) == name)
        return std::pair<std::size_t, std::size_t>(i + 30 + le(i + 26, 2) + le(i + 28, 2), le(i + 18, 4));
  };
  struct damage {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> apply;
  };
  const auto [big, bigLen] = data("Lumavera/big.bin");
  const damage cases[] = {
      {"central directory signature", [&](auto& b) { b[at(0x02014b50)] ^= 1; }},
      {"directory offset past the end", [&](auto& b) { b[at(0x06054b50) + 19] = 0x7F; }},
      {"entry count too large", [&](auto& b) { b[at(0x06054b50) + 10] += 1; }},
      {"middle of a deflated stream", [&](auto& b) { b[big + bigLen / 2] ^= 0xFF; }},
      {"first byte of a deflated stream", [&](auto& b) { b[big] ^= 0x40; }},
      {"last byte of a deflated stream", [&](auto& b) { b[big + bigLen - 1] ^= 0x01; }},
      {"archive cut in half", [&](auto& b) { b.resize(b.size() / 2); }},
  };
  for (const auto& c : cases) {
    auto b = z;
    c.apply(b);
    const auto st = run(b);
    ASSERT_FALSE(st) << c.what;
    EXPECT_EQ(st.error().msg, engine::msgDamaged) << c.what;
    check(c.what);
  }
}

// The configuration file: what cannot be read as an object gives the defaults; what cannot be
// written leaves the old file as it was, and the install still completes.
struct cfgHost : engine::installHost {
  hookFs files;
  fakeClock time;
  std::string last;
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(100, 0x4D);
  engine::fileSystem& fs() override { return files; }
  engine::clock& clk() override { return time; }
  void progress(std::string_view label, std::string_view, double) override { last = label; }
  Status powershell(const std::string&) override { return fail("powershell.exe: not found"); }
  Result<std::string> powershellExe() override { return fail("no system folder"); }
  Result<std::unique_ptr<engine::regKey>> openKey(const std::string&, engine::regAccess) override {
    return fail("access denied");
  }
  std::string today() override { return "20270305"; }
  std::span<const std::uint8_t> uninstallerImage() override { return image; }
};

struct unreadableFs : hookFs {
  std::string path;
  Result<std::string> readFile(const std::string& p) override {
    if (p == path) return fail("open " + p + ": Access is denied.");
    return hookFs::readFile(p);
  }
};

TEST(ConfigFaults, ReplacedByTheDefaults) {
  const char* olds[] = {"", "not json", "null", "[1,2]", "\"text\"", "{\"autoSync\":false", "\xEF\xBB\xBF{}", "{} {}"};
  for (const char* old : olds) {
    tempDir tmp;
    engine::folders dirs{tmp / "Prog\\Lumavera", tmp / "Films"};
    cfgHost host;
    const std::string cfg = dirs.program + "\\Lumavera\\config.json";
    put(cfg, old);
    ASSERT_TRUE(engine::doInstall(zipmake::make({{.name = "Lumavera.exe", .data = "x"}}), dirs, {}, host)) << old;
    EXPECT_EQ(host.last, "Terminé");
    auto got = engine::parseCfg(slurp(cfg));
    ASSERT_TRUE(got) << old;
    EXPECT_EQ(*got, (json::Object{{"autoSync", true}, {"hostname", "lumavera"}, {"installed", true}, {"mediaRoot", dirs.media}}))
        << old;
  }
}

TEST(ConfigFaults, UnreadableGivesTheDefaultsToo) {
  tempDir tmp;
  engine::folders dirs{tmp / "Prog\\Lumavera", tmp / "Films"};
  struct host : cfgHost {
    unreadableFs unreadable;
    engine::fileSystem& fs() override { return unreadable; }
  } h;
  const std::string cfg = dirs.program + "\\Lumavera\\config.json";
  h.unreadable.path = cfg;
  put(cfg, "{\"autoSync\":false,\"hostname\":\"salon\"}");
  ASSERT_TRUE(engine::doInstall(zipmake::make({{.name = "Lumavera.exe", .data = "x"}}), dirs, {}, h));
  auto got = engine::parseCfg(slurp(cfg));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->at("hostname"), json::Value("lumavera"));
}

TEST(ConfigFaults, NotWrittenLeavesTheOldFile) {
  const std::string old = "{\n \"autoSync\": false,\n \"hostname\": \"salon\"\n}";
  // The disk fills after the uninstaller's 100 bytes, at each point of the configuration text;
  // then a folder in the temporary file's place.
  for (int room : {0, 1, 40, -1}) {
    tempDir tmp;
    engine::folders dirs{tmp / "Prog\\Lumavera", tmp / "Films"};
    cfgHost host;
    const std::string cfg = dirs.program + "\\Lumavera\\config.json";
    put(cfg, old);
    if (room >= 0)
      host.files.writeLimit = 1 + 100 + std::uint64_t(room);  // the one archive byte, the uninstaller
    else
      ASSERT_TRUE(host.files.mkdirAll(cfg + ".tmp\\blocker"));
    ASSERT_TRUE(engine::doInstall(zipmake::make({{.name = "Lumavera.exe", .data = "x"}}), dirs, {}, host)) << room;
    EXPECT_EQ(host.last, "Terminé") << room;
    EXPECT_EQ(slurp(cfg), old) << room;
  }
}

}  // namespace
