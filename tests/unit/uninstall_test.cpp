#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "common/path.h"
#include "common/text.h"
#include "tests/unit/fullpath.h"
#include "uninstall/plan.h"

namespace {

using uninst::library;

TEST(Uninstaller, LayoutFromOwnPath) {
  const auto l = uninst::layoutOf("C:\\Prog\\Lumavera\\Désinstaller Lumavera.exe");
  EXPECT_EQ(l.dir, "C:\\Prog\\Lumavera");
  EXPECT_EQ(l.exe, "C:\\Prog\\Lumavera\\Lumavera.exe");
  EXPECT_EQ(l.product, "C:\\Prog\\Lumavera\\Lumavera");
  EXPECT_EQ(l.config, "C:\\Prog\\Lumavera\\Lumavera\\config.json");
  EXPECT_TRUE(uninst::isRoot(uninst::layoutOf("C:\\Désinstaller Lumavera.exe").dir));
  EXPECT_TRUE(uninst::isRoot(uninst::layoutOf("\\\\srv\\share\\Désinstaller Lumavera.exe").dir));
  EXPECT_FALSE(uninst::isRoot(l.dir));
}

TEST(Uninstaller, StopScriptQuotesTheFolderWithOneSeparator) {
  const std::string tail =
      ";Get-Process | Where-Object { $_.Path -and $_.Path.StartsWith($d,[StringComparison]::"
      "OrdinalIgnoreCase) -and $_.Id -ne $PID -and $_.Path -notlike '*Désinstaller*' } | "
      "Stop-Process -Force -ErrorAction SilentlyContinue";
  for (const char* dir : {"C:\\Prog\\Lumavera", "C:\\Prog\\Lumavera\\", "C:\\Prog\\Lumavera\\\\\\"})
    EXPECT_EQ(uninst::stopScript(dir), "$d='C:\\Prog\\Lumavera\\'" + tail) << dir;
  EXPECT_EQ(uninst::stopScript("C:\\Users\\O'Neil\\L’x $a`b"), "$d='C:\\Users\\O''Neil\\L’’x $a`b\\'" + tail);
}

TEST(Uninstaller, AutostartValueOfThisFolderOnly) {
  const std::string dir = "C:\\Prog\\Lumavera";
  struct {
    const char* value;
    bool ours;
  } cases[] = {
      {"\"C:\\Prog\\Lumavera\\Lumavera.exe\"", true},
      {"C:\\Prog\\Lumavera\\Lumavera.exe", true},
      {"\"c:\\PROG\\lumavera\\LUMAVERA.EXE\"", true},
      {"\"\"C:\\Prog\\Lumavera\\Lumavera.exe\"\"", true},
      {"\"C:\\Prog\\Lumavera\\Lumavera.exe\" --tray", true},
      {"\"C:\\Prog\\LumaveraOld\\Lumavera.exe\"", false},
      {"\"D:\\Autre\\Lumavera.exe\"", false},
      {"C:\\Prog\\Lumavera", false},
      {"\"\"", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(uninst::autostartOurs(c.value, dir), c.ours) << c.value;
  EXPECT_TRUE(uninst::autostartOurs("\"C:\\PROG\\ÉTÉ\\Lumavera.exe\"", "C:\\Prog\\été\\"));
}

TEST(Uninstaller, LibraryNamesInAnyCase) {
  for (const char* n : {"data", "Data", "DATA", "config.json", "Config.json", "CONFIG.JSON"})
    EXPECT_TRUE(uninst::isLibrary(n)) << n;
  for (const char* n : {"database", "data.old", "config.json.tmp", "config", "server.js", ""})
    EXPECT_FALSE(uninst::isLibrary(n)) << n;
}

TEST(Uninstaller, MediaRootFromTheConfiguration) {
  EXPECT_EQ(uninst::mediaRoot(R"({"autoSync":true,"mediaRoot":"D:/Médias//Films/.."})"), "D:\\Médias");
  EXPECT_EQ(uninst::mediaRoot(" {\n \"mediaRoot\": \"C:\\\\Prog\\\\LV\"\n}"), "C:\\Prog\\LV");
  for (const char* bad : {"", "null", "[]", "{\"mediaRoot\":3}", "{\"mediaRoot\":\"Films\"}",
                          "{\"mediaRoot\":\"\"}", "{\"other\":\"C:\\\\x\"}", "{\"mediaRoot\":\"C:\\\\x\"",
                          R"({"mediaRoot":"\\??\\C:\\Prog\\LV\\Media"})",
                          // Two separators, but no share: cleaned, a folder of the current drive.
                          "{\"mediaRoot\":\"//srv\"}", "{\"mediaRoot\":\"//srv'share/./Films/\"}"})
    EXPECT_FALSE(uninst::mediaRoot(bad)) << bad;
}

// A file system in memory: each path with its kind; a folder's entries are the paths one level
// below it. Other names reach its objects as Windows' own do: the \\?\ prefix, either slash,
// any letter case, the dots and spaces Win32 drops (lvtest::windowsFull), and aliases (a short
// name, a substituted drive) that stand for a longer path. A link's entries are those of its
// target, the paths below it: the system lists a junction's target through it (FindFirstFileW on
// "junction\*").
enum class kind { file, folder, link };
struct fakeDisk : uninst::disk {
  std::map<std::string, kind> nodes;
  std::set<std::string> unlistable;
  std::map<std::string, std::string> aliases;  // lower-case alias -> what it stands for
  std::set<std::string> unopenable;            // lower-case paths that fail as access denied

  std::optional<std::vector<uninst::entry>> list(const std::string& dir) override {
    auto it = nodes.find(dir);
    if (it == nodes.end() || it->second == kind::file || unlistable.count(dir)) return std::nullopt;
    std::vector<uninst::entry> out;
    for (const auto& [p, k] : nodes)
      if (p.size() > dir.size() + 1 && p.starts_with(dir + "\\") && p.find('\\', dir.size() + 1) == std::string::npos)
        out.push_back({p.substr(dir.size() + 1), k == kind::folder, k == kind::link});
    return out;
  }
  void removeAll(const std::string& path) override {
    auto it = nodes.find(path);
    if (it == nodes.end()) return;
    const bool folder = it->second == kind::folder;
    nodes.erase(it);
    if (!folder) return;
    std::erase_if(nodes, [&](const auto& n) { return n.first.starts_with(path + "\\"); });
  }
  uninst::probe identify(const std::string& path) override {
    std::string p = path;
    if (p.starts_with("\\\\?\\")) p.erase(0, 4);
    p = text::lower(lvtest::windowsFull(p));
    for (const auto& [alias, real] : aliases)
      if (p == alias || p.starts_with(alias + "\\")) p = path::clean(real + p.substr(alias.size()));
    if (unopenable.count(p)) return {uninst::probe::result::unknown, {}};
    for (const auto& [q, k] : nodes)  // a number that stays while other objects go
      if (text::lower(q) == p) return {uninst::probe::result::found, {7, std::hash<std::string>{}(p)}};
    return {uninst::probe::result::missing, {}};
  }
};

const std::string P = "C:\\Prog\\LV";

fakeDisk installed() {
  fakeDisk d;
  for (const char* f : {"", "\\Lumavera", "\\Lumavera\\runtime", "\\Lumavera\\Data", "\\extra", "\\Media",
                        "\\Media\\Films", "\\Media\\Series", "\\extra\\Deep", "\\extra\\Deep\\Films"})
    d.nodes[P + f] = kind::folder;
  for (const char* f : {"\\Lumavera.exe", "\\Désinstaller Lumavera.exe", "\\notes.txt", "\\Lumavera\\server.js",
                        "\\Lumavera\\runtime\\node.exe", "\\Lumavera\\Data\\db.sqlite", "\\Lumavera\\Config.json",
                        "\\Media\\Films\\a.mkv", "\\extra\\x.bin", "\\extra\\Deep\\Films\\b.mkv"})
    d.nodes[P + f] = kind::file;
  return d;
}

void removeWith(fakeDisk& d, const uninst::layout& names, library lib, const std::optional<std::string>& media) {
  uninst::removeProduct(d, names, lib, uninst::locate(d, names.dir, media));
}

std::set<std::string> left(const fakeDisk& d) {
  std::set<std::string> out;
  for (const auto& [p, k] : d.nodes) out.insert(p == P ? "." : p.substr(P.size() + 1));
  return out;
}

TEST(Uninstaller, RemovalSparesTheUninstallerTheLibraryAndTheMediaFolder) {
  const auto names = uninst::layoutOf(P + "\\Désinstaller Lumavera.exe");
  const std::set<std::string> self = {".", "Désinstaller Lumavera.exe"};
  const std::set<std::string> lib = {"Lumavera", "Lumavera\\Data", "Lumavera\\Data\\db.sqlite",
                                     "Lumavera\\Config.json"};
  const std::set<std::string> media = {"Media", "Media\\Films", "Media\\Films\\a.mkv", "Media\\Series"};
  const std::set<std::string> deep = {"extra", "extra\\Deep", "extra\\Deep\\Films", "extra\\Deep\\Films\\b.mkv"};
  auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  struct {
    const char* what;
    library lib;
    std::optional<std::string> media;
    std::set<std::string> left;
  } cases[] = {
      {"no media folder, library goes", library::drop, std::nullopt, self},
      {"no media folder, library kept", library::keep, std::nullopt, with(self, lib)},
      {"media folder elsewhere", library::drop, "D:\\Films", self},
      {"media folder holding the program folder", library::drop, "C:\\Prog", self},
      {"media folder beside the product", library::drop, P + "\\Media", with(self, media)},
      {"media folder beside the product, other case", library::keep, "c:\\PROG\\lv\\media",
       with(with(self, lib), media)},
      {"media folder deeper: its parents emptied around it", library::drop, P + "\\extra\\Deep", with(self, deep)},
      {"media folder is the program folder", library::drop, P,
       with(with(self, media), with(deep, {"notes.txt", "extra\\x.bin"}))},
      {"media folder is the program folder, library kept", library::keep, P,
       with(with(with(self, lib), media), with(deep, {"notes.txt", "extra\\x.bin"}))},
      {"media folder's name reaching a file", library::drop, P + "\\notes.txt", with(self, {"notes.txt"})},
      {"media folder is the product folder, library kept", library::keep, P + "\\LUMAVERA",
       with(with(self, lib), {"Lumavera\\server.js", "Lumavera\\runtime", "Lumavera\\runtime\\node.exe"})},
      {"media folder inside the product folder", library::drop, P + "\\Lumavera\\Data",
       with(self, {"Lumavera", "Lumavera\\Data", "Lumavera\\Data\\db.sqlite"})},
  };
  for (const auto& c : cases) {
    fakeDisk d = installed();
    removeWith(d, names, c.lib, c.media);
    EXPECT_EQ(left(d), c.left) << c.what;
  }
}

// One folder, however its name is written: the stored media folder is placed by what its name
// and its parents' names resolve to. Each spelling names the media folder beside the product, or
// one in the product folder (refused at install, stored by hand); its films survive either
// answer, and the rest of the product goes.
TEST(Uninstaller, MediaFolderFoundUnderEverySpelling) {
  const auto names = uninst::layoutOf(P + "\\Désinstaller Lumavera.exe");
  const char* spellings[] = {
      "C:\\Prog\\LV",          // full
      "C:\\PROGRA~1\\LV",      // a short alias of a parent
      "C:\\Prog\\LV.",         // a trailing dot Win32 drops
      "c:\\PROG\\lv",          // another letter case
      "C:/Prog/LV",              // forward slashes
      "\\\\?\\C:\\Prog\\LV",     // the long form
      "S:",                      // a drive substituted for the program folder
  };
  for (const char* dir : spellings)
    for (const char* sub : {"\\Media", "\\Lumavera\\Films"})
      for (library lib : {library::drop, library::keep}) {
        const std::string media = dir + std::string(sub);
        fakeDisk d = installed();
        d.aliases = {{"c:\\progra~1", "c:\\prog"}, {"s:", "c:\\prog\\lv"}};
        d.nodes[P + "\\Lumavera\\Films"] = kind::folder;
        d.nodes[P + "\\Lumavera\\Films\\c.mkv"] = kind::file;
        const uninst::mediaPlace where = uninst::locate(d, names.dir, media);
        EXPECT_EQ(where.is, uninst::mediaPlace::where::inside) << media;
        EXPECT_FALSE(uninst::cleanupRemovesDir(library::drop, where)) << media;
        uninst::removeProduct(d, names, lib, where);
        EXPECT_TRUE(d.nodes.count(P + sub + "\\" + (sub[1] == 'M' ? "Films\\a.mkv" : "c.mkv"))) << media;
        EXPECT_FALSE(d.nodes.count(P + "\\Lumavera\\server.js")) << media;
        EXPECT_FALSE(d.nodes.count(P + "\\notes.txt")) << media;
      }
  // The program folder itself under another name: only the product's own entries go.
  fakeDisk d = installed();
  d.aliases = {{"s:", "c:\\prog\\lv"}};
  removeWith(d, names, library::drop, "S:\\");
  EXPECT_TRUE(d.nodes.count(P + "\\notes.txt"));
  EXPECT_FALSE(d.nodes.count(P + "\\Lumavera.exe"));
}

// A name on the way that cannot be opened may be the program folder under another name: the
// media folder is kept, and so is everything but the product's own entries. One that is not
// there holds nothing.
TEST(Uninstaller, AnUnresolvedNameCountsAsInside) {
  const auto names = uninst::layoutOf(P + "\\Désinstaller Lumavera.exe");
  fakeDisk d = installed();
  d.unopenable = {"\\\\srv\\c$\\prog\\lv\\media"};
  const auto where = uninst::locate(d, names.dir, "\\\\srv\\C$\\Prog\\LV\\Media");
  EXPECT_EQ(where.is, uninst::mediaPlace::where::unknown);
  EXPECT_FALSE(uninst::cleanupRemovesDir(library::drop, where));
  uninst::removeProduct(d, names, library::drop, where);
  EXPECT_TRUE(d.nodes.count(P + "\\Media\\Films\\a.mkv"));
  EXPECT_TRUE(d.nodes.count(P + "\\extra\\x.bin"));
  EXPECT_FALSE(d.nodes.count(P + "\\Lumavera"));
  EXPECT_FALSE(d.nodes.count(P + "\\Lumavera.exe"));
  // An entry in the way that cannot be opened stays, whatever it holds.
  d = installed();
  d.unopenable = {text::lower(P + "\\extra")};
  removeWith(d, names, library::drop, P + "\\extra\\Deep");
  EXPECT_TRUE(d.nodes.count(P + "\\extra\\x.bin"));
  EXPECT_FALSE(d.nodes.count(P + "\\Media"));
  // Missing all the way up: outside, and the program folder goes.
  d = installed();
  const auto gone = uninst::locate(d, names.dir, "E:\\Films\\Ailleurs");
  EXPECT_EQ(gone.is, uninst::mediaPlace::where::outside);
  EXPECT_TRUE(uninst::cleanupRemovesDir(library::drop, gone));
}

TEST(Uninstaller, NeverEntersALinkOnTheWayToTheMediaFolder) {
  const auto names = uninst::layoutOf(P + "\\Désinstaller Lumavera.exe");
  fakeDisk d = installed();
  d.nodes[P + "\\extra"] = kind::link;  // stands for a junction; what is below it lies elsewhere
  removeWith(d, names, library::drop, P + "\\extra\\Deep");
  EXPECT_TRUE(d.nodes.count(P + "\\extra\\x.bin"));
  EXPECT_FALSE(d.nodes.count(P + "\\Media"));
  // The product folder itself a junction, and the kept library's sibling one too.
  d = installed();
  d.nodes[names.product] = kind::link;
  removeWith(d, names, library::drop, P + "\\Lumavera\\runtime");
  EXPECT_TRUE(d.nodes.count(P + "\\Lumavera\\server.js"));
  d = installed();
  d.nodes[names.product] = kind::link;
  removeWith(d, names, library::keep, P + "\\Lumavera\\runtime");
  EXPECT_TRUE(d.nodes.count(P + "\\Lumavera\\server.js"));
  d = installed();
  d.nodes[P + "\\Lumavera\\runtime"] = kind::link;
  removeWith(d, names, library::keep, P + "\\Lumavera\\runtime\\Films");
  EXPECT_TRUE(d.nodes.count(P + "\\Lumavera\\runtime\\node.exe"));
  // Without a media folder below it, a link goes as itself.
  d = installed();
  d.nodes[P + "\\extra"] = kind::link;
  removeWith(d, names, library::drop, std::nullopt);
  EXPECT_FALSE(d.nodes.count(P + "\\extra"));
}

TEST(Uninstaller, UnlistableFoldersKeepTheirEntries) {
  const auto names = uninst::layoutOf(P + "\\Désinstaller Lumavera.exe");
  fakeDisk d = installed();
  d.unlistable.insert(names.product);
  removeWith(d, names, library::keep, std::nullopt);
  EXPECT_TRUE(d.nodes.count(P + "\\Lumavera\\server.js"));
  EXPECT_FALSE(d.nodes.count(P + "\\notes.txt"));
  d = installed();
  d.unlistable.insert(P);
  removeWith(d, names, library::drop, std::nullopt);
  EXPECT_TRUE(d.nodes.count(P + "\\notes.txt"));
  EXPECT_FALSE(d.nodes.count(P + "\\Lumavera"));
}

TEST(Uninstaller, SelfRecognisedWithoutRegardToCase) {
  const auto names = uninst::layoutOf(P + "\\DÉSINSTALLER LUMAVERA.EXE");
  fakeDisk d = installed();
  removeWith(d, names, library::keep, std::nullopt);
  EXPECT_TRUE(d.nodes.count(P + "\\Désinstaller Lumavera.exe"));
  EXPECT_TRUE(d.nodes.count(P + "\\Lumavera\\Data\\db.sqlite"));
  EXPECT_FALSE(d.nodes.count(P + "\\Lumavera.exe"));
}

TEST(Uninstaller, CleanupRemovesTheFolderOnlyWhenNothingOfTheUserIsInIt) {
  const auto names = uninst::layoutOf(P + "\\Désinstaller Lumavera.exe");
  fakeDisk d = installed();
  const auto removes = [&](library lib, std::optional<std::string> media) {
    return uninst::cleanupRemovesDir(lib, uninst::locate(d, names.dir, media));
  };
  EXPECT_TRUE(removes(library::drop, std::nullopt));
  EXPECT_TRUE(removes(library::drop, "D:\\Films"));
  EXPECT_TRUE(removes(library::drop, "C:\\Prog"));  // holds the program folder
  EXPECT_FALSE(removes(library::keep, std::nullopt));
  EXPECT_FALSE(removes(library::drop, P));
  EXPECT_FALSE(removes(library::drop, P + "\\Media"));
}

TEST(Uninstaller, CleanupCommandCarriesPathsOnlyInItsEnvironment) {
  const auto names = uninst::layoutOf("C:\\a %OS% !b! ^&()'é\\Désinstaller Lumavera.exe");
  const auto c = uninst::cleanupCommand("C:\\Windows\\system32", "C:\\Windows", names, true);
  EXPECT_EQ(c.program, "C:\\Windows\\system32\\cmd.exe");
  EXPECT_EQ(c.cwd, "C:\\Windows\\system32");
  EXPECT_EQ(c.line,
            "\"C:\\Windows\\system32\\cmd.exe\" /D /Q /V:OFF /E:ON /S /C \"\"%LV_PING%\" -n 3 127.0.0.1 >nul & "
            "del /f /q \"%LV_SELF%\" & rmdir /s /q \"%LV_DIR%\" & rmdir /s /q \"%LV_LONG%\"\"");
  using env = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(c.env, (env{{"LV_DIR", "C:\\a %OS% !b! ^&()'é"},
                        {"LV_LONG", "\\\\?\\C:\\a %OS% !b! ^&()'é"},
                        {"LV_PING", "C:\\Windows\\system32\\PING.EXE"},
                        {"LV_SELF", "C:\\a %OS% !b! ^&()'é\\Désinstaller Lumavera.exe"},
                        {"SystemRoot", "C:\\Windows"}}));
  const auto k = uninst::cleanupCommand("C:\\Windows\\system32", "C:\\Windows", names, false);
  EXPECT_EQ(k.line,
            "\"C:\\Windows\\system32\\cmd.exe\" /D /Q /V:OFF /E:ON /S /C \"\"%LV_PING%\" -n 3 127.0.0.1 >nul & "
            "del /f /q \"%LV_SELF%\"\"");
  EXPECT_EQ(k.env.size(), 3u);
  EXPECT_EQ(k.env[0].first, "LV_PING");
}

TEST(Uninstaller, DoneTextNamesTheKeptLibrary) {
  EXPECT_EQ(uninst::doneText(library::drop, "C:\\P\\Lumavera"),
            "Lumavera a été désinstallé.\n\nTes films et séries sont intacts.");
  EXPECT_EQ(uninst::doneText(library::keep, "C:\\P\\Lumavera"),
            "Lumavera a été désinstallé.\n\nTes films et séries sont intacts.\nLa bibliothèque est gardée dans :\n"
            "C:\\P\\Lumavera");
}

}  // namespace
