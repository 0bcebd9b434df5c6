// Hostile folder names in every PowerShell script the installer builds: each script, read back
// the way PowerShell reads its single-quoted strings, names exactly the folder, and the folder
// changes nothing outside its quotes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "setup/ps.h"
#include "tests/unit/hostile.h"

namespace {

// PowerShell takes the apostrophe and the four typographic single quotes alike as delimiters of
// a verbatim string, and any two of them in a row inside one as one quote character.
bool isQuote(char32_t c) { return c == U'\'' || (c >= 0x2018 && c <= 0x201B); }

struct parsed {
  std::string skeleton;               // the script with each literal replaced by '#n'
  std::vector<std::string> literals;  // their values
};

parsed readLiterals(const std::string& s) {
  parsed p;
  std::size_t i = 0;
  while (i < s.size()) {
    auto d = text::decode(s, i);
    if (!isQuote(d.cp)) {
      p.skeleton.append(s, i, d.len);
      i += d.len;
      continue;
    }
    i += d.len;
    std::string v;
    for (;;) {
      if (i >= s.size()) {
        ADD_FAILURE() << "unterminated literal in: " << s;
        return p;
      }
      auto c = text::decode(s, i);
      if (isQuote(c.cp)) {
        auto n = i + c.len < s.size() ? text::decode(s, i + c.len) : text::Decoded{};
        if (i + c.len < s.size() && isQuote(n.cp)) {  // a doubled quote stands for the second
          v.append(s, i + c.len, n.len);
          i += c.len + n.len;
          continue;
        }
        i += c.len;
        break;
      }
      v.append(s, i, c.len);
      i += c.len;
    }
    p.skeleton += "'#" + std::to_string(p.literals.size()) + "'";
    p.literals.push_back(v);
  }
  return p;
}

std::string decodedScript(const std::string& enc) {
  const auto b = text::unbase64(enc);
  EXPECT_TRUE(b && b->size() % 2 == 0) << enc;
  std::u16string u;
  for (std::size_t i = 0; b && i + 1 < b->size(); i += 2) u += char16_t((*b)[i] | ((*b)[i + 1] << 8));
  return text::utf8(u);
}

const std::string plain = hostile::plain;
const std::string psExe = hostile::psExe;

// The folder in each script, as the skeleton of the plain folder's script places it.
void expectOnly(const std::string& script, const std::string& plainScript, const std::string& dir,
                const std::string& what) {
  const parsed got = readLiterals(script), ref = readLiterals(plainScript);
  EXPECT_EQ(got.skeleton, ref.skeleton) << what;
  ASSERT_EQ(got.literals.size(), ref.literals.size()) << what;
  for (std::size_t i = 0; i < got.literals.size(); ++i) {
    std::string w = ref.literals[i];
    // Each literal that named the plain folder names the hostile one.
    for (std::size_t at; (at = w.find(plain)) != std::string::npos;) w.replace(at, plain.size(), dir);
    EXPECT_EQ(got.literals[i], w) << what << " literal " << i;
  }
}

TEST(HostilePaths, EveryScriptNamesExactlyTheFolder) {
  for (const std::string dir : hostile::folders) {
    expectOnly(ps::stopScript(dir), ps::stopScript(plain), dir, "stop " + dir);
    expectOnly(ps::stopScript(dir + "\\\\"), ps::stopScript(plain), dir, "stop, trailing separators " + dir);
    for (bool desktop : {true, false})
      expectOnly(ps::shortcutScript(dir, desktop), ps::shortcutScript(plain, desktop), dir, "shortcuts " + dir);
    expectOnly(ps::firewallScript(dir), ps::firewallScript(plain), dir, "firewall " + dir);

    // The elevated script travels encoded inside the first one: the same checks on what it holds.
    const parsed outer = readLiterals(ps::elevationCommand(psExe, ps::firewallScript(dir)));
    const parsed outerRef = readLiterals(ps::elevationCommand(psExe, ps::firewallScript(plain)));
    EXPECT_EQ(outer.skeleton, outerRef.skeleton) << dir;
    ASSERT_FALSE(outer.literals.empty());
    expectOnly(decodedScript(outer.literals.back()), ps::firewallScript(plain), dir, "elevated " + dir);
  }
}

TEST(HostilePaths, TheReaderSeesThroughAWrongQuoting) {
  // The check itself: a folder pasted without psq changes the skeleton.
  const std::string naive = "$d='C:\\a'; calc; 'b\\';Get-Process";
  EXPECT_NE(readLiterals(naive).skeleton, readLiterals("$d='C:\\P\\';Get-Process").skeleton);
  EXPECT_EQ(readLiterals(ps::psq("a\u2019b")).literals, std::vector<std::string>{"a\u2019b"});
}

}  // namespace
