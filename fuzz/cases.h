#pragma once
// Letter case for the fuzz targets' models, from the C library's Unicode tables (towlower and
// towupper in its UTF-8 locale), never from the product's own: a model that shares the product's
// table agrees with it whatever the table says. UTF-8 is decoded as the product decodes it; a
// bad byte stays as it is.
#include <cstdlib>
#include <cwctype>
#include <locale.h>
#include <string>
#include <string_view>
#include <wctype.h>

#include "common/text.h"

namespace model {

inline locale_t utf8() {
  static const locale_t l = [] {
    const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!made) std::abort();  // without it every model would be ASCII-only
    return made;
  }();
  return l;
}

// The simple lower-case mapping (UnicodeData.txt).
inline char32_t lower(char32_t c) { return char32_t(towlower_l(wint_t(c), utf8())); }

// Simple case folding (CaseFolding.txt, C and S): the lower case of the upper case, so that ſ
// folds to s and ς to σ, save the capital I with a dot and the dotless small i, which fold to i
// only under the Turkic rules. (Cherokee folds to its capitals, not its small letters; which of
// the two stands for the pair does not change what is equal.)
inline char32_t fold(char32_t c) {
  if (c == 0x130 || c == 0x131) return c;
  return lower(char32_t(towupper_l(wint_t(c), utf8())));
}

template <class Map>
std::string mapped(std::string_view s, Map map) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decode(s, i);
    if (d.ok) text::append(out, map(d.cp));
    else out += s[i];
    i += d.len;
  }
  return out;
}

inline std::string lower(std::string_view s) { return mapped(s, [](char32_t c) { return lower(c); }); }
inline std::string folded(std::string_view s) { return mapped(s, [](char32_t c) { return fold(c); }); }

}  // namespace model
