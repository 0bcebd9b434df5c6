#pragma once
// The install engine's file system over the Win32 wrappers. Modes are not asked for: on Windows
// each one the engine uses gives a normal, writable file or folder.
#include "setup/fsys.h"

namespace installer {

struct winFs final : engine::fileSystem {
  Status mkdirAll(const std::string& dir) override;
  Result<std::unique_ptr<engine::outFile>> create(const std::string& path, unsigned mode) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status remove(const std::string& path) override;
  bool missing(const std::string& path) override;
  Result<std::string> readFile(const std::string& path) override;
  std::uint64_t dirSize(const std::string& dir) override;
  Result<engine::dirState> makeDir(const std::string& dir) override;
};

}  // namespace installer
