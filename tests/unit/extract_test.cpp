#include "setup/extract.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>

#include "enginetest.h"
#include "zipmake.h"

namespace {

using namespace enginetest;
using namespace std::chrono_literals;

struct report {
  std::string label, key;
  double pct;
};

struct Extract : ::testing::Test {
  tempDir tmp;
  std::string prog = tmp / "Lumavera";
  fakeClock clk;
  hookFs fs;
  std::vector<report> reports;
  engine::reporter rep = [this](std::string_view l, std::string_view k, double p) {
    reports.push_back({std::string(l), std::string(k), p});
  };
  void SetUp() override { ASSERT_TRUE(fs.mkdirAll(prog)); }
  Status run(const std::vector<zipmake::entry>& entries) {
    return engine::extract(bytes(zipmake::make(entries)), prog, fs, clk, rep);
  }
  std::vector<std::string> leftovers() { return filesEnding(tmp.dir, ".lvnew"); }
};

TEST(Throttle, Percent) {
  EXPECT_DOUBLE_EQ(engine::copyPercent(100'000'000, 200'000'000), 44.0);
  char b[16];
  std::snprintf(b, sizeof b, "%.1f", engine::copyPercent(100'000'000, 200'000'000));
  EXPECT_STREQ(b, "44.0");
  EXPECT_DOUBLE_EQ(engine::copyPercent(0, 10), 4);
  EXPECT_DOUBLE_EQ(engine::copyPercent(10, 10), 84);
  EXPECT_DOUBLE_EQ(engine::copyPercent(11, 10), 84);  // an entry holding more than declared
  EXPECT_DOUBLE_EQ(engine::copyPercent(5, 0), 84);
}

TEST(Throttle, AtMostOneReportPer80ms) {
  fakeClock clk;
  engine::copyMeter m(1000, clk);
  // Milliseconds since the previous chunk, and whether that chunk is reported.
  const std::pair<int, bool> steps[] = {{80, false}, {1, true}, {50, false}, {30, false}, {1, true}, {81, true},
                                        {0, false}};
  for (auto [ms, want] : steps) {
    clk.t += std::chrono::milliseconds(ms);
    double pct = -1;
    EXPECT_EQ(m.add(100, &pct), want) << "after " << ms << " ms, at " << m.copied();
    if (want) {
      EXPECT_DOUBLE_EQ(pct, 4 + 80.0 * m.copied() / 1000);
    }
  }
  EXPECT_EQ(m.copied(), 700u);
}

TEST_F(Extract, CopiesEntriesAndSkipsThoseOutside) {
  put(tmp / "Lumavera\\Lumavera.exe", "old version, longer than the new one");
  ASSERT_TRUE(run({
      {.name = "Lumavera.exe", .data = "launcher"},
      {.name = "Lumavera/server.js", .data = "stored", .deflate = false},
      {.name = "Lumavera/data/", .dir = true},
      {.name = "empty.txt", .data = ""},
      {.name = "../x.exe", .data = "outside"},
      {.name = "a/../../y.exe", .data = "outside"},
      {.name = "a/..", .data = "the folder itself"},
      {.name = ".", .data = "the folder itself"},
      {.name = "deep/er/than/that.txt", .data = std::string(5000, 'z')},
  }));
  EXPECT_EQ(slurp(prog + "\\Lumavera.exe"), "launcher");
  EXPECT_EQ(slurp(prog + "\\Lumavera\\server.js"), "stored");
  EXPECT_TRUE(fs::is_directory(native(prog + "\\Lumavera\\data")));
  EXPECT_EQ(slurp(prog + "\\empty.txt"), "");
  EXPECT_EQ(slurp(prog + "\\deep\\er\\than\\that.txt"), std::string(5000, 'z'));
  EXPECT_FALSE(fs::exists(native(tmp / "x.exe")));
  EXPECT_FALSE(fs::exists(native(tmp / "y.exe")));
  EXPECT_TRUE(fs::is_directory(native(prog)));
  EXPECT_TRUE(leftovers().empty());
  ASSERT_EQ(reports.size(), 1u);  // the clock stood still: no copy report
  EXPECT_EQ(reports[0].label, "Copie des fichiers…");
  EXPECT_EQ(reports[0].key, "files");
  EXPECT_EQ(reports[0].pct, 4);
  EXPECT_TRUE(clk.sleeps.empty());
}

TEST(ExtractNames, NothingLandsOutsideTheFolder) {
  const char* names[] = {"../x", "..\\x", "a/../../x", "a\\..\\..\\x", "/x", "\\x", "//srv/share/x",
                         "\\\\srv\\share\\x", "C:/x", "C:\\x", "C:x", "..", ".", "", "a/..", "./../x",
                         "Lumavera/../../Lumavera2/x", "x/../../Lumavera/x", "a//b", "a/./b/"};
  std::vector<zipmake::entry> entries;
  for (const char* n : names) entries.push_back({.name = n, .data = "x"});
  for (const char* n : names) entries.push_back({.name = n, .dir = true});
  recordFs fs;
  fakeClock clk;
  const std::string prog = "C:\\Prog\\Lumavera";
  ASSERT_TRUE(engine::extract(bytes(zipmake::make(entries)), prog, fs, clk, [](auto, auto, double) {}));
  ASSERT_FALSE(fs.paths.empty());
  for (const std::string& p : fs.paths) EXPECT_TRUE(p.starts_with(prog + "\\")) << p;
  for (const std::string& d : fs.dirs) EXPECT_TRUE(d == prog || d.starts_with(prog + "\\")) << d;
}

TEST_F(Extract, DirectoriesOnly) {
  ASSERT_TRUE(run({{.name = "a/", .dir = true}, {.name = "a/b/c/", .dir = true}, {.name = "d", .dir = true}}));
  EXPECT_TRUE(fs::is_directory(native(prog + "\\a\\b\\c")));
  EXPECT_TRUE(fs::is_directory(native(prog + "\\d")));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].label, "Copie des fichiers…");
}

