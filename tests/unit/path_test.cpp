#include "common/path.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace {

struct Case {
  const char* in;
  const char* want;
};

TEST(Path, Clean) {
  const Case cases[] = {
      // Relative paths.
      {"", "."},
      {".", "."},
      {"abc", "abc"},
      {"abc\\def", "abc\\def"},
      {"a/b/c", "a\\b\\c"},
      {"a\\\\b//c/\\d", "a\\b\\c\\d"},
      {"abc\\", "abc"},
      {"abc/def/", "abc\\def"},
      {".\\abc", "abc"},
      {"abc\\.\\def", "abc\\def"},
      {"abc\\.", "abc"},
      {"abc\\..", "."},
      {"abc\\def\\..", "abc"},
      {"abc\\def\\..\\..", "."},
      {"abc\\def\\..\\..\\..", ".."},
      {"..", ".."},
      {"..\\..\\abc", "..\\..\\abc"},
      {"..\\abc\\..\\..\\def", "..\\..\\def"},
      {"abc\\..\\..\\def", "..\\def"},
      {"a\\b\\.\\..\\c", "a\\c"},
      {"...\\..", "."},
      {"..abc\\x", "..abc\\x"},
      // A relative path that would clean into a volume name keeps its meaning.
      {"x\\..\\c:", ".\\c:"},
      {"x\\..\\c:\\y", ".\\c:\\y"},
      {".\\c:", ".\\c:"},
      {"x\\..\\ab:c", ".\\ab:c"},
      {"ab:c", "ab:c"},
      {"x\\..\\a:b\\..\\y", "y"},
      {"\xF3./../e:.:./../\x83" "e.", "\x83" "e."},
      // Rooted without a volume.
      {"\\", "\\"},
      {"/", "\\"},
      {"\\\\\\", "\\"},
      {"\\dossier", "\\dossier"},
      {"\\dossier\\", "\\dossier"},
      {"\\..", "\\"},
      {"\\..\\..\\a", "\\a"},
      {"\\a\\..\\..\\b", "\\b"},
      {"\\\\server", "\\server"},
      // Drive letters.
      {"C:", "C:."},
      {"C:.", "C:."},
      {"C:\\", "C:\\"},
      {"C:/", "C:\\"},
      {"C:\\\\", "C:\\"},
      {"c:\\..", "c:\\"},
      {"C:\\..\\..\\Windows", "C:\\Windows"},
      {"C:\\Program Files\\", "C:\\Program Files"},
      {"C:/Users/Léa/Vidéos/", "C:\\Users\\Léa\\Vidéos"},
      {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
      {"C:dossier", "C:dossier"},
      {"C:dossier\\..", "C:."},
      {"C:..\\a", "C:..\\a"},
      {"C:a\\..\\..\\b", "C:..\\b"},
      {"1:\\a", "1:\\a"},  // not a drive letter: a relative element holding ':'
      // Shares: the volume name stays as written, apart from its separators.
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"//server/share/x/", "\\\\server\\share\\x"},
      {"\\\\server\\share\\..\\x", "\\\\server\\share\\x"},
      {"\\\\server\\share\\a\\..\\..", "\\\\server\\share\\"},
      {"\\\\Server\\Share\\\\a", "\\\\Server\\Share\\a"},
  };
  for (const Case& c : cases) EXPECT_EQ(path::clean(c.in), c.want) << "clean(" << c.in << ")";
}

TEST(Path, CleanIsIdempotent) {
  // Every text of up to five pieces, pieces chosen so that every rule meets every other.
  const std::string_view pieces[] = {"a\\", "..\\", "c:\\", "./", "a", "..", "\\", "/", ":"};
  std::string p;
  int failures = 0;
  const auto visit = [&](auto& self, int depth) -> void {
    const std::string c = path::clean(p);
    if (path::clean(c) != c && ++failures <= 5)
      ADD_FAILURE() << "clean(clean(" << p << ")) = " << path::clean(c) << ", not " << c;
    if (depth == 5) return;
    for (std::string_view piece : pieces) {
      p += piece;
      self(self, depth + 1);
      p.resize(p.size() - piece.size());
    }
  };
  visit(visit, 0);
  EXPECT_EQ(failures, 0);
}

