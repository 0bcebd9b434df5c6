#include "setup/geometry.h"

namespace geometry {

Placement place(unsigned dpi, Box a) {
  const double scale = dpi / 96.0;
  Placement p;
  p.width = static_cast<std::int32_t>(logicalWidth * scale);
  p.height = static_cast<std::int32_t>(logicalHeight * scale);
  p.x = a.left + (a.right - a.left - p.width) / 2;
  p.y = a.top + (a.bottom - a.top - p.height) / 2;
  return p;
}

double zoom(unsigned sizedDpi, unsigned monitorDpi) {
  return sizedDpi && monitorDpi ? double(sizedDpi) / monitorDpi : 1.0;
}

}  // namespace geometry
