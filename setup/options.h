#pragma once
// The install request's options and the check of its two folders, made before anything is
// created or stopped.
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

// Checks, in this order: both folders absolute; the program folder not the root of a drive or
// a share; the program folder short enough that the shortcuts' targets (the uninstaller's the
// longest) fit shortcutMax; the media folder not the product sub-folder "Lumavera" of the
// program folder nor inside it (whole components, simple lower-case mapping), both compared in
// the system's full form when full is given, so that a name the system rewrites ("Lumavera.")
// is judged as the folder it becomes.
Result<folders> validate(std::string_view installDir, std::string_view mediaDir, const path::fullPathFn& full = {});

}  // namespace engine