TEST(Path, Join) {
  EXPECT_EQ(path::join("C:\\Users\\Léa", "Videos", "Lumavera"), "C:\\Users\\Léa\\Videos\\Lumavera");
  EXPECT_EQ(path::join("", "Programs", "Lumavera"), "Programs\\Lumavera");
  EXPECT_EQ(path::join("C:\\Prog\\", "", "Lumavera/server.js"), "C:\\Prog\\Lumavera\\server.js");
  EXPECT_EQ(path::join("C:\\Prog\\Lumavera", "..\\x.exe"), "C:\\Prog\\x.exe");
  EXPECT_EQ(path::join("C:", "a"), "C:\\a");
  EXPECT_EQ(path::join("\\\\srv\\share", "a"), "\\\\srv\\share\\a");
  EXPECT_EQ(path::join("a", "\\b"), "a\\b");
  EXPECT_EQ(path::join("", ""), "");
  EXPECT_EQ(path::join({"a"}), "a");
  EXPECT_EQ(path::join({}), "");
  const std::string dir = "C:\\x";
  EXPECT_EQ(path::join(dir, std::string_view("y")), "C:\\x\\y");
}

TEST(Path, Parent) {
  const Case cases[] = {
      {"C:\\Users\\Léa", "C:\\Users"},
      {"C:\\Users", "C:\\"},
      {"C:\\", "C:\\"},
      {"C:/Users/Léa/", "C:\\Users"},
      {"C:\\a\\..", "C:\\"},
      {"C:a", "C:."},
      {"C:", "C:."},
      {"\\\\srv\\share\\a\\b", "\\\\srv\\share\\a"},
      {"\\\\srv\\share\\a", "\\\\srv\\share\\"},
      {"\\\\srv\\share\\", "\\\\srv\\share\\"},
      {"\\\\srv\\share", "\\\\srv\\share"},
      {"\\a", "\\"},
      {"\\", "\\"},
      {"a\\b", "a"},
      {"a", "."},
      {".", "."},
      {"", "."},
      {"..\\a", ".."},
  };
  for (const Case& c : cases) EXPECT_EQ(path::parent(c.in), c.want) << "parent(" << c.in << ")";
}

TEST(Path, Base) {
  const Case cases[] = {
      {"C:\\Prog\\Lumavera\\node.exe", "node.exe"},
      {"C:\\Prog\\Lumavera\\", "Lumavera"},
      {"a/b//", "b"},
      {"name", "name"},
      {"C:name", "name"},
      {"C:\\", "\\"},
      {"\\\\srv\\share", "\\"},
      {"\\\\srv\\share\\x", "x"},
      {"\\", "\\"},
      {"", "."},
  };
  for (const Case& c : cases) EXPECT_EQ(path::base(c.in), c.want) << "base(" << c.in << ")";
}

TEST(Path, IsAbs) {
  for (const char* p : {"C:\\", "c:/x", "\\\\srv\\share", "//srv", "\\\\"})
    EXPECT_TRUE(path::isAbs(p)) << p;
  for (const char* p : {"", "C:", "C:x", "\\x", "/x", "x\\y", "1:\\x", ".."})
    EXPECT_FALSE(path::isAbs(p)) << p;
}

TEST(Path, Volume) {
  EXPECT_EQ(path::volume("C:\\x"), "C:");
  EXPECT_EQ(path::volume("\\\\srv\\share\\x"), "\\\\srv\\share");
  EXPECT_EQ(path::volume("//srv/share"), "//srv/share");
  EXPECT_EQ(path::volume("\\\\srv\\"), "");
  EXPECT_EQ(path::volume("\\\\srv"), "");
  EXPECT_EQ(path::volume("\\x"), "");
}

