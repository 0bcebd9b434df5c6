#include "uninstall/plan.h"

#include "common/json.h"
#include "common/path.h"
#include "common/text.h"
#include "setup/ps.h"

namespace uninst {

std::string doneText(library lib, std::string_view productDir) {
  std::string t = "Lumavera a été désinstallé.\n\nTes films et séries sont intacts.";
  if (lib == library::keep) {
    t += "\nLa bibliothèque est gardée dans :\n";
    t += productDir;
  }
  return t;
}

layout layoutOf(std::string_view self) {
  layout l;
  l.self = path::clean(self);
  l.dir = path::parent(l.self);
  l.exe = path::join(l.dir, "Lumavera.exe");
  l.product = path::join(l.dir, "Lumavera");
  l.config = path::join(l.product, "config.json");
  return l;
}

bool isRoot(std::string_view dir) { return path::parent(dir) == path::clean(dir); }

namespace {

// The folder with every trailing backslash removed and exactly one appended.
std::string withSep(std::string_view dir) {
  while (!dir.empty() && dir.back() == '\\') dir.remove_suffix(1);
  return std::string(dir) + '\\';
}

}  // namespace

std::string stopScript(std::string_view dir) {
  return "$d=" + ps::psq(withSep(dir)) +
         ";Get-Process | Where-Object { $_.Path -and $_.Path.StartsWith($d,[StringComparison]::"
         "OrdinalIgnoreCase) -and $_.Id -ne $PID -and $_.Path -notlike '*Désinstaller*' } | "
         "Stop-Process -Force -ErrorAction SilentlyContinue";
}

std::string_view shortcutScript() {
  return "Remove-Item -Force -ErrorAction SilentlyContinue (Join-Path ([Environment]::GetFolderPath("
         "'Desktop')) 'Lumavera.lnk');Remove-Item -Recurse -Force -ErrorAction SilentlyContinue "
         "(Join-Path ([Environment]::GetFolderPath('Programs')) 'Lumavera')";
}

bool autostartOurs(std::string_view value, std::string_view dir) {
  while (!value.empty() && value.front() == '"') value.remove_prefix(1);
  while (!value.empty() && value.back() == '"') value.remove_suffix(1);
  return text::lower(value).starts_with(text::lower(withSep(dir)));
}

bool isLibrary(std::string_view name) {
  const std::string n = text::lower(name);
  return n == "data" || n == "config.json";
}

bool within(std::string_view p, std::string_view root) {
  const std::string a = path::clean(p), b = path::clean(root);
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const text::Decoded x = text::decode(a, i), y = text::decode(b, j);
    if (x.ok != y.ok || (x.ok ? text::fold(x.cp) != text::fold(y.cp) : a[i] != b[j])) return false;
    i += x.len;
    j += y.len;
  }
  if (j < b.size()) return false;
  // Whole components only: C:\Prog\LumaveraOld is not within C:\Prog\Lumavera. A root keeps
  // its separator, so everything on the volume is within it.
  return i == a.size() || a[i] == '\\' || b.back() == '\\';
}

std::optional<std::string> mediaRoot(std::string_view configText) {
  auto v = json::decode(configText);
  if (!v) return std::nullopt;
  const json::Object* o = v->as<json::Object>();
  if (!o) return std::nullopt;
  auto m = o->find("mediaRoot");
  if (m == o->end()) return std::nullopt;
  const std::string* s = m->second.as<std::string>();
  if (!s) return std::nullopt;
  // Judged once cleaned: \\srv without a share cleans to a folder of the current drive.
  std::string c = path::clean(*s);
  if (!path::isAbs(c)) return std::nullopt;
  return c;
}

std::optional<std::string> mediaRoot(std::string_view configText, const path::fullPathFn& full) {
  auto m = mediaRoot(configText);
  if (!m) return m;
  return path::clean(full(*m));
}

