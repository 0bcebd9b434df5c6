#include "setup/ps.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace {

using ps::psq;

TEST(PowerShell, Psq) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"", "''"},
      {"C:\\Prog\\Lumavera", "'C:\\Prog\\Lumavera'"},
      {"O'Neil", "'O''Neil'"},
      {"''", "''''''"},
      {"O\u2018N\u2019e\u201Ai\u201Bl", "'O\u2018\u2018N\u2019\u2019e\u201A\u201Ai\u201B\u201Bl'"},
      {"$env:TEMP `n \"x\" \\", "'$env:TEMP `n \"x\" \\'"},
      {"\u201C\u201D\u2017\u201C", "'\u201C\u201D\u2017\u201C'"},  // double quotes and neighbours stay
      {"\xE2\x80", "'\xE2\x80'"},                                    // a cut sequence is not a quote
      {"a😀b", "'a😀b'"},
  };
  for (const Case& c : cases) EXPECT_EQ(psq(c.in), c.want) << c.in;
}

// The UTF-16LE bytes that an encoded command stands for.
std::u16string decodeEnc(const std::string& enc) {
  const auto b = text::unbase64(enc);
  EXPECT_TRUE(b && b->size() % 2 == 0) << enc;
  std::u16string u;
  for (std::size_t i = 0; b && i + 1 < b->size(); i += 2) u += char16_t((*b)[i] | ((*b)[i + 1] << 8));
  return u;
}

TEST(PowerShell, EncPS) {
  struct Case {
    const char* script;
    const char* want;
  };
  const Case cases[] = {
      {"", ""},
      {"a", "YQA="},
      {"é", "6QA="},
      {"😀", "PdgA3g=="},  // U+1F600: the surrogate pair D83D DE00, low byte first
      {"\xFF", "/f8="},    // one bad byte, one U+FFFD
      {"$a='`'", "JABhAD0AJwBgACcA"},
  };
  for (const Case& c : cases) EXPECT_EQ(ps::encPS(c.script), c.want) << c.script;
  EXPECT_EQ(decodeEnc(ps::encPS("x\xC3(y")), u"x\uFFFD(y");
  EXPECT_EQ(decodeEnc(ps::encPS("Désinstaller 𝄞")), u"Désinstaller 𝄞");
}

// How CommandLineToArgvW splits the arguments after the program name.
std::vector<std::string> argv(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i == s.size()) return out;
    std::string a;
    bool quoted = false;
    while (i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t'))) {
      std::size_t n = 0;
      while (i < s.size() && s[i] == '\\') ++n, ++i;
      if (i < s.size() && s[i] == '"') {
        a.append(n / 2, '\\');
        if (n % 2) {
          a += '"';
        } else if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
          a += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        a.append(n, '\\');
        if (n == 0) a += s[i++];
      }
    }
    out.push_back(a);
  }
}

TEST(PowerShell, QuoteArg) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"-NoProfile", "-NoProfile"},
      {"a\\b\\", "a\\b\\"},
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
  };
  for (const Case& c : cases) EXPECT_EQ(ps::quoteArg(c.in), c.want) << c.in;
  const std::vector<std::string> args = {"x", "", "a b", "\"", "\\\"", "a\\\\ b\\\\", "\\\\\"\\", " \" ", "é \t😀"};
  std::string line;
  for (const auto& a : args) line += ps::quoteArg(a) + ' ';
  EXPECT_EQ(argv(line), args);
}

TEST(PowerShell, CommandLine) {
  EXPECT_EQ(ps::commandLine({"powershell.exe", "-NoProfile", "a b"}), "powershell.exe -NoProfile \"a b\"");
  EXPECT_EQ(ps::commandLine({"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\power shell.exe", "x"}),
            "\"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\power shell.exe\" x");
  EXPECT_EQ(ps::commandLine(ps::runnerArgs("a")),
            "-NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand YQA=");
}

