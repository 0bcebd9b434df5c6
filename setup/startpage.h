#pragma once
// The installer page as the web view is given it: the logo goes in as a data URL, so the page
// needs no file and no server.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace startpage {

inline constexpr std::string_view logoMark = "{{LOGO}}";

// The first logoMark replaced by the PNG's data URL; later ones, and everything else, as they are.
std::string withLogo(std::string_view page, std::span<const std::uint8_t> png);

}  // namespace startpage
