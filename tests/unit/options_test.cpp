#include "setup/options.h"

#include <gtest/gtest.h>

namespace {

using engine::decodeOpts;
using engine::validate;

TEST(Options, Decode) {
  const auto o = decodeOpts(
      R"({"installDir":"C:\\Prog","mediaDir":"D:\\Films","desktop":true,"autostart":false,)"
      R"("firewall":true,"launch":true,"other":1})");
  EXPECT_EQ(o.installDir, "C:\\Prog");
  EXPECT_EQ(o.mediaDir, "D:\\Films");
  EXPECT_TRUE(o.desktop);
  EXPECT_FALSE(o.autostart);
  EXPECT_TRUE(o.firewall);
  EXPECT_TRUE(o.launch);
}

TEST(Options, DecodeKeepsWhatFitsAndDropsTheRest) {
  // Wrong types leave their fields alone; the fields that do fit still arrive.
  const auto o = decodeOpts(R"({"installDir":5,"mediaDir":"M:\\x","desktop":"yes","firewall":1,"launch":true})");
  EXPECT_EQ(o.installDir, "");
  EXPECT_EQ(o.mediaDir, "M:\\x");
  EXPECT_FALSE(o.desktop);
  EXPECT_FALSE(o.firewall);
  EXPECT_TRUE(o.launch);
  for (const char* raw : {"", "null", "[]", R"("C:\\Prog")", "{", "true"}) {
    const auto e = decodeOpts(raw);
    EXPECT_TRUE(e.installDir.empty() && e.mediaDir.empty() && !e.desktop && !e.autostart && !e.firewall && !e.launch)
        << raw;
  }
}

TEST(Options, Validate) {
  const std::string absolute(engine::msgNotAbsolute), root(engine::msgDriveRoot), inside(engine::msgMediaInside);
  struct Case {
    const char* program;
    const char* media;
    std::string want;  // the message, or "" when accepted
  };
  const Case cases[] = {
      {"", "C:\\Films", absolute},
      {"C:dossier", "C:\\Films", absolute},
      {"\\dossier", "C:\\Films", absolute},
      {"C:\\Prog", "Films", absolute},
      {"C:\\Prog", "", absolute},
      {"\\\\serveur\\partage\\Lumavera", "C:\\Films", ""},
      {"C:\\Prog\\Lumavera\\\\", "C:\\Films\\", ""},
      {"C:/Prog/Lumavera", "D:/Films", ""},
      {"C:\\Prog", "C:\\Prog", ""},
      {"C:\\Prog", "C:\\Prog\\LumaveraFilms", ""},
      {"C:\\Prog", "C:\\Prog\\Films", ""},
      {"C:\\Prog", "C:\\Prog\\Lumavera", inside},
      {"C:\\Prog\\", "c:\\prog\\lumavera\\films", inside},
      {"C:\\Prog", "C:/Prog/Lumavera/x", inside},
      {"C:\\Prog", "C:\\Prog\\x\\..\\LUMAVERA", inside},
      {"C:\\Été", "C:\\éTÉ\\Lumavera", inside},  // beyond ASCII, by the simple lower-case mapping
      {"C:\\", "D:\\Films", root},
      {"C:/", "D:\\Films", root},
      {"C:\\Prog\\..", "D:\\Films", root},
      {"\\\\serveur\\partage", "D:\\Films", root},
      {"\\\\serveur\\partage\\", "D:\\Films", root},
      // Absolute first, for both folders; then the root; then the media rule.
      {"C:\\", "Films", absolute},
      {"C:\\", "C:\\Lumavera\\Films", root},
  };
  for (const Case& c : cases) {
    const auto r = validate(c.program, c.media);
    EXPECT_EQ(r ? std::string() : r.error().msg, c.want) << c.program << " | " << c.media;
  }
}

TEST(Options, ValidateCleans) {
  const auto r = validate("C:/Prog//Lumavera/./", "D:\\Vidéos\\x\\..\\Lumavera\\");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->program, "C:\\Prog\\Lumavera");
  EXPECT_EQ(r->media, "D:\\Vidéos\\Lumavera");
}

}  // namespace
