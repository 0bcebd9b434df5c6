// The install information, folder listings, new folders and free space over a fake system.
#include "setup/queries.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/json.h"

namespace {

using queries::dirItem;

struct fakeSystem : queries::querySystem {
  std::map<std::string, std::string, std::less<>> envs;
  std::optional<queries::uninstallValues> entry;
  std::set<std::string> files;                    // fileOK
  std::map<std::string, std::string> contents;    // readFile
  std::uint32_t drives = 0;
  std::map<std::string, unsigned> types;
  std::map<std::string, std::optional<std::string>> labels;
  std::map<std::string, std::vector<dirItem>> folders;  // readDir; absent: unreadable
  std::set<std::string> existing;                 // exists
  std::map<std::string, std::uint64_t> space;     // freeBytes
  std::set<std::string> made, refuse;             // mkdirAll
  std::vector<std::string> asked;                 // every path handed to exists/freeBytes

  std::optional<std::string> env(std::string_view n) override {
    auto it = envs.find(n);
    if (it == envs.end()) return std::nullopt;
    return it->second;
  }
  std::optional<queries::uninstallValues> uninstallEntry() override { return entry; }
  bool fileOK(const std::string& p) override { return files.count(p) > 0; }
  std::optional<std::string> readFile(const std::string& p) override {
    auto it = contents.find(p);
    if (it == contents.end()) return std::nullopt;
    return it->second;
  }
  std::uint32_t logicalDrives() override { return drives; }
  unsigned driveType(const std::string& root) override { return types.count(root) ? types[root] : 1; }
  std::optional<std::string> volumeLabel(const std::string& root) override {
    return labels.count(root) ? labels[root] : std::optional<std::string>("");
  }
  Result<std::vector<dirItem>> readDir(const std::string& d) override {
    auto it = folders.find(d);
    if (it == folders.end()) return fail("list " + d + ": not found");
    return it->second;
  }
  Status mkdirAll(const std::string& d) override {
    if (refuse.count(d)) return fail("mkdir " + d + ": denied");
    made.insert(d);
    return {};
  }
  bool exists(const std::string& p) override {
    asked.push_back(p);
    return existing.count(p) > 0;
  }
  std::optional<std::uint64_t> freeBytes(const std::string& p) override {
    asked.push_back("free:" + p);
    auto it = space.find(p);
    if (it == space.end()) return std::nullopt;
    return it->second;
  }
};

// A zip archive's end: a central directory declaring these entries, and no data, which is all
// that counting the space needs.
std::vector<std::uint8_t> centralOnly(const std::vector<std::pair<std::string, std::uint32_t>>& entries) {
  std::vector<std::uint8_t> b;
  auto u16 = [&](std::uint32_t v) { b.push_back(std::uint8_t(v)); b.push_back(std::uint8_t(v >> 8)); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  for (const auto& [name, size] : entries) {
    u32(0x02014b50);
    u16(20); u16(20); u16(0); u16(8); u16(0); u16(0);
    u32(0); u32(size / 2); u32(size);
    u16(std::uint32_t(name.size())); u16(0); u16(0); u16(0); u16(0);
    u32(0); u32(0);
    b.insert(b.end(), name.begin(), name.end());
  }
  std::uint32_t dirSize = std::uint32_t(b.size());
  u32(0x06054b50);
  u16(0); u16(0); u16(std::uint32_t(entries.size())); u16(std::uint32_t(entries.size()));
  u32(dirSize); u32(0); u16(0);
  return b;
}

json::Object decodeObject(const std::string& text) {
  auto v = json::decode(text);
  EXPECT_TRUE(v) << text;
  return *v->as<json::Object>();
}

std::string str(const json::Object& o, const char* k) { return *o.at(k).as<std::string>(); }

TEST(Queries, PayloadSizeFromTheDirectory) {
  EXPECT_EQ(queries::payloadMB(centralOnly({{"a", 263'106'127}})), 303u);
  // Directory entries count nothing, whatever they declare.
  EXPECT_EQ(queries::payloadMB(centralOnly({{"a", 1'999'999}, {"d/", 5'000'000}, {"b", 1}})), 42u);
  EXPECT_EQ(queries::payloadMB(centralOnly({})), 40u);
  std::vector<std::uint8_t> junk{'P', 'K', 1, 2, 3};
  EXPECT_EQ(queries::payloadMB(junk), 300u);
}

struct infoCase {
  const char* what;
  std::optional<queries::uninstallValues> entry;
  bool marker;
  std::optional<std::string> cfg;
  bool upgrade;
  std::string installDir, mediaDir, oldVersion;
};

TEST(Queries, InfoCases) {
  const std::string def = "C:\\Users\\u\\AppData\\Local\\Programs\\Lumavera", media = "C:\\Users\\u\\Videos\\Lumavera";
  const std::string loc = "D:\\Apps\\Lumavera\\";
  const infoCase cases[] = {
      {"no entry", std::nullopt, false, std::nullopt, false, def, media, ""},
      {"no location", queries::uninstallValues{std::nullopt, "2.0"}, true, std::nullopt, false, def, media, ""},
      {"marker gone", queries::uninstallValues{loc, "2.0"}, false, R"({"mediaRoot":"E:\\M"})", false, def, media, ""},
      {"installed", queries::uninstallValues{loc, "2.0"}, true, R"({"mediaRoot":"E:\\Films à voir"})", true, loc,
       "E:\\Films à voir", "2.0"},
      {"no version", queries::uninstallValues{loc, std::nullopt}, true, std::nullopt, true, loc, media, ""},
      {"bad json", queries::uninstallValues{loc, "2.0"}, true, "{\"mediaRoot\":\"E:\\\\M\"} x", true, loc, media, "2.0"},
      {"bom", queries::uninstallValues{loc, "2.0"}, true, "\xEF\xBB\xBF{\"mediaRoot\":\"E:\\\\M\"}", true, loc, media, "2.0"},
      {"empty root", queries::uninstallValues{loc, "2.0"}, true, R"({"mediaRoot":""})", true, loc, media, "2.0"},
      {"number root", queries::uninstallValues{loc, "2.0"}, true, R"({"mediaRoot":5})", true, loc, media, "2.0"},
      {"array", queries::uninstallValues{loc, "2.0"}, true, R"(["E:\\M"])", true, loc, media, "2.0"},
  };
  for (const infoCase& c : cases) {
    fakeSystem sys;
    sys.envs = {{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}, {"USERPROFILE", "C:\\Users\\u"}};
    sys.entry = c.entry;
    if (c.marker) sys.files.insert("D:\\Apps\\Lumavera\\Lumavera\\server.js");
    if (c.cfg) sys.contents["D:\\Apps\\Lumavera\\Lumavera\\config.json"] = *c.cfg;
    auto i = queries::info(sys, centralOnly({{"x", 263'106'127}}));
    EXPECT_EQ(i.upgrade, c.upgrade) << c.what;
    EXPECT_EQ(i.installDir, c.installDir) << c.what;
    EXPECT_EQ(i.mediaDir, c.mediaDir) << c.what;
    EXPECT_EQ(i.oldVersion, c.oldVersion) << c.what;
    EXPECT_EQ(i.version, "3.1");
    EXPECT_EQ(i.needMB, 303u);
  }
}

TEST(Queries, InfoWithoutEnvironmentIsRelative) {
  fakeSystem sys;
  auto o = decodeObject(queries::infoJson(queries::info(sys, {})));
  EXPECT_EQ(str(o, "installDir"), "Programs\\Lumavera");
  EXPECT_EQ(str(o, "mediaDir"), "Videos\\Lumavera");
  EXPECT_EQ(*o.at("upgrade").as<bool>(), false);
  EXPECT_EQ(str(o, "oldVersion"), "");
  EXPECT_EQ(str(o, "version"), "3.1");
  EXPECT_EQ(*o.at("needMB").as<double>(), 300);
  EXPECT_EQ(o.size(), 6u);
}

TEST(Queries, TopLevelListsShortcutsThenAcceptedDrives) {
  fakeSystem sys;
  sys.envs["USERPROFILE"] = "C:\\Users\\Zoé";
  sys.drives = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 25);
  sys.types = {{"A:\\", 2}, {"C:\\", 3}, {"D:\\", 5}, {"E:\\", 4}, {"F:\\", 6}, {"G:\\", 0}, {"Z:\\", 3}};
  sys.labels = {{"A:\\", std::nullopt}, {"C:\\", "Système"}, {"E:\\", "Partage"}, {"Z:\\", ""}};
  sys.types["B:\\"] = 3;  // not in the mask: never asked about
  auto o = decodeObject(*queries::listDir(sys, ""));
  EXPECT_EQ(str(o, "path"), "");
  EXPECT_TRUE(o.at("parent").isNull());
  std::vector<std::pair<std::string, std::string>> got;
  for (const json::Value& v : *o.at("dirs").as<json::Array>()) {
    auto& e = *v.as<json::Object>();
    got.emplace_back(str(e, "name"), str(e, "path"));
  }
  std::vector<std::pair<std::string, std::string>> want{
      {"Mon dossier personnel", "C:\\Users\\Zoé"}, {"Vidéos", "C:\\Users\\Zoé\\Videos"},
      {"A:\\", "A:\\"}, {"C:\\  Système", "C:\\"}, {"E:\\  Partage", "E:\\"}, {"Z:\\", "Z:\\"}};
  EXPECT_EQ(got, want);
}

dirItem folder(std::string name, std::uint32_t attrs = 0x10) { return dirItem{std::move(name), true, attrs, true}; }

TEST(Queries, VisibleEntries) {
  struct row { dirItem d; bool shown; } rows[] = {
      {folder("Films"), true},
      {folder(".git"), false},
      {folder("$RECYCLE.BIN"), false},
      {folder("system volume INFORMATION"), false},
      {folder("System Volume Information2"), true},
      {folder("Caché", 0x12), false},
      {folder("Sys", 0x14), false},
      {dirItem{"lien", false, 0x410, true}, false},  // a junction: not a folder here
      {dirItem{"fichier.txt", false, 0x20, true}, false},
      {dirItem{"inconnu", true, 0x2, false}, true},  // attributes unknown: the test passes
  };
  for (const row& r : rows) EXPECT_EQ(queries::visible(r.d), r.shown) << r.d.name;
}

TEST(Queries, SortsByLowerCaseCodePoints) {
  std::vector<dirItem> items{folder("Zèbre"), folder("été"), folder("alpha"), folder("Beta"), folder("zoo"),
                             folder("ÉCOLE"), folder("b")};
  queries::sortByName(items);
  std::vector<std::string> names;
  for (auto& d : items) names.push_back(d.name);
  // Accented initials come after every ASCII letter; case does not decide before letters do.
  EXPECT_EQ(names[0], "alpha");
  EXPECT_EQ(names[1], "b");
  EXPECT_EQ(names[2], "Beta");
  EXPECT_EQ(names[3], "zoo");  // o (U+006F) before è (U+00E8)
  EXPECT_EQ(names[4], "Zèbre");
  EXPECT_TRUE((names[5] == "ÉCOLE" && names[6] == "été") || (names[5] == "été" && names[6] == "ÉCOLE"));
}

TEST(Queries, ListsAFolderCleaned) {
  fakeSystem sys;
  sys.folders["C:\\Users\\u"] = {folder("Vidéos"), folder("AppData", 0x12), folder("documents"),
                                 dirItem{"notes.txt", false, 0x20, true}};
  auto o = decodeObject(*queries::listDir(sys, "C:/Users//u/"));
  EXPECT_EQ(str(o, "path"), "C:\\Users\\u");
  EXPECT_EQ(str(o, "parent"), "C:\\Users");
  auto& dirs = *o.at("dirs").as<json::Array>();
  ASSERT_EQ(dirs.size(), 2u);
  EXPECT_EQ(str(*dirs[0].as<json::Object>(), "name"), "documents");
  EXPECT_EQ(str(*dirs[0].as<json::Object>(), "path"), "C:\\Users\\u\\documents");
  EXPECT_EQ(str(*dirs[1].as<json::Object>(), "name"), "Vidéos");
}

TEST(Queries, RootsLeadToTheTopLevelAndEmptyIsAnArray) {
  fakeSystem sys;
  sys.folders["D:\\"] = {};
  sys.folders["\\\\srv\\share\\"] = {};
  auto root = decodeObject(*queries::listDir(sys, "D:\\"));
  EXPECT_EQ(str(root, "path"), "D:\\");
  EXPECT_EQ(str(root, "parent"), "");
  EXPECT_TRUE(root.at("dirs").as<json::Array>()->empty());
  EXPECT_EQ(str(decodeObject(*queries::listDir(sys, "\\\\srv\\share\\")), "parent"), "");
}

TEST(Queries, UnreadableFolder) {
  fakeSystem sys;
  auto r = queries::listDir(sys, "C:/nulle/part/");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().msg, "Dossier illisible : C:\\nulle\\part");
}

