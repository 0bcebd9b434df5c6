#pragma once
// The install request's options and the check of its two folders, made before anything is
// created or stopped.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/path.h"

namespace engine {

struct installOpts {
  std::string installDir, mediaDir;  // as the page sent them; not used after validation
  bool desktop = false, autostart = false, firewall = false, launch = false;
};

// rawJson: the request's first parameter as JSON text, "" when it has none. A missing key or one
// of the wrong JSON type leaves its field empty or false; a text that is not an object gives the
// empty record. Never fails.
installOpts decodeOpts(std::string_view rawJson);

struct folders {
  std::string program, media;  // cleaned lexically, '\' separators
};

inline constexpr std::string_view msgNotAbsolute = "Choisis des dossiers complets (ex. C:\\…).";
inline constexpr std::string_view msgDriveRoot = "Choisis un dossier, pas la racine d'un disque.";
inline constexpr std::string_view msgMediaInside =
    "Le dossier des films ne peut pas être à l'intérieur du dossier du programme.";
inline constexpr std::string_view msgTooLong =
    "Choisis un dossier au chemin plus court : celui-ci est trop long pour Windows.";

// The longest path a shortcut's target can have, in UTF-16 units (MAX_PATH less its terminator).
inline constexpr std::size_t shortcutMax = 259;

// What the system resolves an existing name to, short names and links followed
// (GetFinalPathNameByHandleW on Windows): C:\..., \\server\share\... or a volume's \\?\Volume{…}
// name. missing: nothing has that name; failed: it cannot be told (access denied, a drive not
// ready, a name that cannot be resolved).
struct finalName {
  enum class result { found, missing, failed } kind = result::failed;
  std::string name;
};
using finalNameFn = std::function<finalName(std::string_view)>;

// The name p resolves to: the final name of its longest part that exists, the rest appended as
// given (a name that does not exist yet is no other name for anything). Nothing when a part
// fails for another reason than "not found".
std::optional<std::string> resolved(std::string_view p, const finalNameFn& final);

// Checks, in this order: both folders absolute; the program folder not the root of a drive or
// a share; the program folder short enough that the shortcuts' targets (the uninstaller's the
// longest) fit shortcutMax; the media folder not the product sub-folder "Lumavera" of the
// program folder nor inside it (whole components, simple lower-case mapping). Both are compared
// in the system's full form when full is given, so that a name the system rewrites
// ("Lumavera.") is judged as the folder it becomes, and as they resolve when final is given, so
// that one folder is one name (a short alias, a substituted drive, a link); a folder that cannot
// be resolved counts as inside. The folders answered stay as the user wrote them, cleaned.
Result<folders> validate(std::string_view installDir, std::string_view mediaDir, const path::fullPathFn& full = {},
                         const finalNameFn& final = {});

}  // namespace engine
