#pragma once
// The data carried inside the installer, each one contiguous read-only byte range in the
// executable's own image: never copied, never extracted to a file.
#include <cstdint>
#include <span>
#include <string_view>

namespace assets {
std::span<const std::uint8_t> payload();      // the product's zip archive
std::span<const std::uint8_t> uninstaller();  // the companion uninstaller's executable
std::span<const std::uint8_t> logo();         // PNG, 584 x 113
std::string_view page();                      // the installer page, UTF-8, one "{{LOGO}}"
}  // namespace assets