TEST(PowerShell, StopScript) {
  const std::string want =
      "$d='C:\\Prog\\Lumavera\\';Get-Process | Where-Object { $_.Path -and "
      "$_.Path.StartsWith($d,[StringComparison]::OrdinalIgnoreCase) } | Stop-Process -Force -ErrorAction "
      "SilentlyContinue";
  for (const char* dir : {"C:\\Prog\\Lumavera", "C:\\Prog\\Lumavera\\", "C:\\Prog\\Lumavera\\\\\\"})
    EXPECT_EQ(ps::stopScript(dir), want) << dir;
  EXPECT_TRUE(ps::stopScript("C:\\Users\\O'Neil\\Lumavera").starts_with("$d='C:\\Users\\O''Neil\\Lumavera\\';"));
  EXPECT_TRUE(ps::stopScript("C:\\Users\\O\u2019Neil\\Lumavera")
                  .starts_with("$d='C:\\Users\\O\u2019\u2019Neil\\Lumavera\\';"));
  EXPECT_TRUE(ps::stopScript("C:\\$x`y\\Lumavera").starts_with("$d='C:\\$x`y\\Lumavera\\';"));
}

TEST(PowerShell, ShortcutScript) {
  const std::string head =
      "$s=New-Object -ComObject WScript.Shell;\n"
      "function L($p,$t,$d){$l=$s.CreateShortcut($p);$l.TargetPath=$t;$l.WorkingDirectory=$d;"
      "$l.IconLocation=$t+',0';$l.Description='Lumavera';$l.Save()}\n"
      "$pr=Join-Path ([Environment]::GetFolderPath('Programs')) 'Lumavera';New-Item -ItemType Directory -Force "
      "-Path $pr|Out-Null\n"
      "L (Join-Path $pr 'Lumavera.lnk') 'C:\\O''Neil\\Lumavera\\Lumavera.exe' 'C:\\O''Neil\\Lumavera'\n"
      "L (Join-Path $pr 'Désinstaller Lumavera.lnk') 'C:\\O''Neil\\Lumavera\\Désinstaller Lumavera.exe' "
      "'C:\\O''Neil\\Lumavera'\n";
  EXPECT_EQ(ps::shortcutScript("C:\\O'Neil\\Lumavera", true),
            head +
                "L (Join-Path ([Environment]::GetFolderPath('Desktop')) 'Lumavera.lnk') "
                "'C:\\O''Neil\\Lumavera\\Lumavera.exe' 'C:\\O''Neil\\Lumavera'");
  EXPECT_EQ(ps::shortcutScript("C:\\O'Neil\\Lumavera", false),
            head +
                "Remove-Item -Force -ErrorAction SilentlyContinue -LiteralPath (Join-Path "
                "([Environment]::GetFolderPath('Desktop')) 'Lumavera.lnk')");
}

TEST(PowerShell, Firewall) {
  const std::string fw = ps::firewallScript("D:\\Apps\\Lumavera");
  EXPECT_EQ(fw,
            "netsh advfirewall firewall delete rule name=\"Lumavera\" | Out-Null; netsh advfirewall firewall add "
            "rule name=\"Lumavera\" dir=in action=allow program='D:\\Apps\\Lumavera\\Lumavera\\runtime\\win32-x64\\"
            "node.exe' enable=yes profile=private,domain | Out-Null");
  // The elevated PowerShell by its full path, quoted like any other outside text.
  struct {
    std::string exe, named;
  } cases[] = {
      {"C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe",
       "'C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe'"},
      {"D:\\O'Neil’s $Win\\system32\\WindowsPowerShell\\v1.0\\powershell.exe",
       "'D:\\O''Neil’’s $Win\\system32\\WindowsPowerShell\\v1.0\\powershell.exe'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ps::elevationCommand(c.exe, fw),
              "Start-Process " + c.named + " -Verb RunAs -Wait -WindowStyle Hidden -ArgumentList "
              "'-NoProfile','-EncodedCommand','" + ps::encPS(fw) + "'")
        << c.exe;
  EXPECT_EQ(decodeEnc(ps::encPS(fw)), text::utf16(fw));
}

}  // namespace
