// Path properties: cleaning is idempotent; an archive entry joined under a folder either lies
// inside it or is caught by the containment rule the extraction applies; and the long form a
// Win32 wrapper hands over agrees with a model of it, over a model of the system's full form.
#include <cstdint>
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

// The system's full form with C: as the current drive: a rooted path gets the drive, a
// drive-relative or relative one is never asked for (the wrapper hands it over as it is).
std::u16string modelFull(std::u16string_view p) {
  std::string s = text::utf8(p);
  if (!s.empty() && path::isSep(s[0]) && (s.size() < 2 || !path::isSep(s[1]))) s = "C:" + s;
  return text::utf16(lvtest::windowsFull(s));
}

// What the system can only take in the \\?\ form: the prefix in front of the full form, \\?\UNC\
// for a share; a full form that is already a device path stays as it is.
std::u16string expectedLong(std::u16string_view full) {
  if (full.starts_with(u"\\\\?\\") || full.starts_with(u"\\\\.\\")) return std::u16string(full);
  if (driveAbs(full)) return u"\\\\?\\" + std::u16string(full);
  if (full.size() >= 2 && sep(full[0]) && sep(full[1])) return u"\\\\?\\UNC\\" + std::u16string(full.substr(2));
  return std::u16string(full);
}

void checkLong(std::u16string_view p) {
  const std::u16string got = path::longForm(p, modelFull);
  // Applied to its own answer, nothing changes: a path never gets two prefixes.
  if (path::longForm(got, modelFull) != got) std::abort();
  const bool exactDevice = p.starts_with(u"\\\\?\\") || p.starts_with(u"\\\\.\\");
  const bool relative = !driveAbs(p) && !(p.size() >= 1 && sep(p[0]));
  if (p.size() < path::longMin || exactDevice || relative) {
    if (got != p) std::abort();
    return;
  }
  const std::u16string full = modelFull(p);
  const std::u16string want = expectedLong(full);
  // A path rooted on the current drive: as it is, or in the \\?\ form of its full form.
  const bool rooted = !driveAbs(p) && !(p.size() >= 2 && sep(p[1]));
  if (rooted && got == p) return;
  if (want.starts_with(u"\\\\?\\") || want.starts_with(u"\\\\.\\")) {
    if (got != want) std::abort();
  } else if (got != p && got != full) {
    std::abort();  // a full form the prefix cannot take: the path as it is, or its full form
  }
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
  if (v != expectedLong(full)) std::abort();
  return 0;
}