TEST(Queries, MakesTrimmedSubFolders) {
  fakeSystem sys;
  auto r = queries::mkSub(sys, "C:\\Médias", "\u00A0 Films\t\u3000");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "C:\\Médias\\Films");
  EXPECT_EQ(sys.made, std::set<std::string>{"C:\\Médias\\Films"});
  EXPECT_EQ(*queries::mkSub(sys, "C:\\Médias\\", ".."), "C:\\");  // not refused here
}

TEST(Queries, RefusesBadNames) {
  for (std::string name : {"", "  \t ", "a\\b", "a/b", "c:", "*", "q?", "\"x\"", "<", ">", "a|b"}) {
    fakeSystem sys;
    auto r = queries::mkSub(sys, "C:\\", name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().msg, "Nom de dossier invalide.") << name;
    EXPECT_TRUE(sys.made.empty());
  }
}

// Windows drops a trailing dot: "Lumavera." would make "Lumavera", not the folder answered.
TEST(Queries, RefusesANameEndingInADot) {
  for (std::string name : {"Lumavera.", "a..", "a. .", " a. ", "...", "Films.\t"}) {
    fakeSystem sys;
    auto r = queries::mkSub(sys, "C:\\Prog", name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().msg, "Nom de dossier invalide.") << name;
    EXPECT_TRUE(sys.made.empty()) << name;
  }
  for (std::string name : {".", "..", ".Films", "a.b"}) {
    fakeSystem sys;
    EXPECT_TRUE(queries::mkSub(sys, "C:\\Prog\\x", name)) << name;
  }
}

