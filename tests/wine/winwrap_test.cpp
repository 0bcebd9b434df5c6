// The Win32 wrappers on a real file system and registry: a fresh folder and key per test.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "common/path.h"
#include "setup/win/fs.h"
#include "setup/win/process.h"
#include "setup/win/registry.h"
#include "tests/wine/regtree.h"

namespace {

std::string freshName() { return lvtest::uniqueName("lvw"); }

class WinFs : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t tmp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
    ASSERT_GT(n, 0u);
    dir = win::narrow(std::wstring_view(tmp, n)) + freshName() + " é";
    ASSERT_TRUE(win::mkdirAll(dir));
  }
  void TearDown() override { (void)win::removeAll(dir); }
  std::string at(std::string_view name) const { return dir + "\\" + std::string(name); }
  std::string dir;
};

TEST_F(WinFs, AttributesTellMissingFromTheRest) {
  auto missing = win::attributes(at("nope\\deeper"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound());
  EXPECT_EQ(missing.error().msg.rfind("stat " + at("nope\\deeper") + ": ", 0), 0u) << missing.error().msg;
  EXPECT_GT(missing.error().msg.size(), ("stat " + at("nope\\deeper") + ": ").size());

  ASSERT_TRUE(win::writeFile(at("f.txt"), "abc"));
  EXPECT_TRUE(win::fileOK(at("f.txt")));
  EXPECT_FALSE(win::fileOK(dir));
  EXPECT_TRUE(win::dirOK(dir));
  EXPECT_FALSE(win::fileOK(at("nope")));
  EXPECT_FALSE(win::fileOK(std::string("a\0b", 3)));  // a NUL never reaches the system
}

TEST_F(WinFs, MkdirAllMakesEveryParentAndRefusesAFile) {
  std::string deep = at("a\\b\\c");
  ASSERT_TRUE(win::mkdirAll(deep));
  EXPECT_TRUE(win::dirOK(deep));
  EXPECT_TRUE(win::mkdirAll(deep));  // existing: success
  ASSERT_TRUE(win::writeFile(at("plain"), ""));
  auto r = win::mkdirAll(at("plain"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, DWORD(ERROR_ALREADY_EXISTS));
  auto below = win::mkdirAll(at("plain\\sub"));
  ASSERT_FALSE(below);
  EXPECT_EQ(below.error().msg.rfind("mkdir ", 0), 0u) << below.error().msg;
}

TEST_F(WinFs, WriteRenameReplaceRemove) {
  ASSERT_TRUE(win::writeFile(at("target"), "old"));
  {
    auto f = win::outFile::create(at("target.lvnew"));
    ASSERT_TRUE(f);
    std::string big(3 << 20, 'x');
    ASSERT_TRUE(f->write(std::span(reinterpret_cast<const std::uint8_t*>(big.data()), big.size())));
    ASSERT_TRUE(f->close());
    EXPECT_TRUE(f->close());  // idempotent
  }
  ASSERT_TRUE(win::rename(at("target.lvnew"), at("target")));
  EXPECT_EQ(win::readFile(at("target"))->size(), std::size_t(3 << 20));
  EXPECT_FALSE(win::fileOK(at("target.lvnew")));

  ASSERT_TRUE(win::writeFile(at("short"), "xyz"));
  ASSERT_TRUE(win::writeFile(at("short"), "1"));  // truncated
  EXPECT_EQ(*win::readFile(at("short")), "1");
  ASSERT_TRUE(win::remove(at("short")));
  auto again = win::remove(at("short"));
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().notFound());
  auto none = win::readFile(at("short"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().msg.rfind("open " + at("short") + ": ", 0), 0u);
}

TEST_F(WinFs, AHeldTargetIsNotReplaced) {
  ASSERT_TRUE(win::writeFile(at("held"), "old"));
  ASSERT_TRUE(win::writeFile(at("held.lvnew"), "new"));
  auto w = win::wide(at("held"));
  win::unique_hfile h(CreateFileW(w->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(h);
  auto r = win::rename(at("held.lvnew"), at("held"));
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().notFound());
  EXPECT_EQ(r.error().msg.rfind("rename " + at("held") + ": ", 0), 0u) << r.error().msg;
  EXPECT_FALSE(win::remove(at("held")));
  h.reset();
  EXPECT_EQ(*win::readFile(at("held")), "old");
}

// Past 260 characters without the system's long-path policy, and the same folder at every
// length: "a." is the folder "a" whether the path is short or long.
TEST_F(WinFs, LongPathsNameOneFolderAtEveryLength) {
  std::string deep = at("a.");
  while (deep.size() < 300) deep += "\\0123456789";
  const std::string plain = at("a") + deep.substr(at("a.").size());
  ASSERT_TRUE(win::mkdirAll(deep));
  EXPECT_TRUE(win::dirOK(plain));
  ASSERT_TRUE(win::writeFile(deep + "\\f.txt", "abc"));
  EXPECT_EQ(win::readFile(plain + "\\f.txt").value_or("<missing>"), "abc");
  ASSERT_TRUE(win::rename(deep + "\\f.txt", plain + "\\g.txt"));
  auto listed = win::readDir(deep);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, "g.txt");
  EXPECT_EQ(win::dirSize(at("a.")), 3u);
  auto top = win::readDir(dir);
  ASSERT_TRUE(top);
  ASSERT_EQ(top->size(), 1u);
  EXPECT_EQ((*top)[0].name, "a");
  // Error texts name the path as it was given, never in the \\?\ form.
  auto missing = win::readFile(deep + "\\nope.txt");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound());
  EXPECT_EQ(missing.error().msg.rfind("open " + deep + "\\nope.txt: ", 0), 0u) << missing.error().msg;
  ASSERT_TRUE(win::remove(deep + "\\g.txt"));
  ASSERT_TRUE(win::writeFile(plain + "\\h.txt", "x"));
  EXPECT_TRUE(win::removeAll(at("a.")));
  EXPECT_FALSE(win::attributes(at("a")));
}

// Only a path that starts exactly with \\?\ skips the system's normalisation, and with it the
// MAX_PATH limit ("File path formats on Windows systems": "Unless the path starts exactly with
// \\?\ (note the use of the canonical backslash), it is normalized"). Every other spelling of it
// is handed over normalised, in the exact form; \??\ goes to the file system whole (Wine's ntdll
// passes it on unchanged, as it does the exact \\?\), so it is left as it is. Wine enforces no
// MAX_PATH: what pins the fault is the call each spelling gives, the same file for all of them.
TEST_F(WinFs, LongPathsInEverySpellingOfTheirPrefix) {
  std::string deep = at("deep");
  while (deep.size() < 300) deep += "\\0123456789";
  ASSERT_TRUE(win::mkdirAll(deep + "\\sub"));
  const std::string file = deep + "\\f.txt";
  ASSERT_TRUE(win::writeFile(file, "abc"));
  const auto slashed = [](std::string s) {
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  };
  const std::string exact = "\\\\?\\" + file;
  struct {
    std::string given, call;
  } rows[] = {
      {file, exact},
      {exact, exact},
      {"//?/" + slashed(file), exact},
      {"\\\\?/" + slashed(file), exact},
      {"/\\?\\" + file, exact},
      {"//?/" + slashed(deep) + "/sub/../f.txt", exact},
      {"\\??\\" + file, "\\??\\" + file},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.given.substr(0, 40));
    auto call = win::widePath("open", r.given);
    ASSERT_TRUE(call);
    EXPECT_EQ(win::narrow(*call), r.call);
    EXPECT_EQ(win::readFile(r.given).value_or("<missing>"), "abc");
  }
  // Under the limit the system normalises every spelling itself.
  ASSERT_TRUE(win::writeFile(at("short.txt"), "s"));
  const std::string spelled = "//?/" + slashed(at("short.txt"));
  ASSERT_LT(spelled.size(), path::longMin);
  EXPECT_EQ(win::narrow(*win::widePath("open", spelled)), spelled);
  EXPECT_EQ(win::readFile(spelled).value_or("<missing>"), "s");
}

