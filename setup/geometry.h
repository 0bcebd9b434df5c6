#pragma once
// Where the installer window goes: its logical size scaled to the system DPI, centred in the
// primary display's work area. Physical pixels, since the process is DPI-aware.
#include <cstdint>

namespace geometry {

inline constexpr int logicalWidth = 940, logicalHeight = 610;  // at 96 DPI

struct Box {
  std::int32_t left, top, right, bottom;
};
struct Placement {
  std::int32_t x, y, width, height;
  bool operator==(const Placement&) const = default;
};

// A work area smaller than the window gives negative offsets: the window hangs over its edges.
Placement place(unsigned dpi, Box workArea);

}  // namespace geometry
