// The uninstaller's rules over any bytes as config.json, and over any two paths (the text up to
// the first NUL, and after it):
// - the media folder it spares is nothing, or an absolute cleaned path, with or without the
//   system's full form;
// - "within" agrees with cleaning and case folding: whole elements only, and a path is within
//   itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/path.h"
#include "common/text.h"
#include "tests/unit/fullpath.h"
#include "uninstall/plan.h"

namespace {

void checkRoot(const std::optional<std::string>& m) {
  if (m && (!path::isAbs(*m) || path::clean(*m) != *m)) std::abort();
}

// Each code point folded, bad bytes kept as they are.
std::string folded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decode(s, i);
    if (d.ok) text::append(out, text::fold(d.cp));
    else out.append(s.substr(i, d.len));
    i += d.len;
  }
  return out;
}

bool modelWithin(std::string_view p, std::string_view root) {
  const std::string a = folded(path::clean(p)), b = folded(path::clean(root));
  if (a == b) return true;
  const std::string prefix = b.ends_with('\\') ? b : b + "\\";
  return a.starts_with(prefix);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  checkRoot(uninst::mediaRoot(in));
  checkRoot(uninst::mediaRoot(in, lvtest::windowsFull));

  const auto cut = in.find('\0');
  const std::string_view p = in.substr(0, cut), root = cut == in.npos ? std::string_view("C:\\Prog") : in.substr(cut + 1);
  if (!uninst::within(p, p) || !uninst::within(root, root)) std::abort();
  if (uninst::within(p, root) != modelWithin(p, root)) std::abort();
  if (uninst::within(root, p) != modelWithin(root, p)) std::abort();
  return 0;
}