namespace {

// Removes p with everything in it, except the media folder: what lies in it stays, and a
// folder that holds it is emptied around it. Only a plain folder is entered on the way to the
// media folder; a link or a file there stays as it is.
// plain: p is a folder, not a link. The system lists a junction's target through it: entering
// one would empty a folder outside the program folder.
void removeTree(disk& d, const std::string& p, bool plain, const std::optional<std::string>& media) {
  if (!media || !within(*media, p)) {
    if (!media || !within(p, *media)) d.removeAll(p);
    return;
  }
  if (within(p, *media) || !plain) return;  // the media folder itself, or a link or file on its way
  auto entries = d.list(p);
  if (!entries) return;
  for (const entry& e : *entries) removeTree(d, path::join(p, e.name), e.folder && !e.link, media);
}

}  // namespace

void removeProduct(disk& d, const layout& names, library lib, const std::optional<std::string>& media) {
  // Only a media folder at the program folder or below it is in reach. One that holds the program
  // folder holds the product as a whole, which goes; one that is the program folder holds the
  // product's own entries, which go too.
  const bool inReach = media && within(*media, names.dir);
  const bool mediaIsDir = inReach && text::equalFold(*media, names.dir);
  const std::optional<std::string> guard = inReach && !mediaIsDir ? media : std::nullopt;

  // The program folder's entries, the product's kind among them (read before anything goes).
  const auto entries = d.list(names.dir);
  bool productPlain = false;
  if (entries)
    for (const entry& e : *entries)
      if (text::equalFold(path::join(names.dir, e.name), names.product)) productPlain = e.folder && !e.link;

  if (lib == library::drop) {
    removeTree(d, names.product, productPlain, guard);
  } else if (productPlain || !(guard && within(*guard, names.product))) {
    if (auto inProduct = d.list(names.product))
      for (const entry& e : *inProduct)
        if (!isLibrary(e.name)) removeTree(d, path::join(names.product, e.name), e.folder && !e.link, guard);
  }

  if (!entries) return;
  for (const entry& e : *entries) {
    const std::string child = path::join(names.dir, e.name);
    if (text::equalFold(child, names.self) || text::equalFold(child, names.product)) continue;
    if (mediaIsDir) {
      if (text::equalFold(child, names.exe)) d.removeAll(child);
      continue;
    }
    removeTree(d, child, e.folder && !e.link, guard);
  }
}

bool cleanupRemovesDir(const layout& names, library lib, const std::optional<std::string>& media) {
  return lib == library::drop && !(media && within(*media, names.dir));
}

command cleanupCommand(std::string_view systemDir, std::string_view systemRoot, const layout& names,
                       bool removeDir) {
  command c;
  c.program = path::join(systemDir, "cmd.exe");
  c.cwd = std::string(systemDir);
  // /D: no AutoRun commands; /V:OFF and /E:ON whatever the registry says; /S: the outer quotes
  // are the first and the last character, stripped as such.
  c.line = "\"" + c.program + "\" /D /Q /V:OFF /E:ON /S /C \"\"%LV_PING%\" -n 3 127.0.0.1 >nul & del /f /q \"%LV_SELF%\"";
  // Then once more in the \\?\ form, which Windows' own removal needs for what lies deeper than
  // 260 characters without the long-path policy; the first pass does it all where that form is
  // not taken.
  if (removeDir) c.line += " & rmdir /s /q \"%LV_DIR%\" & rmdir /s /q \"%LV_LONG%\"";
  c.line += "\"";
  if (removeDir) c.env.emplace_back("LV_DIR", names.dir);
  if (removeDir) c.env.emplace_back("LV_LONG", path::verbatim(names.dir));
  c.env.emplace_back("LV_PING", path::join(systemDir, "PING.EXE"));
  c.env.emplace_back("LV_SELF", names.self);
  c.env.emplace_back("SystemRoot", std::string(systemRoot));
  return c;
}

}  // namespace uninst
