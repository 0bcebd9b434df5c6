#include "setup/geometry.h"

#include <gtest/gtest.h>


namespace {

TEST(Geometry, SizeFollowsTheSystemDpi) {
  const struct {
    unsigned dpi;
    int w, h;
  } cases[] = {{96, 940, 610}, {120, 1175, 762}, {144, 1410, 915}, {168, 1645, 1067}, {192, 1880, 1220}};
  for (const auto& c : cases) {
    const auto p = geometry::place(c.dpi, {0, 0, 4000, 4000});
    EXPECT_EQ(p.width, c.w) << c.dpi;
    EXPECT_EQ(p.height, c.h) << c.dpi;
  }
}

TEST(Geometry, CentredInTheWorkArea) {
  EXPECT_EQ(geometry::place(96, {0, 0, 1920, 1040}), (geometry::Placement{490, 215, 940, 610}));
  // Smaller than the window: it hangs over the edges.
  EXPECT_EQ(geometry::place(144, {0, 0, 1366, 728}), (geometry::Placement{-22, -93, 1410, 915}));
  // A work area that does not start at the origin (a taskbar on the left or top).
  EXPECT_EQ(geometry::place(96, {60, 40, 1920, 1080}), (geometry::Placement{520, 255, 940, 610}));
  // An odd remainder truncates toward zero, also when negative.
  EXPECT_EQ(geometry::place(96, {0, 0, 941, 609}), (geometry::Placement{0, 0, 940, 610}));
  EXPECT_EQ(geometry::place(96, {0, 0, 937, 607}), (geometry::Placement{-1, -1, 940, 610}));
}

}  // namespace
