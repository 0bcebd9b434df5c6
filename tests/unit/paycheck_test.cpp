#include "setup/paycheck.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "zipmake.h"

namespace {

zip::Entry file(std::string name, std::uint16_t method = 8, std::uint16_t flags = 0x0800) {
  zip::Entry e;
  e.name = std::move(name);
  e.method = method;
  e.flags = flags;
  return e;
}

zip::Entry dir(std::string name) {
  zip::Entry e = file(std::move(name), 0);
  e.isDir = true;
  return e;
}

const std::vector<zip::Entry> product = {file("Lumavera.exe"), dir("Lumavera/"), file("Lumavera/server.js"),
                                         file("Lumavera/runtime/win32-x64/node.exe")};

struct note {
  std::string name, why;  // why: a part of the reason
};

struct row {
  const char* what;
  std::vector<zip::Entry> entries;  // besides the product's own, unless whole
  std::vector<note> refused;
  std::vector<note> warned = {};
  bool whole = false;
};

const std::string n300(300, 'n'), n250(250, 'n'), n249(249, 'n'), n200(200, 'n');

const row rows[] = {
    {"the product alone", {}, {}},
    {"files in two letter cases", {file("Readme.txt"), file("README.txt")}, {{"README.txt", "only in letter case"}}},
    {"the launcher twice", {file("lumavera.exe")}, {{"lumavera.exe", "'Lumavera.exe' only in letter case"}}},
    {"the same name twice", {file("x.txt"), file("x.txt")}, {{"x.txt", "second entry"}}},
    {"the same target by cleaning", {file("a/b.txt"), file("a//./b.txt")}, {{"a//./b.txt", "second entry"}}},
    {"folder entries in two letter cases",
     {dir("Docs/"), dir("DOCS/")},
     {{"DOCS/", "one folder"}},
     {{"Docs/", "empty folder"}}},
    {"folders implied in two letter cases",
     {file("docs/a.txt"), file("DOCS/b.txt"), file("docs/c.txt")},
     {{"DOCS/b.txt", "its folder 'DOCS' differs from 'docs'"}}},
    {"the product folder in another case", {file("LUMAVERA/x.js")}, {{"LUMAVERA/x.js", "one folder"}}},
    {"a case that folds beyond ASCII (Kelvin sign)",
     {file("Lumavera/k.txt"), file("Lumavera/\u212A.txt")},
     {{"Lumavera/\u212A.txt", "only in letter case"}}},
    {"a dotless i, which Windows upper-cases to I", {file("Lumavera/i.txt"), file("Lumavera/\u0131.txt"), file("\u0131/a"), file("I/b")},
     {{"Lumavera/\u0131.txt", "only in letter case"}, {"I/b", "one folder"}}},
    {"a file, then a folder of its name", {file("a"), file("A/b.txt")}, {{"A/b.txt", "where 'a' is a file"}}},
    {"a folder, then a file of its name", {file("a/b.txt"), file("a")}, {{"a", "makes the folder 'a'"}}},
    {"a folder entry over a file", {file("a"), dir("a/")}, {{"a/", "is a file"}}},
    {"the user's settings and library",
     {file("Lumavera/config.json"), file("Lumavera/CONFIG.json/x"), file("Lumavera/data/library.db"),
      dir("Lumavera/Data/films/")},
     {{"Lumavera/config.json", "settings"},
      {"Lumavera/CONFIG.json/x", "settings"},
      {"Lumavera/data/library.db", "library"},
      {"Lumavera/Data/films/", "library"}}},
    {"a file where the library folder goes", {file("Lumavera/data")}, {{"Lumavera/data", "library folder"}}},
    {"the uninstaller's name",
     {file("Désinstaller Lumavera.exe"), file("DÉSINSTALLER LUMAVERA.EXE/x")},
     {{"Désinstaller Lumavera.exe", "uninstaller"}, {"DÉSINSTALLER LUMAVERA.EXE/x", "uninstaller"}}},
    {"nothing but an empty folder",
     {dir("vide/")},
     {{"Lumavera.exe", "missing"}, {"Lumavera/server.js", "missing"}, {"Lumavera/runtime/win32-x64/node.exe", "missing"}},
     {{"vide/", "empty folder"}},
     true},
    {"the launcher as a folder, the server in another case",
     {dir("Lumavera.exe/"), file("lumavera/SERVER.JS"), file("lumavera/runtime/win32-x64/NODE.exe")},
     {{"Lumavera.exe", "missing"}},
     {{"Lumavera.exe/", "empty folder"}},
     true},
    {"names the installer keeps",
     {file("x.lvnew"), file("Lumavera/X.LVOLD"), file("a.lvold/b.txt"), file("x.lvnew.txt")},
     {{"x.lvnew", ".lvnew"}, {"Lumavera/X.LVOLD", ".lvold"}, {"a.lvold/b.txt", ".lvold"}}},
    {"device names",
     {file("CON"), file("aux.txt"), file("COM1.log"), file("nul"), file("Lpt9"), file("com0"), file("CONIN$"),
      file("conout$.x"), file("con .txt"), file("LPT\u00B9"), file("com\u00B3.y"), file("prn/a.txt"),
      file("console.txt"), file("COM10"), file("LPT"), file("com\u2074"), file("xcon")},
     {{"CON", "device name CON"},
      {"aux.txt", "device name AUX"},
      {"COM1.log", "COM1"},
      {"nul", "NUL"},
      {"Lpt9", "LPT9"},
      {"com0", "COM0"},
      {"CONIN$", "CONIN$"},
      {"conout$.x", "CONOUT$"},
      {"con .txt", "CON"},
      {"LPT\u00B9", "device"},
      {"com\u00B3.y", "device"},
      {"prn/a.txt", "'prn' is the Windows device name PRN"}}},
    {"characters Windows refuses",
     {file("a:b.txt"), file("q?"), file("star*"), file("lt<"), file("gt>"), file("pipe|"), file("say\"hi\""),
      file("tab\tx"), file(std::string("nul\0byte", 8)), file("bell/\x07.txt")},
     {{"a:b.txt", "':'"},
      {"q?", "'?'"},
      {"star*", "'*'"},
      {"lt<", "'<'"},
      {"gt>", "'>'"},
      {"pipe|", "'|'"},
      {"say\"hi\"", "'\"'"},
      {"tab\tx", "U+0009"},
      {std::string("nul\0byte", 8), "U+0000"},
      {"bell/\x07.txt", "U+0007"}}},
    {"a trailing dot or space",
     {file("notes."), file("dir /x.txt"), file("end "), dir("dots.../")},
     {{"notes.", "a dot"}, {"dir /x.txt", "a space"}, {"end ", "a space"}, {"dots.../", "a dot"}}},
    {"names too long",
     {file(n300), file(n250), dir("d" + n300 + "/"), file(n249), dir(n250 + "x/")},
     {{n300, "255 in a name"}, {n250, "249"}, {"d" + n300 + "/", "255 in a name"}},
     {{n249, "UTF-16 units"}, {n250 + "x/", "UTF-16 units"}, {n250 + "x/", "empty folder"}}},
    {"names that land elsewhere",
     {file("/abs.txt"), file("C:/drive.txt"), file("c:"), file("../evil.txt"), file("a/../b.txt"), file("a\\b.txt"),
      file(""), file("."), dir("./")},
     {{"/abs.txt", "absolute"},
      {"C:/drive.txt", "drive letter"},
      {"c:", "drive letter"},
      {"../evil.txt", "'..'"},
      {"a/../b.txt", "'..'"},
      {"a\\b.txt", "backslash"},
      {"", "names no file"},
      {".", "names no file"}}},
    {"names the reader would misread",
     {file("\xff.txt"), file("Lumavera/caf\xc3\xa9.txt", 8, 0), file("Été/Série.md"), file("plain.txt", 8, 0)},
     {{"\xff.txt", "not valid UTF-8"}, {"Lumavera/caf\xc3\xa9.txt", "Give the folder instead"},
      {"Lumavera/caf\xc3\xa9.txt", "python3 -m zipfile -c"}}},
    {"entries the reader cannot read",
     {file("b.bz2", 12), file("x.lzma", 14), file("secret.txt", 8, 0x0801), file("ok.txt", 0)},
     {{"b.bz2", "bzip2"}, {"x.lzma", "LZMA"}, {"secret.txt", "encrypted"}}},
    {"empty folders and a long path",
     {dir("vide/"), dir("plein/"), file("plein/x.txt"), dir("a/"), dir("a/b/"), file("Lumavera/" + n200)},
     {},
     {{"vide/", "empty folder"}, {"a/b/", "empty folder"}, {"Lumavera/" + n200, "271 UTF-16 units"}}},
    {"one file five folders past the long-path limit",
     {dir("Lumavera/d/"), dir("Lumavera/d/" + n200 + "/"), dir("Lumavera/d/" + n200 + "/e/"),
      dir("Lumavera/d/" + n200 + "/e/f/"), dir("Lumavera/d/" + n200 + "/e/f/g/"), file("Lumavera/d/" + n200 + "/e/f/g/x.js")},
     {},
     {{"Lumavera/d/" + n200 + "/", "so are the 4 entries under it"}}},
    {"a long path without folder entries", {file("Lumavera/" + n200 + "/a.js"), file("Lumavera/" + n200 + "/b.js")}, {},
     {{"Lumavera/" + n200 + "/", "so are the 2 entries under it"}}},
    {"short aliases beside their long names",
     {file("Lumavera/public/iconfont.woff2"), file("Lumavera/public/ICONFO~1.WOF"), file("Program Files/a.txt"),
      file("progra~2/b.txt"), dir("Lumavera/.hidden-folder/"), file("Lumavera/HIDDEN~4/c")},
     {{"Lumavera/public/ICONFO~1.WOF", "'iconfont.woff2' of 'Lumavera/public/iconfont.woff2'"},
      {"progra~2/b.txt", "short (8.3) name"},
      {"Lumavera/HIDDEN~4/c", "short (8.3) name"}},
     {{"Lumavera/.hidden-folder/", "empty folder"}}},
    {"alias shapes no other name of the folder receives",
     {file("Lumavera/public/iconfont.woff2"), file("Lumavera/public/ICONFO~5.WOF"), file("Lumavera/public/ICONFO~1.TTF"),
      file("Lumavera/ICONFO~1.WOF"), file("a b.txt"), file("AB~1.TXT"), file("readme.txt"), file("README~1.TXT")},
     {}},
    {"the product one level down",
     {dir("lumavera-3.4/"), file("lumavera-3.4/Lumavera.exe"), file("lumavera-3.4/Lumavera/server.js"),
      file("lumavera-3.4/Lumavera/runtime/win32-x64/node.exe")},
     {{"lumavera-3.4/", "Give the folder 'lumavera-3.4' itself"}},
     {},
     true},
};

std::string show(const std::vector<engine::payloadNote>& notes) {
  std::string s;
  for (const auto& n : notes) s += "\n  " + engine::printable(n.name) + ": " + n.why;
  return s;
}

// The notes name exactly the expected entries, each for the expected reason.
void same(const std::vector<engine::payloadNote>& got, const std::vector<note>& want, const char* kind) {
  std::vector<std::string> gotNames, wantNames;
  for (const auto& n : got) gotNames.push_back(n.name);
  for (const auto& n : want) wantNames.push_back(n.name);
  for (auto* names : {&gotNames, &wantNames}) {  // an entry may be refused for several reasons
    std::sort(names->begin(), names->end());
    names->erase(std::unique(names->begin(), names->end()), names->end());
  }
  EXPECT_EQ(gotNames, wantNames) << kind << show(got);
  for (const note& w : want)
    EXPECT_TRUE(std::any_of(got.begin(), got.end(),
                            [&](const auto& g) { return g.name == w.name && g.why.find(w.why) != std::string::npos; }))
        << kind << " " << engine::printable(w.name) << " for '" << w.why << "'" << show(got);
}

TEST(PayloadCheck, Table) {
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<zip::Entry> entries = r.whole ? std::vector<zip::Entry>{} : product;
    entries.insert(entries.end(), r.entries.begin(), r.entries.end());
    const engine::payloadVerdict v = engine::checkEntries(entries);
    same(v.refused, r.refused, "refused");
    same(v.warned, r.warned, "warned");
  }
}

