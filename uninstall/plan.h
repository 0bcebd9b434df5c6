#pragma once
// The uninstaller's rules, apart from Windows: its names and texts, the two PowerShell scripts,
// which autostart value is ours, what goes from the program folder (never the media folder) and
// the clean-up command that runs on after it has ended.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/path.h"

namespace uninst {

// Every message box has this title.
inline constexpr std::string_view title = "Lumavera";
inline constexpr std::string_view notInstalledText = "Lumavera n'est pas installé dans ce dossier.";
inline constexpr std::string_view confirmText =
    "Désinstaller Lumavera de cet ordinateur ?\n\nTes films et séries ne seront jamais supprimés.";
inline constexpr std::string_view libraryText =
    "Garder la bibliothèque de Lumavera (pochettes, descriptions, réglages et comptes des clefs "
    "réseau) pour une réinstallation plus tard ?\n\nOui : elle reste dans le dossier "
    "d'installation.\nNon : elle est supprimée.";

enum class library { drop, keep };

// "Lumavera a été désinstallé. …", with the library sentence and the product folder when kept.
std::string doneText(library lib, std::string_view productDir);

// The names derived from the uninstaller's own path.
struct layout {
  std::string self;     // the uninstaller's own file
  std::string dir;      // the program folder, its parent
  std::string exe;      // Lumavera.exe in it: proof that the product is installed there
  std::string product;  // the product folder Lumavera in it
  std::string config;   // Lumavera\config.json
};
layout layoutOf(std::string_view self);

// A program folder that is a volume's root is never treated as an installation: emptying it
// would take everything on the drive.
bool isRoot(std::string_view dir);

// Stops every process started from the folder or below it, except PowerShell itself and the
// uninstaller (any path holding "Désinstaller").
std::string stopScript(std::string_view dir);
// Removes the desktop shortcut and the Start-menu folder Lumavera.
std::string_view shortcutScript();

// True when the autostart value names a program inside the folder: surrounding double quotes
// stripped, both in lower case, the value beginning with the folder and a separator. A sibling
// such as C:\Prog\LumaveraOld is another installation.
bool autostartOurs(std::string_view value, std::string_view dir);

// The library's names in the product folder, in any letter case: data and config.json.
bool isLibrary(std::string_view name);

// The media folder named by the configuration file's text, cleaned; nothing when the text is
// not a JSON object whose mediaRoot is an absolute path (\??\ included, as the installer
// refuses it).
std::optional<std::string> mediaRoot(std::string_view configText);

// What the removal needs of the file system.
struct entry {
  std::string name;
  bool folder = false;
  bool link = false;  // a reparse point: removed as itself, never entered
};
// What an object is, whatever name reaches it: its volume and its number on that volume.
struct identity {
  std::uint64_t volume = 0, file = 0;
  bool operator==(const identity&) const = default;
};
// What a name leads to: an object, nothing of that name, or something that cannot be told (a
// folder that cannot be opened: access denied, a drive not ready).
struct probe {
  enum class result { found, missing, unknown } kind = result::unknown;
  identity id;
};
struct disk {
  virtual ~disk() = default;
  // The folder's entries without "." and ".."; nothing when it cannot be listed.
  virtual std::optional<std::vector<entry>> list(const std::string& dir) = 0;
  // Removes a file, or a folder with everything in it; links are removed, never followed. What
  // cannot be removed stays, silently.
  virtual void removeAll(const std::string& path) = 0;
  // What the name resolves to, links followed.
  virtual probe identify(const std::string& path) = 0;
};

// Where the media folder lies against the program folder, judged by what the names resolve to,
// never by how they are written: a short alias, another letter case, a substituted drive or a
// link are all one folder.
struct mediaPlace {
  // none: no media folder; at: the program folder itself; inside: below it; unknown: a name on
  // the way could not be resolved, so it may be the program folder or lie in it.
  enum class where { none, outside, at, inside, unknown } is = where::none;
  std::optional<identity> self;   // the media folder, when it exists
  std::vector<identity> holders;  // the folders between it and the program folder that exist
};
// Walks up from the media folder through its parents, comparing each with the program folder.
mediaPlace locate(disk& d, const std::string& dir, const std::optional<std::string>& media);

// Empties the product folder (all of it, or all but the library) and the program folder (all
// but the uninstaller and the product folder). A media folder inside the program folder
// survives with everything in it: folders that hold it are emptied around it instead of
// removed, and an entry that cannot be resolved stays. When the media folder is the program
// folder itself, or its place is unknown, only the product's own entries go (Lumavera.exe and
// the product folder as the library answer says).
void removeProduct(disk& d, const layout& names, library lib, const mediaPlace& media);

// The clean-up command, started detached as the uninstaller ends: about two seconds of echo
// requests, then the uninstaller's file deleted, then (when removeDir) the program folder
// removed, plainly and then in its \\?\ form for what lay deeper than 260 characters. The paths never appear in the command text: they travel in environment variables of
// the child, referenced between double quotes with delayed expansion off. The interpreter
// expands %NAME% once and does not read the inserted text again, so nothing in a path (%, !, ^,
// &, parentheses, apostrophes) is expanded or interpreted. The child gets no variable but these
// and SystemRoot (which the echo requests need), so that even an interpreter that does read
// inserted text again (Wine's does) finds no other name to expand.
struct command {
  std::string program;                                   // the command interpreter's full path
  std::string line;                                      // its whole command line
  std::vector<std::pair<std::string, std::string>> env;  // the child's environment, sorted
  std::string cwd;                                       // the system folder: never the program folder
};
command cleanupCommand(std::string_view systemDir, std::string_view systemRoot, const layout& names,
                       bool removeDir);
// removeDir for cleanupCommand: only when the library goes and the media folder, if any, is
// known to lie outside the program folder.
bool cleanupRemovesDir(library lib, const mediaPlace& media);

}  // namespace uninst
