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

// The web view's zoom that keeps the page at the window's logical size on a monitor of
// monitorDpi, for a window sized at sizedDpi: the web view scales by its monitor on its own,
// and the window keeps its size. An unknown monitor DPI (0) leaves the zoom at 1.
double zoom(unsigned sizedDpi, unsigned monitorDpi);

}  // namespace geometry
