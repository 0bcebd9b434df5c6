#pragma once
// The install engine's file system over the Win32 wrappers. Modes are not asked for: on Windows
// each one the engine uses gives a normal, writable file or folder.
#include "setup/fsys.h"
#include "setup/options.h"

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

// The final name of a path for the media check: missing only when nothing has that name (an
// invalid name included, which no folder can have).
engine::finalName finalName(std::string_view path);

}  // namespace installer