// The \\?\ form of long paths. The full form stands in for GetFullPathNameW as its documentation
// ("File path formats on Windows systems", path normalization) has it, without "." and "..":
// separators made canonical, the current directory C:\cwd applied to a relative path and its
// drive to a rooted one, a device path (two separators, "?" or ".", a separator, in any spelling)
// kept under its prefix. What is prefixed is seen to be that form, not the text as given.
TEST(Path, LongForm) {
  const auto full = [](std::u16string_view p) {
    std::u16string f(p);
    for (char16_t& c : f)
      if (c == u'/') c = u'\\';
    if (f.size() >= 2 && f[1] == u':' && (f.size() == 2 || f[2] != u'\\')) return f.substr(0, 2) + u"\\cwd\\" + f.substr(2);
    if (f.size() >= 2 && f[0] == u'\\' && f[1] == u'\\') return f;
    if (!f.empty() && f[0] == u'\\') return u"C:" + f;
    if (f.size() >= 2 && f[1] == u':') return f;
    return u"C:\\cwd\\" + f;
  };
  // A drive path of n UTF-16 units: "C:\" and elements of 9 letters, then letters to length.
  const auto drive = [](std::size_t n, std::string_view head = "C:\\") {
    std::string s(head);
    while (s.size() < n) s += (s.size() % 10 == 9) ? '\\' : 'x';
    return s;
  };
  const auto slashed = [](std::string s) {
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  };
  const std::string share = drive(300, "\\\\srv\\share\\");
  const std::string tail = drive(300).substr(3);  // what follows "C:\"
  struct {
    std::string in, want;
  } cases[] = {
      {drive(247), drive(247)},  // one short of the limit
      {drive(248), "\\\\?\\" + drive(248)},
      {drive(300), "\\\\?\\" + drive(300)},
      {drive(300, "c:/"), "\\\\?\\" + drive(300, "c:\\")},  // the full form is the one prefixed
      {share, "\\\\?\\UNC\\" + share.substr(2)},
      // Only the exact \\?\ skips normalisation: its other spellings are normalised into it.
      {drive(300, "\\\\?\\C:\\"), drive(300, "\\\\?\\C:\\")},
      {slashed(drive(300, "\\\\?\\C:\\")), drive(300, "\\\\?\\C:\\")},
      {"\\\\?/C:/" + tail, "\\\\?\\C:\\" + tail},
      {"/\\?\\C:\\" + tail, "\\\\?\\C:\\" + tail},
      {"//?/C:/" + tail.substr(0, 240), "//?/C:/" + tail.substr(0, 240)},  // 247: as it is
      // \??\ goes to the file system whole: normalised, the name would change with its length.
      {"\\??\\C:\\" + tail, "\\??\\C:\\" + tail},
      {drive(300, "\\\\.\\C:\\"), drive(300, "\\\\.\\C:\\")},  // a device path
      {"//./C:/" + tail, "//./C:/" + tail},                   // one in another spelling
      // Relative and rooted paths: where the current directory puts them.
      {drive(300, "rel\\"), "\\\\?\\C:\\cwd\\" + drive(300, "rel\\")},
      {drive(300, "\\rooted\\"), "\\\\?\\C:" + drive(300, "\\rooted\\")},
      {drive(300, "C:rel\\"), "\\\\?\\C:\\cwd\\" + drive(300, "C:rel\\").substr(2)},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::u16string got = path::longForm(text::utf16(c.in), full);
    EXPECT_EQ(text::utf8(got), c.want) << c.in.size() << " " << c.in.substr(0, 12);
  }
  // The limit counts UTF-16 units, not bytes: 247 units of which some take two bytes in UTF-8.
  const std::string accented = "C:\\" + std::string(244, 'x').replace(10, 1, "é");
  ASSERT_EQ(text::utf16(accented).size(), 247u);
  EXPECT_EQ(text::utf8(path::longForm(text::utf16(accented), full)), accented);
  // A full form that is no longer a drive or share path (a device name) is not prefixed.
  const std::string con = drive(260) + "\\CON";
  EXPECT_EQ(text::utf8(path::longForm(text::utf16(con), [](std::u16string_view) { return std::u16string(u"\\\\.\\CON"); })),
            con);
}

TEST(Path, Verbatim) {
  const Case cases[] = {
      {"C:\\Prog\\Lumavera", "\\\\?\\C:\\Prog\\Lumavera"},
      {"C:/Prog/Lumavera", "\\\\?\\C:\\Prog\\Lumavera"},
      {"\\\\srv\\share\\Lumavera", "\\\\?\\UNC\\srv\\share\\Lumavera"},
      {"//srv/share/Lumavera", "\\\\?\\UNC\\srv\\share\\Lumavera"},
      {"\\\\?\\C:\\x", "\\\\?\\C:\\x"},
      {"\\\\?\\C:/x", "\\\\?\\C:/x"},  // exact: the system takes it whole, and so do we
      {"//?/C:/x", "\\\\?\\C:\\x"},
      {"\\\\?/C:\\x", "\\\\?\\C:\\x"},
      {"/\\?\\C:\\x", "\\\\?\\C:\\x"},
      {"\\??\\C:\\x", "\\??\\C:\\x"},
      {"\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
      {"//./pipe/x", "//./pipe/x"},
      {"rel\\x", "rel\\x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(path::verbatim(std::string_view(c.in)), c.want) << c.in;
}

}  // namespace
