// Any text where a folder name enters a PowerShell script or a command line:
// - psq gives one single-quoted literal that PowerShell reads back as the text (its grammar: any
//   of ' U+2018 U+2019 U+201A U+201B opens and closes a literal, and two of them stand for one);
// - encPS is Base64 of exactly the text's UTF-16LE units;
// - the command line splits back into the same arguments under CommandLineToArgvW's documented
//   rules (2n backslashes and a quote: n backslashes and a quote that opens or closes; 2n+1: n
//   and a literal quote; other backslashes literal), whichever way a doubled quote inside a
//   quoted argument is read, since the C runtimes differ there.
// - the uninstaller's stop script quotes back the folder with exactly one trailing separator, and
//   the elevation command the PowerShell path, around texts that no folder changes;
// - the uninstaller's clean-up command line is one and the same for every folder: the paths
//   travel only in its environment, as they are.
// The input's NUL bytes separate the arguments; the first text is also the folder of each script.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "setup/ps.h"
#include "uninstall/plan.h"

namespace {

bool quoteChar(char32_t c) { return c == U'\'' || (c >= 0x2018 && c <= 0x201B); }

// The text of a literal that must fill all of lit; nothing when it does not.
std::optional<std::u32string> readLiteral(std::string_view lit) {
  std::u32string cps;
  for (std::size_t i = 0; i < lit.size();) {
    const text::Decoded d = text::decode(lit, i);
    cps += d.cp;
    i += d.len;
  }
  if (cps.empty() || !quoteChar(cps[0])) return std::nullopt;
  std::u32string out;
  for (std::size_t i = 1; i < cps.size(); ++i) {
    if (!quoteChar(cps[i])) {
      out += cps[i];
      continue;
    }
    if (i + 1 < cps.size() && quoteChar(cps[i + 1])) {
      if (cps[i + 1] != cps[i]) return std::nullopt;  // never made: which one it stands for is unsaid
      out += cps[i++];
      continue;
    }
    if (i + 1 != cps.size()) return std::nullopt;  // closed before the end: the rest would be code
    return out;
  }
  return std::nullopt;  // never closed
}

std::u32string codePoints(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decode(s, i);
    out += d.cp;
    i += d.len;
  }
  return out;
}

// CommandLineToArgvW: the program name up to the next quote when it starts with one, else up to
// a blank; then the arguments. literalPair: "" inside quotes gives one quote and stays quoted.
std::vector<std::string> split(std::string_view line, bool literalPair) {
  std::vector<std::string> args;
  std::size_t i = 0;
  std::string prog;
  if (i < line.size() && line[i] == '"') {
    const std::size_t end = line.find('"', 1);
    prog = std::string(line.substr(1, end == line.npos ? line.npos : end - 1));
    i = end == line.npos ? line.size() : end + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') prog += line[i++];
  }
  args.push_back(prog);
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string a;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      std::size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      if (i < line.size() && line[i] == '"') {
        a.append(n / 2, '\\');
        if (n % 2) {
          a += '"';
        } else if (quoted && literalPair && i + 1 < line.size() && line[i + 1] == '"') {
          a += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        a.append(n, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) a += line[i++];
      }
    }
    args.push_back(a);
  }
  return args;
}

// script is prefix, a literal that reads back as quoted, then suffix.
void checkQuoted(std::string_view script, std::string_view prefix, std::string_view quoted, std::string_view suffix) {
  if (!script.starts_with(prefix) || !script.ends_with(suffix) || script.size() < prefix.size() + suffix.size())
    std::abort();
  const auto back = readLiteral(script.substr(prefix.size(), script.size() - prefix.size() - suffix.size()));
  if (!back || *back != codePoints(quoted)) std::abort();
}

void checkUninstaller(const std::string& folder) {
  std::string_view d = folder;
  while (d.ends_with('\\')) d.remove_suffix(1);
  checkQuoted(uninst::stopScript(folder), "$d=", std::string(d) + "\\",
              ";Get-Process | Where-Object { $_.Path -and $_.Path.StartsWith($d,[StringComparison]::OrdinalIgnoreCase) "
              "-and $_.Id -ne $PID -and $_.Path -notlike '*Désinstaller*' } | Stop-Process -Force -ErrorAction "
              "SilentlyContinue");
  const std::string fw = ps::firewallScript(folder);
  checkQuoted(ps::elevationCommand(folder, fw), "Start-Process ", folder,
              " -Verb RunAs -Wait -WindowStyle Hidden -ArgumentList '-NoProfile','-EncodedCommand','" + ps::encPS(fw) + "'");

  const uninst::layout names = uninst::layoutOf(path::join(folder, "Désinstaller Lumavera.exe"));
  const uninst::layout plain = uninst::layoutOf("C:\\P\\Désinstaller Lumavera.exe");
  for (bool removeDir : {false, true}) {
    const uninst::command c = uninst::cleanupCommand("C:\\Windows\\system32", "C:\\Windows", names, removeDir);
    if (c.line != uninst::cleanupCommand("C:\\Windows\\system32", "C:\\Windows", plain, removeDir).line) std::abort();
    if (split(c.line, false).front() != "C:\\Windows\\system32\\cmd.exe") std::abort();
    std::vector<std::pair<std::string, std::string>> want{{"LV_PING", "C:\\Windows\\system32\\PING.EXE"},
                                                          {"LV_SELF", names.self},
                                                          {"SystemRoot", "C:\\Windows"}};
    if (removeDir) want.insert(want.begin(), {{"LV_DIR", names.dir}, {"LV_LONG", path::verbatim(names.dir)}});
    if (c.env != want || c.cwd != "C:\\Windows\\system32") std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (std::size_t i = 0;;) {
    const std::size_t cut = in.find('\0', i);
    args.emplace_back(in.substr(i, cut == in.npos ? in.npos : cut - i));
    if (cut == in.npos) break;
    i = cut + 1;
  }

  for (const std::string& a : args) {
    const auto back = readLiteral(ps::psq(a));
    if (!back || *back != codePoints(a)) std::abort();
  }

  const std::string& folder = args[0];
  checkUninstaller(folder);
  for (const std::string& script : {ps::stopScript(folder), ps::shortcutScript(folder, size % 2), ps::firewallScript(folder),
                                    uninst::stopScript(folder), std::string(uninst::shortcutScript())}) {
    const auto bytes = text::unbase64(ps::encPS(script));
    const std::u16string units = text::utf16(script);
    if (!bytes || bytes->size() != 2 * units.size()) std::abort();
    for (std::size_t k = 0; k < units.size(); ++k)
      if (((*bytes)[2 * k] | ((*bytes)[2 * k + 1] << 8)) != units[k]) std::abort();
    const auto r = ps::runnerArgs(script);
    if (r.empty() || r.back() != ps::encPS(script)) std::abort();
  }

  // A program's path holds no quote (no Windows name can), nor a NUL.
  if (args[0].find('"') == std::string::npos) {
    const std::string line = ps::commandLine(args);
    for (bool pair : {false, true})
      if (split(line, pair) != args) std::abort();
  }
  return 0;
}
