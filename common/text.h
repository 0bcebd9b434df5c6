#pragma once
// Text: UTF-8 (std::string) <-> UTF-16, simple Unicode lower-case mapping, white space, Base64.
// A byte that does not begin a valid UTF-8 sequence (overlong forms, surrogates, truncated
// sequences and code points above U+10FFFF included) counts as one bad byte and decodes to U+FFFD.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text {

inline constexpr char32_t replacement = 0xFFFD;

struct Decoded {
  char32_t cp;      // the code point, or U+FFFD for a bad byte
  std::size_t len;  // bytes taken: 1 to 4 (1 for a bad byte)
  bool ok;          // false for a bad byte
};
// Decodes the code point that starts s[i]; needs i < s.size().
Decoded decode(std::string_view s, std::size_t i);
void append(std::string& out, char32_t cp);  // appends cp as UTF-8 (surrogates as U+FFFD)

std::u16string utf16(std::string_view s);  // bad bytes -> U+FFFD, above U+FFFF -> surrogate pairs
std::string utf8(std::u16string_view s);   // lone surrogates -> U+FFFD
std::string valid(std::string_view s);     // s with every bad byte replaced by U+FFFD
bool hasNul(std::string_view s);           // such a text has no zero-terminated form

char32_t lower(char32_t c);  // simple lower-case mapping (UnicodeData.txt), else c itself
char32_t fold(char32_t c);   // simple case folding (CaseFolding.txt, C and S), else c itself
std::string lower(std::string_view s);     // each code point lowered; bad bytes kept as they are
bool equalFold(std::string_view a, std::string_view b);  // equal under simple case folding

bool isSpace(char32_t c);                   // the White_Space property
std::string_view trim(std::string_view s);  // white space removed at both ends

std::string base64(std::span<const std::uint8_t> bytes);  // standard alphabet, '=' padding
inline std::string base64(std::string_view s) {
  return base64(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}
// Strict decoding: standard alphabet, padding required, no white space, zero trailing bits.
std::optional<std::vector<std::uint8_t>> unbase64(std::string_view s);

}  // namespace text