TEST_F(Extract, ReportsAcrossEntriesAfterWritesOnly) {
  fs.onWrite = [this] { clk.t += 100ms; };
  std::string big(3 * engine::copyBufSize + 12345, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 % 251);
  ASSERT_TRUE(run({{.name = "big.bin", .data = big},
                   {.name = "d/", .dir = true},
                   {.name = "small.txt", .data = "abc", .deflate = false}}));
  ASSERT_GE(reports.size(), 6u);  // the first, at least four chunks of big.bin, one of small.txt
  double last = 4;
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].key, "files");
    EXPECT_GT(reports[i].pct, last);
    last = reports[i].pct;
  }
  EXPECT_EQ(reports[reports.size() - 2].label, "Copie : big.bin");
  EXPECT_EQ(reports.back().label, "Copie : small.txt");
  EXPECT_DOUBLE_EQ(reports.back().pct, 84);
  EXPECT_EQ(slurp(prog + "\\big.bin"), big);
}

TEST_F(Extract, DamagedArchive) {
  auto z = zipmake::make({{.name = "a.txt", .data = "abc"}});
  z.erase(z.end() - 3, z.end());  // the end record cut short
  const auto st = engine::extract(bytes(z), prog, fs, clk, rep);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().msg, engine::msgDamaged);
  EXPECT_TRUE(reports.empty());
}

TEST_F(Extract, DamagedEntryLeavesTheTargetAlone) {
  for (bool deflate : {true, false}) {
    put(prog + "\\b.dll", "old");
    const auto st = run({{.name = "a.txt", .data = "fine"},
                         {.name = "b.dll", .data = std::string(70000, 'q'), .deflate = deflate, .badCrc = true},
                         {.name = "c.txt", .data = "never reached"}});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().msg, engine::msgDamaged);
    EXPECT_EQ(slurp(prog + "\\a.txt"), "fine");  // nothing is rolled back
    EXPECT_EQ(slurp(prog + "\\b.dll"), "old");
    EXPECT_FALSE(fs::exists(native(prog + "\\c.txt")));
    EXPECT_TRUE(leftovers().empty());
  }
}

