// One measured run of the installer's own extraction code, natively, for the benchmark driver.
//   lvbench extract ZIP DIR   the install's copy step into DIR (temporary files, renames, CRC)
//   lvbench inflate ZIP       the same entries inflated and checked into the same buffer, unwritten
//   lvbench write ZIP DIR [N] the same files written as the install writes them (folder, .lvnew,
//                             N-byte writes, default the copy buffer's size, rename), not inflated
//   lvbench memory ZIP DIR    as extract, printing the peak anonymous memory above idle, in KiB
//   lvbench estimate ZIP N    the space estimate N times, printing nanoseconds per call
// The archive is mapped, not read: its pages are file-backed, as in the executable's image.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/path.h"
#include "common/zip.h"
#include "setup/extract.h"
#include "setup/stdfs.h"

namespace {

std::span<const std::uint8_t> mapFile(const char* path) {
  int fd = open(path, O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(path);
    std::exit(2);
  }
  void* p = mmap(nullptr, st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (p == MAP_FAILED) {
    std::perror("mmap");
    std::exit(2);
  }
  return {static_cast<const std::uint8_t*>(p), static_cast<std::size_t>(st.st_size)};
}

long rssAnonKiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kib = -1;
  while (f && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "RssAnon:", 8) == 0) kib = std::strtol(line + 8, nullptr, 10);
  if (f) std::fclose(f);
  return kib;
}

int extract(std::span<const std::uint8_t> zip, const std::string& dir) {
  engine::stdFs fs;
  engine::steadyClock clk;
  long reports = 0;
  // The installer hands over a cleaned folder; natively "\\tmp\\x" names /tmp/x.
  auto st = engine::extract(zip, path::clean(dir), fs, clk, [&](std::string_view, std::string_view, double) { ++reports; });
  if (!st) {
    std::fprintf(stderr, "%s\n", st.error().msg.c_str());
    return 1;
  }
  return 0;
}

int inflate(std::span<const std::uint8_t> zip) {
  auto a = zip::Archive::open(zip);
  if (!a) return 1;
  std::vector<std::uint8_t> buf(engine::copyBufSize);
  zip::Inflater inf;  // as the extraction does
  for (const auto& e : a->entries()) {
    if (e.isDir) continue;
    auto s = a->openEntry(e, inf);
    if (!s) return 1;
    for (;;) {
      auto c = s->read(buf);
      if (!c) return 1;
      if (c->end) break;
    }
  }
  return 0;
}

// The write side of the copy alone: what extraction costs beyond inflating.
int writeOnly(std::span<const std::uint8_t> zip, const std::string& dir, std::size_t chunk) {
  auto a = zip::Archive::open(zip);
  if (!a) return 1;
  engine::stdFs fs;
  const std::string root = path::clean(dir);
  engine::folderMaker folders(fs, root);
  std::vector<std::uint8_t> buf(chunk, 0x5a);
  for (const auto& e : a->entries()) {
    const std::string target = path::join(root, e.name);
    if (e.isDir) {
      if (!folders.make(target)) return 1;
      continue;
    }
    if (!folders.make(path::parent(target))) return 1;
    auto out = fs.create(target + ".lvnew", 0666);
    if (!out) return 1;
    for (std::uint64_t left = e.size; left > 0;) {
      const std::size_t n = std::size_t(std::min<std::uint64_t>(left, chunk));
      if (!(*out)->write({buf.data(), n})) return 1;
      left -= n;
    }
    if (!(*out)->close() || !fs.rename(target + ".lvnew", target)) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1];
  auto zip = mapFile(argv[2]);
  if (mode == "extract" && argc == 4) return extract(zip, argv[3]);
  if (mode == "inflate") return inflate(zip);
  if (mode == "write" && (argc == 4 || argc == 5))
    return writeOnly(zip, argv[3], argc == 5 ? std::size_t(std::atol(argv[4])) : engine::copyBufSize);
  if (mode == "memory" && argc == 4) {
    long idle = rssAnonKiB(), peak = idle;
    std::atomic<bool> done{false};
    std::thread sampler([&] {
      while (!done) {
        long v = rssAnonKiB();
        if (v > peak) peak = v;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    int rc = extract(zip, argv[3]);
    done = true;
    sampler.join();
    std::printf("%ld\n", peak - idle);
    return rc;
  }
  if (mode == "estimate" && argc == 4) {
    long n = std::atol(argv[3]);
    std::uint64_t sink = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) {
      auto a = zip::Archive::open(zip);
      sink += a ? a->totalSize() / 1000000 + 40 : 300;
    }
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.0f %llu\n", ns / n, static_cast<unsigned long long>(sink / n));
    return 0;
  }
  return 2;
}
