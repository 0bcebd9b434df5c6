#pragma once
// The answers the page needs before it installs: the install information, the folder browser's
// listings, new folders and free space. The rules live here; the system is reached through
// querySystem, whose Windows implementation is a thin layer over setup/win.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace queries {

inline constexpr std::string_view productName = "Lumavera";
inline constexpr std::string_view homeName = "Mon dossier personnel";
inline constexpr std::string_view videosName = "Vidéos";
inline constexpr std::string_view msgBadName = "Nom de dossier invalide.";
std::string msgUnreadable(std::string_view dir);  // "Dossier illisible : <dir>"
std::string msgNoCreate(std::string_view path);   // "Impossible de créer « <path> »."

inline constexpr unsigned driveRemovable = 2, driveFixed = 3, driveRemote = 4;
inline constexpr std::uint32_t attrHidden = 0x2, attrSystem = 0x4;

// One entry of a folder, as the system lists it.
struct dirItem {
  std::string name;
  bool dir = false;   // a real folder: a link or junction to one is not
  std::uint32_t attrs = 0;
  bool attrsKnown = true;
};

// The uninstall entry's two string values; each nothing when missing or not a string.
struct uninstallValues {
  std::optional<std::string> installLocation, displayVersion;
};

struct querySystem {
  virtual ~querySystem() = default;
  virtual std::optional<std::string> env(std::string_view name) = 0;  // nothing when unset
  // The uninstall entry opened for querying only; nothing when the key cannot be opened.
  virtual std::optional<uninstallValues> uninstallEntry() = 0;
  virtual bool fileOK(const std::string& path) = 0;  // exists, links followed, not a folder
  virtual std::optional<std::string> readFile(const std::string& path) = 0;
  virtual std::uint32_t logicalDrives() = 0;                   // bit 0 is A:
  virtual unsigned driveType(const std::string& root) = 0;
  virtual std::optional<std::string> volumeLabel(const std::string& root) = 0;  // nothing when unreadable
  virtual Result<std::vector<dirItem>> readDir(const std::string& dir) = 0;
  virtual Status mkdirAll(const std::string& dir) = 0;
  virtual bool exists(const std::string& path) = 0;  // its attributes can be queried
  virtual std::optional<std::uint64_t> freeBytes(const std::string& path) = 0;
};

struct installInfo {
  std::string installDir, mediaDir;
  bool upgrade = false;
  std::string oldVersion, version;
  std::uint64_t needMB = 0;
};

// The payload's uncompressed size in MB (1,000,000 bytes) plus a 40 MB margin, from the central
// directory alone; 300 when the bytes are not a readable zip archive.
std::uint64_t payloadMB(std::span<const std::uint8_t> archive);

// Never fails: every missing piece falls back to the defaults.
installInfo info(querySystem& sys, std::span<const std::uint8_t> archive);
std::string infoJson(const installInfo& i);

// "" lists the shortcuts and the drives; any other path its visible sub-folders, sorted.
// Answers the listing's JSON text.
Result<std::string> listDir(querySystem& sys, std::string_view dir);
// Creates the trimmed name under parent; answers the new folder's joined path.
Result<std::string> mkSub(querySystem& sys, std::string_view parent, std::string_view name);
// Free MB of the nearest existing folder's volume; -1 when nothing answers.
std::int64_t freeMB(querySystem& sys, std::string_view dir);

// Listing rules, exposed for their tests.
bool visible(const dirItem& d);
void sortByName(std::vector<dirItem>& items);

}  // namespace queries
