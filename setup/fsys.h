#pragma once
// What the install needs of the file system and of time, as interfaces, so that the engine runs
// over the Windows implementation in the product and over a native one (stdfs.h) or fakes in
// tests and benchmarks. Paths are Windows paths ('\' separators) as the engine builds them.
//
// Errors carry the system's error text alone: the operation, the path and the system's reason
// (for instance "open C:\Prog\a.dll.lvnew: Access is denied."), shown to the user as it stands.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/error.h"

namespace engine {

struct outFile {
  virtual ~outFile() = default;  // closes the file when close() was not called
  // Writes all the bytes or fails.
  virtual Status write(std::span<const std::uint8_t> bytes) = 0;
  virtual Status close() = 0;
};

// What makeDir found.
enum class dirState { made, existed, noParent };

struct fileSystem {
  virtual ~fileSystem() = default;
  // Creates the folder and every missing parent (0755: a normal folder); an existing folder is
  // success.
  virtual Status mkdirAll(const std::string& dir) = 0;
  // Opens read-write, created if missing, truncated if present. mode 0666 or 0644: a normal,
  // writable file; 0755 for an executable (on Windows every mode here gives a normal file).
  virtual Result<std::unique_ptr<outFile>> create(const std::string& path, unsigned mode = 0666) = 0;
  // Replaces a file of the target's name.
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  // Deletes a file (not a folder).
  virtual Status remove(const std::string& path) = 0;
  // True only when the system says that nothing of that name exists (links not followed); any
  // other failure to look counts as something there.
  virtual bool missing(const std::string& path) = 0;
  // The whole content of a file.
  virtual Result<std::string> readFile(const std::string& path) = 0;
  // The sum of the sizes of everything under dir that is not a folder, links not followed; what
  // cannot be read adds nothing.
  virtual std::uint64_t dirSize(const std::string& dir) = 0;
  // Creates one folder, looking at what stands there only when the name is taken: made now, a
  // folder already there, or no parent to make it in. A file of that name fails ("mkdir").
  virtual Result<dirState> makeDir(const std::string& dir) = 0;
};

// Monotonic time, and sleeping, injectable so that tests need not wait.
struct clock {
  virtual ~clock() = default;
  virtual std::chrono::nanoseconds now() = 0;
  virtual void sleep(std::chrono::milliseconds d) = 0;
};

struct steadyClock final : clock {
  std::chrono::nanoseconds now() override;
  void sleep(std::chrono::milliseconds d) override;
};

}  // namespace engine
