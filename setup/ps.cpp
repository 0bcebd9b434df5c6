#include "setup/ps.h"

#include <cstdint>

#include "common/text.h"
#include "setup/layout.h"

namespace ps {

std::string psq(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      out += "''";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               std::uint8_t(text[i + 2]) >= 0x98 && std::uint8_t(text[i + 2]) <= 0x9B) {
      // U+2018..U+201B: PowerShell closes a literal on these too, so they are doubled alike.
      out.append(text.substr(i, 3)).append(text.substr(i, 3));
      i += 2;
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string encPS(std::string_view script) {
  const std::u16string u = text::utf16(script);
  std::string bytes;
  bytes.reserve(u.size() * 2);
  for (char16_t c : u) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return text::base64(bytes);
}

std::vector<std::string> runnerArgs(std::string_view script) {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand", encPS(script)};
}

std::string quoteArg(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  std::size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes are literal unless they precede a quote, where each one needs its own escape.
    out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(2 * slashes, '\\');  // before the closing quote
  out += '"';
  return out;
}

std::string commandLine(const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) {
      out += ' ' + quoteArg(args[i]);
    } else if (args[0].empty() || args[0].find_first_of(" \t") != std::string::npos) {
      // The program name is read up to the next quote with no escapes; a path holds no quote.
      out += '"' + args[0] + '"';
    } else {
      out += args[0];
    }
  }
  return out;
}

std::string stopScript(std::string_view folder) {
  while (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
  return "$d=" + psq(std::string(folder) + "\\") +
         ";Get-Process | Where-Object { $_.Path -and $_.Path.StartsWith($d,[StringComparison]::OrdinalIgnoreCase) }"
         " | Stop-Process -Force -ErrorAction SilentlyContinue";
}

std::string shortcutScript(std::string_view programDir, bool desktop) {
  const std::string exe = psq(engine::productExe(programDir));
  const std::string uninst = psq(engine::uninstaller(programDir));
  const std::string dir = psq(programDir);
  const std::string onDesktop = "Join-Path ([Environment]::GetFolderPath('Desktop')) 'Lumavera.lnk'";
  std::string s =
      "$s=New-Object -ComObject WScript.Shell;\n"
      "function L($p,$t,$d){$l=$s.CreateShortcut($p);$l.TargetPath=$t;$l.WorkingDirectory=$d;"
      "$l.IconLocation=$t+',0';$l.Description='Lumavera';$l.Save()}\n"
      "$pr=Join-Path ([Environment]::GetFolderPath('Programs')) 'Lumavera';"
      "New-Item -ItemType Directory -Force -Path $pr|Out-Null\n";
  s += "L (Join-Path $pr 'Lumavera.lnk') " + exe + " " + dir + "\n";
  s += "L (Join-Path $pr 'Désinstaller Lumavera.lnk') " + uninst + " " + dir + "\n";
  if (desktop)
    s += "L (" + onDesktop + ") " + exe + " " + dir;
  else
    // -LiteralPath: a desktop under a folder such as "OneDrive - Contoso [CA]" is a wildcard
    // pattern to -Path, which matches some other folder's link, or none, instead of this one.
    s += "Remove-Item -Force -ErrorAction SilentlyContinue -LiteralPath (" + onDesktop + ")";
  return s;
}

std::string firewallScript(std::string_view programDir) {
  return "netsh advfirewall firewall delete rule name=\"Lumavera\" | Out-Null; "
         "netsh advfirewall firewall add rule name=\"Lumavera\" dir=in action=allow program=" +
         psq(engine::nodeExe(programDir)) +
         " enable=yes profile=private,domain | Out-Null";
}

std::string elevationCommand(std::string_view powershellExe, std::string_view firewallScript) {
  return "Start-Process " + psq(powershellExe) + " -Verb RunAs -Wait -WindowStyle Hidden -ArgumentList "
         "'-NoProfile','-EncodedCommand','" +
         encPS(firewallScript) + "'";
}

}  // namespace ps
