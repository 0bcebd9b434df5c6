// decode: the JSON reader with numbers read as doubles, through std::from_chars. Kept apart from
// the reader itself: the uninstaller, which reads no number, links that without this.
#include <charconv>

#include "common/json.h"
#include "common/jsonread.h"

namespace json {

namespace {

double convert(std::string_view lit, const char*& problem) {
  double d = 0;
  const auto r = std::from_chars(lit.data(), lit.data() + lit.size(), d);
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range below the smallest double rather than above the largest when the first
    // significant digit lies after the point; a literal of zeros is never out of range.
    const auto e = leadExponent(lit);
    if (e && *e >= 0) problem = "nombre trop grand";
    return lit[0] == '-' ? -0.0 : 0.0;
  }
  if (r.ec != std::errc() || r.ptr != lit.data() + lit.size()) problem = "nombre invalide";
  return d;
}

}  // namespace

Result<Value> decode(std::string_view text) { return decodeWith(text, convert); }

}  // namespace json
