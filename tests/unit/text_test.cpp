#include "common/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(Text, Utf16) {
  struct Case {
    std::string in;
    std::u16string want;
  };
  const Case cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"Vidéos", u"Vid\u00e9os"},
      {"€", u"\u20ac"},
      {"\xF0\x9F\x8E\xAC", u"\xD83C\xDFAC"},              // U+1F3AC as a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},              // U+10FFFF
      {"a\xFFz", u"a\xFFFDz"},                            // one bad byte
      {"\xE2\x82", u"\xFFFD\xFFFD"},                      // truncated: one U+FFFD per byte
      {"\xE2\x82z", u"\xFFFD\xFFFDz"},
      {"\xC0\xAF", u"\xFFFD\xFFFD"},                      // overlong '/'
      {"\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},            // overlong, three bytes
      {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
      {"\x80", u"\xFFFD"},                                // lone continuation byte
      {"a\0b"s, u"a\0b"s},
  };
  for (const Case& c : cases) EXPECT_EQ(text::utf16(c.in), c.want) << c.in;
}

TEST(Text, Utf8) {
  EXPECT_EQ(text::utf8(u"Désinstaller Lumavera.exe"), "Désinstaller Lumavera.exe");
  EXPECT_EQ(text::utf8(u"\xD83C\xDFAC"), "\xF0\x9F\x8E\xAC");
  EXPECT_EQ(text::utf8(u"a\xD83Cz"), "a\xEF\xBF\xBDz");  // lone high surrogate
  EXPECT_EQ(text::utf8(u"\xDFAC\xD83C"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // reversed pair
  EXPECT_EQ(text::utf8(u"\xD83C"), "\xEF\xBF\xBD");
  // Round trip over every scalar value class.
  const std::string all = "a\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF";
  EXPECT_EQ(text::utf8(text::utf16(all)), all);
}

TEST(Text, ValidAndNul) {
  EXPECT_EQ(text::valid("ok é"), "ok é");
  EXPECT_EQ(text::valid("a\xC3"), "a\xEF\xBF\xBD");
  EXPECT_EQ(text::valid("\xC3\xC3\xA9"), "\xEF\xBF\xBD\xC3\xA9");
  EXPECT_TRUE(text::hasNul("a\0b"s));
  EXPECT_FALSE(text::hasNul("C:\\Prog"));
}

TEST(Text, Lower) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"ABC xyz 019", "abc xyz 019"},
      {"Éric", "éric"},
      {"ÀÉÎÕÜ ÇŒÆ Ÿ", "àéîõü çœæ ÿ"},
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},      // simple mapping: no final-sigma rule
      {"İstanbul", "istanbul"},    // U+0130's simple mapping is plain 'i'
      {"ß ẞ", "ß ß"},              // U+1E9E lowers to U+00DF; ß has no simple upper/lower change
      {"ǅ ǈ", "ǆ ǉ"},              // title-case digraphs
      {"Ａｂ", "ａｂ"},            // full-width
      {"ДОБРО", "добро"},
      {"Ⅻ", "ⅻ"},                  // Roman numeral twelve
      {"𐐀", "𐐨"},                 // Deseret, outside the BMP
      {"K Å", "k å"},              // Kelvin and Ångström signs
      {"ǰ ΐ", "ǰ ΐ"},              // lower case already
      {"a\xFFZ", "a\xFFz"},        // a bad byte is kept as it is
  };
  for (const Case& c : cases) EXPECT_EQ(text::lower(c.in), c.want) << c.in;
  EXPECT_EQ(text::lower(U'\u0130'), U'i');
  EXPECT_EQ(text::lower(U'\u03A3'), U'\u03C3');
  EXPECT_EQ(text::lower(U'\u0149'), U'\u0149');  // no simple mapping
  EXPECT_EQ(text::lower(U'\u0100'), U'\u0101');  // alternating ranges: even code points map
  EXPECT_EQ(text::lower(U'\u0101'), U'\u0101');
}

TEST(Text, LowerSortsAsTheFolderListDoes) {
  std::vector<std::string> names = {"zèbre", "Élan", "alpha", "Zoo", "Bêta", "apple"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return text::lower(a) < text::lower(b); });
  const std::vector<std::string> want = {"alpha", "apple", "Bêta", "Zoo", "zèbre", "Élan"};
  EXPECT_EQ(names, want);
}

TEST(Text, EqualFold) {
  EXPECT_TRUE(text::equalFold("System Volume Information", "SYSTEM volume INFORMATION"));
  EXPECT_TRUE(text::equalFold("ſystem Volume Information", "System Volume Information"));  // long s
  EXPECT_TRUE(text::equalFold("ÉTÉ", "été"));
  EXPECT_TRUE(text::equalFold("ς", "Σ"));
  EXPECT_TRUE(text::equalFold("\u212A", "k"));
  EXPECT_FALSE(text::equalFold("İ", "i"));
  EXPECT_FALSE(text::equalFold("System Volume Informatio", "System Volume Information"));
  EXPECT_FALSE(text::equalFold("a\xFF", "a\xFE"));
  EXPECT_TRUE(text::equalFold("", ""));
}

TEST(Text, Trim) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"  Films  ", "Films"},
      {"\t\n\v\f\r Films\r\n", "Films"},
      {"\u00A0Séries\u3000", "Séries"},
      {"\u2003\u2028\u202F\u205F\u1680\u0085x y\u2009", "x y"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero-width space is not white space
      {"\xA0x\xA0", "\xA0x\xA0"},          // bad bytes, not U+00A0
      {"   ", ""},
      {"", ""},
      {"\xC2", "\xC2"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::trim(c.in), c.want) << c.in;
}

TEST(Text, Base64) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::base64(std::string_view(c.in)), c.want) << c.in;
    const auto back = text::unbase64(c.want);
    ASSERT_TRUE(back) << c.want;
    EXPECT_EQ(std::string(back->begin(), back->end()), c.in);
  }
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Zg==Zg==", "Zm-v"})
    EXPECT_FALSE(text::unbase64(bad)) << bad;
}

TEST(Text, EncodedCommand) {
  // The -EncodedCommand form of a script: UTF-16LE bytes in Base64.
  const auto enc = [](std::string_view script) {
    const std::u16string u = text::utf16(script);
    std::vector<std::uint8_t> bytes;
    for (char16_t c : u) {
      bytes.push_back(std::uint8_t(c & 0xFF));
      bytes.push_back(std::uint8_t(c >> 8));
    }
    return text::base64(bytes);
  };
  EXPECT_EQ(enc("dir"), "ZABpAHIA");
  EXPECT_EQ(enc("é"), "6QA=");
  EXPECT_EQ(enc("\xF0\x9F\x8E\xAC"), "PNis3w==");
}

}  // namespace
