#pragma once
// The build's judgement of a payload archive, made with the installer's own reader and its own
// way of turning names into targets, so that the build and the installer never disagree.
// Refused: every entry that the installer could not install faithfully (lost, misplaced,
// unreadable, overwriting the user's library, or breaking the product layout). Warned: entries
// it installs but many other tools would trip on.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/zip.h"

namespace engine {

struct payloadNote {
  std::string name;  // the entry's name as stored, or a product path that is missing
  std::string why;   // plain words, for the product's maker
};

struct payloadVerdict {
  std::vector<payloadNote> refused, warned;
};

// The program folder that the long-path warning assumes: the default one of a user whose name
// has 20 characters.
inline constexpr std::string_view longUser = "C:\\Users\\uuuuuuuuuuuuuuuuuuuu\\AppData\\Local\\Programs\\Lumavera";
// The longest full path that a MAX_PATH buffer holds, its terminator aside.
inline constexpr std::size_t shortMax = 259;

// The names, kinds, methods and flags of the entries, in central-directory order.
payloadVerdict checkEntries(const std::vector<zip::Entry>& entries);
// The whole archive: opened and every file entry read through, as the installer reads them.
payloadVerdict checkPayload(std::span<const std::uint8_t> archive);

// A name as it can be printed: control characters, DEL and bytes outside valid UTF-8 as \xHH.
std::string printable(std::string_view name);

}  // namespace engine
