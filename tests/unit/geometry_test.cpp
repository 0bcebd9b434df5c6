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

TEST(Geometry, ZoomMakesUpForTheMonitorsScale) {
  const struct {
    unsigned sized, monitor;
    double want;
  } cases[] = {
      {96, 96, 1.0},       // the window's own monitor
      {96, 144, 96 / 144.0},   // dragged to a 150 % monitor: the page must not shrink to 627 × 407
      {144, 96, 1.5},      // signed in at 150 %, the window on a 100 % monitor
      {120, 168, 120 / 168.0},
      {192, 96, 2.0},
      {96, 0, 1.0},        // no monitor DPI to be had
      {0, 144, 1.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(geometry::zoom(c.sized, c.monitor), c.want) << c.sized << " " << c.monitor;
  // What the page is then laid out in, at text size 100 %: the window's logical size.
  for (unsigned monitor : {96u, 120u, 144u, 192u}) {
    const auto p = geometry::place(120, {0, 0, 4000, 4000});
    EXPECT_NEAR(p.width / (monitor / 96.0 * geometry::zoom(120, monitor)), 940, 1) << monitor;
  }
}

}  // namespace