// The system would make a relative folder under the installer's own current folder, a drive
// alone under that drive's current folder: never the folder the page showed.
TEST(Queries, RefusesAParentThatIsNotAbsolute) {
  for (std::string parent : {"", "Médias", "..\\x", "C:", "C:Médias", "\\Médias", "/Médias"}) {
    fakeSystem sys;
    auto r = queries::mkSub(sys, parent, "Films");
    ASSERT_FALSE(r) << parent;
    EXPECT_EQ(r.error().msg, "Nom de dossier invalide.") << parent;
    EXPECT_TRUE(sys.made.empty()) << parent;
  }
}

TEST(Queries, ReportsAFolderThatCannotBeMade) {
  fakeSystem sys;
  sys.refuse.insert("C:\\x\\Films");
  auto r = queries::mkSub(sys, "C:/x", "Films");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().msg, "Impossible de créer « C:\\x\\Films ».");
}

TEST(Queries, FreeWalksUpToTheNearestFolder) {
  fakeSystem sys;
  sys.existing = {"C:\\Users", "."};
  sys.space = {{"C:\\Users", 12'345'999'999}, {".", 7'000'000}, {"", 3'000'000}};
  EXPECT_EQ(queries::freeMB(sys, "C:\\Users\\u\\Programs\\Lumavera"), 12345);
  EXPECT_EQ(queries::freeMB(sys, "Q:\\a\\b"), -1);  // up to a root that does not answer
  EXPECT_EQ(queries::freeMB(sys, "pas\\encore"), 7);
  sys.asked.clear();
  EXPECT_EQ(queries::freeMB(sys, ""), 3);  // handed over as it is, no walk
  EXPECT_EQ(sys.asked, std::vector<std::string>{"free:"});
  sys.existing.insert("C:\\Gone");
  EXPECT_EQ(queries::freeMB(sys, "C:\\Gone"), -1);  // the volume query fails
}

}  // namespace
