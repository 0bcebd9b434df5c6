#include "setup/assets.h"

// Defined by the generated embed.c: each range ends at its End symbol (a zero byte follows,
// which is not part of the data).
extern "C" const std::uint8_t lvPayloadBegin[], lvPayloadEnd[];
extern "C" const std::uint8_t lvUninstallerBegin[], lvUninstallerEnd[];
extern "C" const std::uint8_t lvLogoBegin[], lvLogoEnd[];
extern "C" const std::uint8_t lvPageBegin[], lvPageEnd[];

namespace assets {
namespace {
std::span<const std::uint8_t> range(const std::uint8_t* begin, const std::uint8_t* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}
}  // namespace

std::span<const std::uint8_t> payload() { return range(lvPayloadBegin, lvPayloadEnd); }
std::span<const std::uint8_t> uninstaller() { return range(lvUninstallerBegin, lvUninstallerEnd); }
std::span<const std::uint8_t> logo() { return range(lvLogoBegin, lvLogoEnd); }
std::string_view page() {
  return {reinterpret_cast<const char*>(lvPageBegin), static_cast<std::size_t>(lvPageEnd - lvPageBegin)};
}
}  // namespace assets
