#pragma once
// fileSystem over the C++ standard library, for tests and benchmarks on any platform (the
// product uses the Win32 one). Windows paths are used as given on Windows; elsewhere every '\'
// becomes '/', so a cleaned "\tmp\x" names /tmp/x.
#include "setup/fsys.h"

namespace engine {

struct stdFs : fileSystem {
  Status mkdirAll(const std::string& dir) override;
  Result<std::unique_ptr<outFile>> create(const std::string& path, unsigned mode = 0666) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status remove(const std::string& path) override;
  bool missing(const std::string& path) override;
  Result<std::string> readFile(const std::string& path) override;
  std::uint64_t dirSize(const std::string& dir) override;
  Result<dirState> makeDir(const std::string& dir) override;
};

}  // namespace engine
