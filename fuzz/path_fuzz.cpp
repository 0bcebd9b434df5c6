// Path properties: cleaning is idempotent; an archive entry joined under a folder either lies
// inside it or is caught by the containment rule the extraction applies; and the long form a
// Win32 wrapper hands over agrees with a model of it, over a model of the system's full form.
#include <cctype>
#include <cstdint>
#include <optional>
#include <cstdlib>
#include <string>

#include "common/path.h"
#include "common/text.h"
#include "tests/unit/fullpath.h"

namespace {

bool sep(char16_t c) { return c == u'\\' || c == u'/'; }
bool driveAbs(std::u16string_view p) {
  return p.size() >= 3 && ((p[0] | 0x20) >= u'a' && (p[0] | 0x20) <= u'z') && p[1] == u':' && sep(p[2]);
}

// The system's full form, the process in C:\cwd and every other drive at its root: a rooted
// path takes the current drive, a relative one the current folder, a drive-relative one that
// drive's folder.
std::u16string modelFull(std::u16string_view p) {
  std::string s = text::utf8(p);
  const bool drive = s.size() >= 2 && std::isalpha((unsigned char)s[0]) && s[1] == ':';
  if (drive && (s.size() == 2 || !path::isSep(s[2])))
    s = s.substr(0, 2) + ((s[0] | 0x20) == 'c' ? "\\cwd\\" : "\\") + s.substr(2);
  else if (!s.empty() && path::isSep(s[0]) && (s.size() < 2 || !path::isSep(s[1])))
    s = "C:" + s;
  else if (!drive && (s.empty() || !path::isSep(s[0])))
    s = "C:\\cwd\\" + s;
  // The system's full form begins with a drive or a share; cleaning makes three separators or
  // more one, which the system would take on the current drive.
  std::string f = lvtest::windowsFull(s);
  if (!f.empty() && path::isSep(f[0]) && (f.size() < 2 || !path::isSep(f[1]))) f = "C:" + f;
  return text::utf16(f);
}

bool exactly(std::u16string_view p, std::u16string_view four) { return p.substr(0, 4) == four; }

// What the system takes as it stands: \\?\ and \??\ spelled exactly so, and a \\.\ device.
bool whole(std::u16string_view p) { return exactly(p, u"\\\\?\\") || exactly(p, u"\\??\\") || exactly(p, u"\\\\.\\"); }

// The \\?\ form of a full form: the prefix in front of a drive's path, \\?\UNC\ in place of a
// share's two separators, a \\?\ path as it is; nothing for what the prefix cannot carry.
std::optional<std::u16string> expectedLong(std::u16string_view full) {
  if (exactly(full, u"\\\\?\\")) return std::u16string(full);
  if (driveAbs(full)) return u"\\\\?\\" + std::u16string(full);
  if (full.size() >= 2 && sep(full[0]) && sep(full[1]) &&
      !(full.size() >= 4 && (full[2] == u'?' || full[2] == u'.') && sep(full[3])))
    return u"\\\\?\\UNC\\" + std::u16string(full.substr(2));
  return std::nullopt;
}

void checkLong(std::u16string_view p) {
  const std::u16string got = path::longForm(p, modelFull);
  // Applied to its own answer, nothing changes: a path never gets two prefixes.
  if (path::longForm(got, modelFull) != got) std::abort();
  if (p.size() < path::longMin || whole(p)) {
    if (got != p) std::abort();
    return;
  }
  // Every other path, relative ones and other spellings of the prefixes included, gets the
  // \\?\ form of its full form; as it is only where that form cannot carry it.
  const auto want = expectedLong(modelFull(p));
  if (got != (want ? *want : std::u16string(p))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string c = path::clean(in);
  if (path::clean(c) != c) std::abort();
  path::parent(in);
  path::base(in);

  const std::string dir = "C:\\Prog\\Lumavera";
  std::string name = in;
  for (char& ch : name)
    if (ch == '/') ch = '\\';
  std::string target = path::join(dir, name);
  const std::string prefix = dir + "\\";
  bool inside = target.size() > prefix.size() && target.compare(0, prefix.size(), prefix) == 0;
  if (inside) {
    // Whatever passes the prefix test must stay below the folder once cleaned again.
    if (path::clean(target) != target) std::abort();
    if (target.find("\\..\\") != std::string::npos || target.ends_with("\\..")) std::abort();
  }

  // The input as it is, and made long enough for the prefix by a last element.
  const std::u16string w = text::utf16(in);
  checkLong(w);
  checkLong(w + u"\\" + std::u16string(path::longMin, u'a'));

  // The \\?\ form of a full path: both widths agree, and a second time changes nothing.
  const std::u16string full = modelFull(w);
  const std::u16string v = path::verbatim(full);
  if (path::verbatim(std::u16string_view(v)) != v) std::abort();
  if (text::utf16(path::verbatim(text::utf8(full))) != v) std::abort();
  if (!whole(full) && v != expectedLong(full).value_or(full)) std::abort();
  return 0;
}