// Every way a replacement can be refused, and how long the refusal lasts (attempts that fail
// before the world lets go; 99: never). Whatever happens, the target's name holds either its old
// or its whole new content, never nothing, unless the old file is held under the set-aside name:
// then the user is told where it is, never that the file is in use.
TEST_F(Extract, ReplacementRefused) {
  const std::string exe = prog + "\\Lumavera.exe", tmp = exe + ".lvnew", aside = exe + ".lvold";
  const std::string inUse = "Le fichier Lumavera.exe est utilisé par un autre programme. Ferme Lumavera et réessaie.";
  const std::string setAside =
      "Le fichier Lumavera.exe n'a pas pu être remplacé : l'ancienne version est dans Lumavera.exe.lvold. "
      "Ferme Lumavera et réessaie.";
  using refusal = std::function<void(hookFs&, bool on)>;
  const auto held = [](std::vector<std::string> ps) -> refusal {
    return [ps](hookFs& f, bool on) {
      for (const std::string& p : ps) on ? (void)f.held.insert(p) : (void)f.held.erase(p);
    };
  };
  const refusal pinned = [exe](hookFs& f, bool on) { on ? (void)f.pinned.insert(exe) : f.pinned.clear(); };
  const refusal renames = [](hookFs& f, bool on) { f.renamesFail = on; };
  // The new file held, and the set-aside copy opened by a program as soon as it appears.
  const refusal grabbed = [tmp, aside](hookFs& f, bool on) {
    if (on) f.held.insert(tmp), f.watched.insert(aside);
    else f.held.clear(), f.watched.clear();
  };
  struct row {
    const char* what;
    refusal refuse;
    int failing;
    bool tmpLeft;           // the temporary file stays when it cannot be deleted either
    bool ended = false;     // an ended run left the target's name empty, the old file set aside
    bool stranded = false;  // the old file cannot go back to its name
  } rows[] = {
      {"target held by a program", held({exe}), 99, false},
      {"target held, let go", held({exe}), 3, false},
      {"new file held by a scanner", held({tmp}), 99, true},
      {"new file held, let go", held({tmp}), 8, false},
      {"target running or read-only", pinned, 99, false},
      {"target running, then ended", pinned, 5, false},
      {"every rename refused", renames, 99, false},
      {"renames refused, then allowed", renames, 2, false},
      {"new file held, set-aside copy held as it appears", grabbed, 99, true, false, true},
      {"both held, then let go", grabbed, 6, false},
      {"an ended run's copy, new file held", held({tmp}), 99, true, true},
      {"an ended run's copy, new file held, let go", held({tmp}), 4, false, true},
      {"an ended run's copy held too", held({tmp, aside}), 99, true, true, true},
      {"an ended run's copy held too, let go", held({tmp, aside}), 3, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove(native(aside));
    put(exe, "old");
    if (r.ended) fs::rename(native(exe), native(aside));
    fs = hookFs{};
    clk = fakeClock{};
    bool tmpMade = false;
    fs.onWrite = [&] {  // the new file is written: from here on the world refuses
      if (!tmpMade) r.refuse(fs, true), tmpMade = true;
    };
    clk.onSleep = [&] {
      if (int(clk.sleeps.size()) == r.failing) r.refuse(fs, false);
    };
    const auto st = run({{.name = "Lumavera.exe", .data = "new"}});
    r.refuse(fs, false);
    if (r.failing > engine::renameAttempts) {
      ASSERT_FALSE(st);
      EXPECT_EQ(clk.sleeps, std::vector<std::chrono::milliseconds>(engine::renameAttempts, 250ms));
      EXPECT_EQ(fs::exists(native(tmp)), r.tmpLeft);
      if (r.stranded) {
        EXPECT_EQ(st.error().msg, setAside);
        EXPECT_FALSE(fs::exists(native(exe)));
        EXPECT_EQ(slurp(aside), "old");
        continue;
      }
      EXPECT_EQ(st.error().msg, inUse);
      EXPECT_EQ(slurp(exe), "old");
    } else {
      ASSERT_TRUE(st) << st.error().msg;
      EXPECT_EQ(clk.sleeps.size(), std::size_t(r.failing));
      EXPECT_EQ(slurp(exe), "new");
      EXPECT_FALSE(fs::exists(native(tmp)));
    }
    EXPECT_FALSE(fs::exists(native(aside)));
  }
}

// A run ended halfway through setting a target aside leaves the old file under the set-aside
// name, with or without the new one in place; the next run takes it away.
TEST_F(Extract, SetAsideCopyOfAnEndedRun) {
  const std::string exe = prog + "\\Lumavera.exe";
  for (bool targetThere : {false, true}) {
    SCOPED_TRACE(targetThere ? "new file in place" : "target's name empty");
    put(exe + ".lvold", "old");
    put(exe + ".lvnew", "half");
    if (targetThere) put(exe, "new");
    else fs::remove(native(exe));
    ASSERT_TRUE(run({{.name = "Lumavera.exe", .data = "new"}}));
    EXPECT_EQ(slurp(exe), "new");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_FALSE(fs::exists(native(exe + ".lvold")));
  }
}

TEST_F(Extract, DiskFull) {
  put(prog + "\\b.bin", "old");
  fs.writeLimit = 1000 + 4000;
  const auto st = run({{.name = "a.bin", .data = std::string(1000, 'a')}, {.name = "b.bin", .data = std::string(9000, 'b')}});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().msg, "Écriture impossible (disque plein ?) : write: There is not enough space on the disk.");
  EXPECT_EQ(slurp(prog + "\\a.bin"), std::string(1000, 'a'));
  EXPECT_EQ(slurp(prog + "\\b.bin"), "old");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(Extract, ParentFolderCannotBeMade) {
  put(prog + "\\sub", "a file where a folder should be");
  const auto st = run({{.name = "sub/x.txt", .data = "x"}});
  ASSERT_FALSE(st);
  // The system's own text alone: operation and path, no French around it.
  EXPECT_TRUE(st.error().msg.starts_with("mkdir " + prog + "\\sub: ")) << st.error().msg;
}

TEST_F(Extract, TemporaryFileRefused) {
  ASSERT_TRUE(fs.mkdirAll(prog + "\\x.txt.lvnew\\blocker"));  // a folder in the temporary file's place
  const auto st = run({{.name = "x.txt", .data = "x"}});
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().msg.starts_with("Écriture refusée dans " + prog + " (open " + prog + "\\x.txt.lvnew: "))
      << st.error().msg;
  EXPECT_TRUE(st.error().msg.ends_with(")"));
  EXPECT_FALSE(fs::exists(native(prog + "\\x.txt")));
}

}  // namespace
