#include "setup/startpage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(StartPage, OnlyTheFirstLogoMarkIsReplaced) {
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0xff};
  EXPECT_EQ(startpage::withLogo("<img src=\"{{LOGO}}\">{{LOGO}}", png),
            "<img src=\"data:image/png;base64,iVBOR/8=\">{{LOGO}}");
  EXPECT_EQ(startpage::withLogo("no mark {{LOGO}", png), "no mark {{LOGO}");
  EXPECT_EQ(startpage::withLogo("{{LOGO}}", {}), "data:image/png;base64,");
}

}  // namespace
