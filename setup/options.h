#pragma once
// The install request's options and the check of its two folders, made before anything is
// created or stopped.
#include <string>
#include <string_view>

#include "common/error.h"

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

// Checks, in this order: both folders absolute; the program folder not the root of a drive or
// a share; the media folder not the product sub-folder "Lumavera" of the program folder nor
// inside it (whole components, simple lower-case mapping).
Result<folders> validate(std::string_view installDir, std::string_view mediaDir);

}  // namespace engine