TEST_F(WinFs, ListingAndSizes) {
  ASSERT_TRUE(win::mkdirAll(at("sub\\deeper")));
  ASSERT_TRUE(win::writeFile(at("one"), std::string(1000, 'a')));
  ASSERT_TRUE(win::writeFile(at("sub\\two"), std::string(234, 'b')));
  ASSERT_TRUE(win::writeFile(at("sub\\deeper\\three"), std::string(5, 'c')));
  auto list = win::readDir(dir);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  for (const win::dirEntry& e : *list) {
    if (e.name == "sub") EXPECT_TRUE(e.isDir());
    else {
      EXPECT_EQ(e.name, "one");
      EXPECT_FALSE(e.isDir());
      EXPECT_EQ(e.size, 1000u);
    }
  }
  EXPECT_EQ(win::dirSize(dir), 1239u);
  EXPECT_EQ(win::dirSize(at("missing")), 0u);
  auto bad = win::readDir(at("missing"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().msg.rfind("list " + at("missing") + ": ", 0), 0u);
  EXPECT_FALSE(win::readDir(at("one")));  // a file
  ASSERT_TRUE(win::mkdirAll(at("empty")));
  EXPECT_TRUE(win::readDir(at("empty"))->empty());

  ASSERT_TRUE(win::removeAll(at("sub")));
  EXPECT_FALSE(win::attributes(at("sub")));
  EXPECT_TRUE(win::removeAll(at("sub")));  // missing: success
}

TEST_F(WinFs, ReadOnlyFilesAreRemovedWithTheirFolder) {
  ASSERT_TRUE(win::writeFile(at("ro\\x"), "")  || (win::mkdirAll(at("ro")) && win::writeFile(at("ro\\x"), "")));
  SetFileAttributesW(win::wide(at("ro\\x"))->c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(win::removeAll(at("ro")));
  EXPECT_FALSE(win::attributes(at("ro")));
}

TEST(WinDirEntry, NameSurrogatesAreLinks) {
  const DWORD dir = FILE_ATTRIBUTE_DIRECTORY, rp = FILE_ATTRIBUTE_REPARSE_POINT;
  struct row { DWORD attrs, tag; bool link, isDir; } rows[] = {
      {dir, 0, false, true},
      {dir | rp, IO_REPARSE_TAG_MOUNT_POINT, true, false},  // a junction
      {dir | rp, IO_REPARSE_TAG_SYMLINK, true, false},
      {rp, IO_REPARSE_TAG_SYMLINK, true, false},            // a file link
      {dir | rp, 0x80000013, false, true},                  // deduplicated data: a real folder
      {FILE_ATTRIBUTE_ARCHIVE, 0, false, false},
  };
  for (const row& r : rows) {
    win::dirEntry e{"x", r.attrs, r.tag, 0};
    EXPECT_EQ(e.isLink(), r.link) << std::hex << r.attrs << " " << r.tag;
    EXPECT_EQ(e.isDir(), r.isDir) << std::hex << r.attrs << " " << r.tag;
  }
}

TEST_F(WinFs, LinksAreNotFolders) {
  ASSERT_TRUE(win::writeFile(at("real\\inside"), std::string(50, 'i')) || (win::mkdirAll(at("real")) &&
              win::writeFile(at("real\\inside"), std::string(50, 'i'))));
  if (!CreateSymbolicLinkW(win::wide(at("link"))->c_str(), win::wide(at("real"))->c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      GetFileAttributesW(win::wide(at("link"))->c_str()) == INVALID_FILE_ATTRIBUTES)  // Wine 8 pretends
    GTEST_SKIP() << "no directory links on this system (" << GetLastError() << ")";
  EXPECT_TRUE(win::dirOK(at("link")));  // followed by the attribute query
  auto list = win::readDir(dir);
  ASSERT_TRUE(list);
  bool seen = false;
  for (const win::dirEntry& e : *list)
    if (e.name == "link") {
      seen = true;
      EXPECT_TRUE(e.isLink());
      EXPECT_FALSE(e.isDir());
    }
  EXPECT_TRUE(seen);
  EXPECT_EQ(win::dirSize(dir), 50u);  // not walked through the link
  ASSERT_TRUE(win::removeAll(at("link")));
  EXPECT_TRUE(win::fileOK(at("real\\inside")));  // what it pointed to stays
}

TEST(WinSys, VolumesAndFolders) {
  EXPECT_TRUE(win::logicalDrives() & (1u << 2));  // C:
  EXPECT_EQ(win::driveType("C:\\"), UINT(DRIVE_FIXED));
  EXPECT_TRUE(win::volumeLabel("C:\\"));
  auto free = win::freeBytes("C:\\");
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0u);
  EXPECT_FALSE(win::freeBytes("Q:\\nowhere"));
  auto self = win::modulePath();
  ASSERT_TRUE(self);
  EXPECT_TRUE(win::fileOK(*self));
  auto sys = win::systemDir();
  ASSERT_TRUE(sys);
  EXPECT_TRUE(win::dirOK(*sys));
  EXPECT_EQ(*win::powershellExe(), *sys + "\\WindowsPowerShell\\v1.0\\powershell.exe");
}

TEST(WinSys, Environment) {
  SetEnvironmentVariableW(L"LV_TEST_VAR", L"valeur ü");
  EXPECT_EQ(win::getenv("LV_TEST_VAR"), std::optional<std::string>("valeur ü"));
  SetEnvironmentVariableW(L"LV_TEST_VAR", std::wstring(5000, L'x').c_str());  // grown and retried
  EXPECT_EQ(win::getenv("LV_TEST_VAR")->size(), 5000u);
  SetEnvironmentVariableW(L"LV_TEST_VAR", nullptr);
  EXPECT_FALSE(win::getenv("LV_TEST_VAR"));
}

TEST(WinSys, RunsHiddenAndWaitsForTheExitCode) {
  std::string cmd = *win::systemDir() + "\\cmd.exe";
  auto code = win::runHidden(cmd, "cmd.exe /c exit 7");
  ASSERT_TRUE(code) << code.error().msg;
  EXPECT_EQ(*code, 7u);
  auto missing = win::runHidden("C:\\nowhere\\none.exe", "none.exe");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().msg.rfind("start C:\\nowhere\\none.exe: ", 0), 0u) << missing.error().msg;
  EXPECT_TRUE(win::startDetached(cmd, "cmd.exe /c exit 0", "C:\\", DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP));
}

class WinReg : public ::testing::Test {
 protected:
  void SetUp() override { key = "Software\\LumaveraTests\\" + freshName(); }
  void TearDown() override { lvtest::deleteTree(HKEY_CURRENT_USER, *win::wide(key)); }
  std::string key;
};

TEST_F(WinReg, ValuesRoundTrip) {
  auto missingKey = win::reg::open(key, KEY_QUERY_VALUE);
  ASSERT_FALSE(missingKey);
  EXPECT_TRUE(missingKey.error().notFound());
  EXPECT_EQ(missingKey.error().msg.rfind("open HKCU\\" + key + ": ", 0), 0u);

  auto k = win::reg::create(key, KEY_ALL_ACCESS);
  ASSERT_TRUE(k) << k.error().msg;
  // The key is the one Windows and other programs see under the current user, named as given.
  HKEY seen = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, win::wide(key)->c_str(), 0, KEY_READ, &seen), ERROR_SUCCESS);
  RegCloseKey(seen);
  ASSERT_TRUE(win::reg::setString(k->get(), "Nom", "Désinstaller « x »"));
  ASSERT_TRUE(win::reg::setDword(k->get(), "N", 0x01020304));
  EXPECT_EQ(*win::reg::getString(k->get(), "Nom"), "Désinstaller « x »");
  auto dword = win::reg::getString(k->get(), "N");
  ASSERT_FALSE(dword);
  EXPECT_EQ(dword.error().code, DWORD(ERROR_UNSUPPORTED_TYPE));

  // Stored bytes: the terminator is there; DWORD little-endian.
  wchar_t raw[64];
  DWORD type = 0, size = sizeof raw;
  ASSERT_EQ(RegQueryValueExW(k->get(), L"Nom", nullptr, &type, reinterpret_cast<BYTE*>(raw), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(size % 2, 0u);
  EXPECT_EQ(raw[size / 2 - 1], L'\0');
  DWORD d = 0;
  size = sizeof d;
  ASSERT_EQ(RegQueryValueExW(k->get(), L"N", nullptr, &type, reinterpret_cast<BYTE*>(&d), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(d, 0x01020304u);

  // REG_EXPAND_SZ as stored, and a long value read through a grown buffer.
  std::wstring expand = L"%USERPROFILE%\\x";
  RegSetValueExW(k->get(), L"E", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand.c_str()),
                 DWORD((expand.size() + 1) * 2));
  EXPECT_EQ(*win::reg::getString(k->get(), "E"), "%USERPROFILE%\\x");
  std::string longText(3000, 'L');
  ASSERT_TRUE(win::reg::setString(k->get(), "Long", longText));
  EXPECT_EQ(*win::reg::getString(k->get(), "Long"), longText);
  // Without a terminator, read whole.
  RegSetValueExW(k->get(), L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"abc"), 6);
  EXPECT_EQ(*win::reg::getString(k->get(), "Bare"), "abc");

  auto gone = win::reg::getString(k->get(), "Absent");
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().notFound());
  ASSERT_TRUE(win::reg::deleteValue(k->get(), "Nom"));
  EXPECT_TRUE(win::reg::deleteValue(k->get(), "Nom").error().notFound());
  EXPECT_FALSE(win::reg::setString(k->get(), "Nul", std::string("a\0b", 3)));
}

TEST_F(WinReg, DeleteKeyLeavesAKeyWithSubkeys) {
  ASSERT_TRUE(win::reg::create(key + "\\child", KEY_ALL_ACCESS));
  EXPECT_FALSE(win::reg::deleteKey(key));
  EXPECT_TRUE(win::reg::deleteKey(key + "\\child"));
  EXPECT_TRUE(win::reg::deleteKey(key));
  EXPECT_TRUE(win::reg::deleteKey(key).error().notFound());
}

}  // namespace