std::vector<zipmake::entry> productZip() {
  return {{"Lumavera.exe", "MZ"}, {"Lumavera/server.js", "run()"}, {"Lumavera/runtime/win32-x64/node.exe", "MZ"}};
}

TEST(PayloadCheck, ReadsEveryEntryAsTheInstallerDoes) {
  auto good = productZip();
  good.push_back({"Lumavera/public/app.js", std::string(100000, 'x')});
  EXPECT_TRUE(engine::checkPayload(zipmake::make(good)).refused.empty());

  auto crc = productZip();
  crc.push_back({"Lumavera/bad.js", "changed on the way", true, false, true});
  crc.push_back({"Lumavera/short.js", "longer than declared", false, false, false, 4});
  const auto v = engine::checkPayload(zipmake::make(crc));
  same(v.refused, {{"Lumavera/bad.js", "cannot be read"}, {"Lumavera/short.js", "cannot be read"}}, "refused");

  auto cut = zipmake::make(productZip());
  cut.pop_back();
  same(engine::checkPayload(cut).refused, {{"(the archive)", "refuses it"}}, "refused");
  auto zip64 = productZip();  // a size that only ZIP64 could give
  zip64.push_back({"Lumavera/big.bin", "x", false, false, false, 0xFFFFFFFF});
  same(engine::checkPayload(zipmake::make(zip64)).refused, {{"(the archive)", "ZIP64"}}, "refused");
}

TEST(PayloadCheck, Printable) {
  const char raw[] = "a\x01" "b\xff" "c\0Été";
  EXPECT_EQ(engine::printable(std::string(raw, sizeof raw - 1)), "a\\x01b\\xFFc\\x00Été");
}

}  // namespace
