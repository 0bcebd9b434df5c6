// The embedded ranges, read from the running program's own image, are exactly the build's inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "setup/assets.h"

namespace {
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string str(std::span<const std::uint8_t> s) { return {reinterpret_cast<const char*>(s.data()), s.size()}; }

std::uint32_t le32(std::span<const std::uint8_t> s, std::size_t at) {
  return s[at] | s[at + 1] << 8 | s[at + 2] << 16 | std::uint32_t(s[at + 3]) << 24;
}
}  // namespace

TEST(Assets, UninstallerIsTheBuiltProgram) {
  EXPECT_EQ(str(assets::uninstaller()), slurp(LV_BIN_DIR "/Desinstaller.exe"));
}

TEST(Assets, LogoAndPageAreTheSourceFiles) {
  EXPECT_EQ(str(assets::logo()), slurp(LV_SOURCE_DIR "/setup/page/logo.png"));
  EXPECT_EQ(assets::page(), slurp(LV_SOURCE_DIR "/setup/page/index.html"));
}

TEST(Assets, PayloadIsOneWholeZipArchive) {
  auto zip = assets::payload();
  ASSERT_GT(zip.size(), 22u);
  EXPECT_EQ(le32(zip, 0), 0x04034b50u);  // a local header first
  // The end record closes the range exactly (no comment), and the central directory it
  // points to ends where the record begins.
  std::size_t end = zip.size() - 22;
  EXPECT_EQ(le32(zip, end), 0x06054b50u);
  EXPECT_EQ(le32(zip, end + 16) + std::uint64_t(le32(zip, end + 12)), end);
}
