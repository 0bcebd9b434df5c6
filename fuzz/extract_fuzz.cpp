// Any bytes as the payload: the copy runs over a file system that only checks where it is sent.
// Whatever the archive holds, nothing may be made, written, renamed or deleted outside the
// program folder.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "setup/extract.h"

namespace {

const std::string prog = "C:\\Prog\\Lumavera";

void inside(const std::string& p, bool folderItself = false) {
  if (folderItself && p == prog) return;
  if (p.size() <= prog.size() + 1 || p.compare(0, prog.size() + 1, prog + "\\") != 0) std::abort();
}

struct sink : engine::outFile {
  Status write(std::span<const std::uint8_t>) override { return {}; }
  Status close() override { return {}; }
};

struct checkFs : engine::fileSystem {
  int renames = 0, looks = 0;
  Status mkdirAll(const std::string& d) override { return inside(d, true), Status{}; }
  Result<std::unique_ptr<engine::outFile>> create(const std::string& p, unsigned) override {
    inside(p);
    return std::unique_ptr<engine::outFile>(std::make_unique<sink>());
  }
  Status rename(const std::string& f, const std::string& t) override {
    inside(f), inside(t);
    // Every other rename refused, so the retry path runs too.
    if (++renames % 2) return fail("rename: in use");
    return {};
  }
  Status remove(const std::string& p) override { return inside(p), Status{}; }
  // Missing and there in turn, so that a set-aside copy is put back too.
  bool missing(const std::string& p) override { return inside(p), ++looks % 2 == 1; }
  Result<std::string> readFile(const std::string& p) override { return inside(p), fail("no"); }
  std::uint64_t dirSize(const std::string& d) override { return inside(d, true), 0; }
  Result<engine::dirState> makeDir(const std::string& d) override { return inside(d, true), engine::dirState::made; }
};

struct stillClock : engine::clock {
  std::chrono::nanoseconds t{};
  std::chrono::nanoseconds now() override { return t += std::chrono::milliseconds(50); }
  void sleep(std::chrono::milliseconds d) override { t += d; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkFs fs;
  stillClock clk;
  double last = 0;
  (void)engine::extract({data, size}, prog, fs, clk, [&](std::string_view, std::string_view, double pct) {
    // The bar climbs within its range and never goes back.
    if (pct < 4 || pct > 84 || pct < last) std::abort();
    last = pct;
  });
  return 0;
}
