// Prints the PowerShell scripts exactly as the installer and the uninstaller build them, for
// the tests that run them in a real PowerShell.
//   psscripts cases              one JSON document: every script for each test folder, the
//                                uninstaller's shortcut removal and the decoding probes
//   psscripts runner who FOLDER  the runner's arguments for the stop script of `who`
//                                (installer or uninstaller), each followed by a NUL byte
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "setup/ps.h"
#include "tests/unit/hostile.h"
#include "uninstall/plan.h"

namespace {

json::Value scripts(const std::string& dir, const std::string& stopDir) {
  const std::string fw = ps::firewallScript(dir);
  json::Object o;
  o["dir"] = dir;
  o["stopDir"] = stopDir;
  o["stop"] = ps::stopScript(stopDir);
  o["ustop"] = uninst::stopScript(stopDir);
  o["links"] = ps::shortcutScript(dir, false);
  o["linksDesktop"] = ps::shortcutScript(dir, true);
  o["firewall"] = fw;
  o["elevation"] = ps::elevationCommand(hostile::psExe, fw);
  json::Array lines;  // the runner's whole command line for each script, as CreateProcessW gets it
  for (const std::string& s :
       {ps::stopScript(stopDir), ps::shortcutScript(dir, true), ps::elevationCommand(hostile::psExe, fw)}) {
    std::vector<std::string> args{hostile::psExe};
    for (std::string& a : ps::runnerArgs(s)) args.push_back(std::move(a));
    lines.push_back(ps::commandLine(args));
  }
  o["commandLines"] = std::move(lines);
  return o;
}

int cases() {
  json::Array all;
  all.push_back(scripts(hostile::plain, hostile::plain));
  for (const char* f : hostile::folders) all.push_back(scripts(f, f));
  // Not in the shared table, whose checks assume a folder the builders leave as it is.
  all.push_back(scripts(hostile::plain, std::string(hostile::plain) + "\\"));
  const std::string share = "\\\\srv.example\\Partage $ ’\\Programmes\\Lumavera";
  all.push_back(scripts(share, share + "\\\\"));
  std::string deep = "C:\\Users\\O'Neil";
  while (deep.size() < 250) deep += "\\Dossier très ’profond’ $x";
  all.push_back(scripts(deep + "\\Lumavera", deep + "\\Lumavera"));

  json::Array probes;
  for (const char* t : {"Désinstaller Lumavera", "’ ‘ ‚ ‛ ' \" ` $x %PATH%", "Zoé Ђурђа 中文 😀 𝄞", ""}) {
    // The probe prints its text's UTF-16 units in hexadecimal, which no console encoding changes.
    const std::string probe = "$t=" + ps::psq(t) +
                              ";[Console]::Out.Write((($t.ToCharArray() | ForEach-Object { '{0:X4}' -f [int]$_ })"
                              " -join ' '))";
    probes.push_back(json::Object{{"text", t}, {"script", probe}, {"enc", ps::encPS(probe)}});
  }
  json::Object doc{{"cases", std::move(all)},
                   {"unlinks", std::string(uninst::shortcutScript())},
                   {"psExe", hostile::psExe},
                   {"probes", std::move(probes)}};
  const std::string out = json::encode(doc);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "cases") return cases();
  if (argc == 4 && std::string_view(argv[1]) == "runner") {
    const std::string_view who = argv[2];
    if (who != "installer" && who != "uninstaller") return 2;
    const std::string script = who == "installer" ? ps::stopScript(argv[3]) : uninst::stopScript(argv[3]);
    for (const std::string& a : ps::runnerArgs(script)) std::fwrite(a.c_str(), 1, a.size() + 1, stdout);
    return 0;
  }
  std::fprintf(stderr, "usage: psscripts cases | psscripts runner installer|uninstaller FOLDER\n");
  return 2;
}
