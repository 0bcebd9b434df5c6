#include "setup/options.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/path.h"
#include "common/text.h"
#include "tests/unit/fullpath.h"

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

// Names the system rewrites are judged as the folders they become. Without the system's form,
// "Lumavera." passes as another folder and the films land in the product's own folder.
TEST(Options, ValidateJudgesTheFoldersTheSystemMakes) {
  const std::string inside(engine::msgMediaInside);
  struct {
    const char* program;
    const char* media;
    std::string want;
  } cases[] = {
      {"C:\\Prog", "C:\\Prog\\Lumavera.\\Films", inside},
      {"C:\\Prog", "C:\\Prog\\Lumavera.", inside},
      {"C:\\Prog", "C:\\Prog\\Lumavera. .", inside},
      {"C:\\Prog.", "C:\\Prog\\Lumavera\\Films", inside},
      {"C:\\Prog", "C:\\Prog.\\Lumavera\\Films", inside},
      {"C:\\Prog", "C:\\Prog\\Lumavera \\Films", ""},  // a space inside the path stays: another folder
      {"C:\\Prog", "C:\\Prog\\Lumavera.Films", ""},
  };
  for (const auto& c : cases) {
    const auto r = validate(c.program, c.media, lvtest::windowsFull);
    EXPECT_EQ(r ? std::string() : r.error().msg, c.want) << c.program << " | " << c.media;
  }
  // The folders answered stay as cleaned: only the comparison takes the system's form.
  const auto r = validate("C:\\Prog.", "D:\\Films.", lvtest::windowsFull);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->program, "C:\\Prog.");
  EXPECT_EQ(r->media, "D:\\Films.");
}

// A stand-in for the system's final names: existing folders by their real names, reached through
// the \\?\ prefix, any letter case, a short alias or a substituted drive; a name that cannot be
// opened fails.
struct finalNames {
  std::set<std::string> folders;               // as the system spells them
  std::map<std::string, std::string> aliases;  // lower-case alias -> what it stands for
  std::set<std::string> unopenable;            // lower case
  engine::finalName operator()(std::string_view p) const {
    std::string q(p);
    if (q.starts_with("\\\\?\\")) q.erase(0, 4);
    q = text::lower(path::clean(q));
    for (const auto& [alias, real] : aliases)
      if (q == alias || q.starts_with(alias + "\\")) q = text::lower(path::clean(real + q.substr(alias.size())));
    if (unopenable.count(q)) return {engine::finalName::result::failed, {}};
    for (const std::string& f : folders)
      if (text::lower(f) == q) return {engine::finalName::result::found, f};
    return {engine::finalName::result::missing, {}};
  }
};

// One folder, one name: the media folder is judged by what its name and the product folder's
// resolve to. Only the longest part that exists is resolved; what does not exist yet is taken as
// given, and a part that cannot be opened counts as inside.
TEST(Options, ValidateJudgesEverySpellingOfOneFolder) {
  const finalNames fs{{"C:\\", "C:\\Dossier long nom", "C:\\Dossier long nom\\Prog", "C:\\Secret"},
                      {{"c:\\dossie~1", "C:\\Dossier long nom"}, {"s:", "C:\\Dossier long nom"}},
                      {"c:\\secret"}};
  EXPECT_EQ(engine::resolved("C:\\DOSSIE~1\\Prog\\Lumavera\\Films", fs),
            "C:\\Dossier long nom\\Prog\\Lumavera\\Films");
  EXPECT_EQ(engine::resolved("S:\\prog", fs), "C:\\Dossier long nom\\Prog");
  EXPECT_EQ(engine::resolved("Q:\\Films", fs), "Q:\\Films");  // nothing of it exists
  EXPECT_EQ(engine::resolved("C:\\Secret\\Films", fs), std::nullopt);
  // What does not exist is appended as written, an element that looks like a drive included.
  EXPECT_EQ(engine::resolved("S:\\prog\\x:\\Films", fs), "C:\\Dossier long nom\\Prog\\x:\\Films");
  EXPECT_EQ(engine::resolved("S:\\prog\\x:", fs), "C:\\Dossier long nom\\Prog\\x:");
  const std::string inside(engine::msgMediaInside);
  const std::string prog = "C:\\Dossier long nom\\Prog";
  struct {
    std::string program, media, want;
  } cases[] = {
      {prog, prog + "\\Lumavera\\Films", inside},
      {prog, "C:\\DOSSIE~1\\Prog\\Lumavera\\Films", inside},
      {"C:\\DOSSIE~1\\Prog", prog + "\\Lumavera\\Films", inside},
      {prog, "S:\\Prog\\Lumavera", inside},
      {prog, "\\\\?\\" + prog + "\\Lumavera\\Films", inside},
      {prog, "c:/dossier LONG nom/prog/LUMAVERA.", inside},
      {prog, "C:\\Secret\\Films", inside},  // cannot be told
      {prog, "C:\\DOSSIE~1\\Prog\\Médias", ""},
      {prog, "S:\\Prog\\LumaveraFilms", ""},
      {prog, "S:\\Prog", ""},
      {prog, "D:\\Films", ""},
  };
  for (const auto& c : cases) {
    const auto r = validate(c.program, c.media, lvtest::windowsFull, fs);
    EXPECT_EQ(r ? std::string() : r.error().msg, c.want) << c.program << " | " << c.media;
  }
  // What is stored stays what the user chose, cleaned.
  const auto r = validate("C:\\DOSSIE~1\\Prog", "S:\\Films", lvtest::windowsFull, fs);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->program, "C:\\DOSSIE~1\\Prog");
  EXPECT_EQ(r->media, "S:\\Films");
}

// The uninstaller's path, the longest a shortcut points to, must fit MAX_PATH: 259 units with
// "\Désinstaller Lumavera.exe" (26 units) after the folder.
TEST(Options, ValidateRefusesAProgramFolderTooLongForItsShortcuts) {
  const auto folder = [](std::size_t units, std::string_view head = "C:\\") {
    std::string s(head);
    while (text::utf16(s).size() < units) s += (s.size() % 10 == 9) ? "\\" : "é";
    return s;
  };
  EXPECT_TRUE(validate(folder(233), "D:\\Films"));
  EXPECT_EQ(validate(folder(234), "D:\\Films").error().msg, engine::msgTooLong);
  EXPECT_TRUE(validate(folder(233, "\\\\srv\\share\\"), "D:\\Films"));
  EXPECT_EQ(validate(folder(234, "\\\\srv\\share\\"), "D:\\Films").error().msg, engine::msgTooLong);
  // After the root test, before the media test.
  EXPECT_EQ(validate(folder(300), "Films").error().msg, engine::msgNotAbsolute);
  EXPECT_EQ(validate(folder(300), folder(300) + "\\Lumavera").error().msg, engine::msgTooLong);
}

}  // namespace
