#pragma once
// Copies every entry of the payload archive into the program folder, each through a ".lvnew"
// temporary file beside its target and a rename, reporting progress from 4 to 84 percent.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/error.h"
#include "setup/fsys.h"

namespace engine {

using reporter = std::function<void(std::string_view label, std::string_view key, double percent)>;

inline constexpr std::size_t copyBufSize = 1 << 20;
inline constexpr std::chrono::milliseconds reportGap{80};
inline constexpr int renameAttempts = 20;
inline constexpr std::chrono::milliseconds renamePause{250};
// Where a target waits while its replacement moves in, when the plain rename was refused.
inline constexpr std::string_view asideSuffix = ".lvold";

inline constexpr std::string_view msgDamaged = "Fichier d'installation endommagé : télécharge-le à nouveau.";

// The throttled copy progress: at most one report per reportGap, looked at after each write.
class copyMeter {
 public:
  copyMeter(std::uint64_t total, clock& c);
  // Counts n more bytes written; gives true (and the percent in *pct) when a report is due.
  bool add(std::uint64_t n, double* pct);
  std::uint64_t copied() const { return copied_; }

 private:
  std::uint64_t total_, copied_ = 0;
  clock& clock_;
  std::chrono::nanoseconds last_;
};

// 4 + 80 x copied / total, in double precision.
double copyPercent(std::uint64_t copied, std::uint64_t total);

// The folders of one run, each made or found once: entries that move between folders, as those
// of a deep dependency tree do, cost no look-up, and a folder is created first and looked at
// only when its name is already taken.
class folderMaker {
 public:
  // programDir: already made, by an earlier run or this one.
  folderMaker(fileSystem& fs, const std::string& programDir) : fs_(fs) { known_.emplace(programDir, false); }
  // The folder with its missing parents; true when this run made it.
  Result<bool> make(const std::string& dir);

 private:
  fileSystem& fs_;
  std::unordered_map<std::string, bool> known_;
};

// Whether a set-aside copy from an earlier run may stand beside a target.
enum class leftovers { none, maybe };

// Moves the finished temporary file tmp onto target, at most renameAttempts times renamePause
// apart. The target keeps its old content whenever it is not replaced; tmp is deleted when all
// attempts fail. Should the old file be held under the set-aside name so that it cannot go back,
// the failure says so and where it is, instead of the file being in use. A set-aside copy that an
// ended run left in place of a missing target is put back first.
Status replace(fileSystem& fs, clock& clk, const std::string& tmp, const std::string& target, leftovers left);

// From the opening of the archive to the last entry's rename. programDir: the cleaned program
// folder, already created. The first failure ends the copy with its one message.
Status extract(std::span<const std::uint8_t> archive, const std::string& programDir, fileSystem& fs,
               clock& clk, const reporter& report);

}  // namespace engine
