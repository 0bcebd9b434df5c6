#pragma once
// A zip reader over an in-memory byte range: stored and Deflate entries, no ZIP64, no encryption.
// The bytes must outlive the archive and every stream opened from it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"

struct inflate_state;

namespace zip {

struct Entry {
  std::string name;            // as stored: '/' separators, not checked or cleaned
  std::uint64_t size = 0;      // uncompressed, as declared by the central directory
  std::uint64_t csize = 0;     // compressed
  std::uint16_t method = 0;    // 0 stored, 8 Deflate; others fail at open
  std::uint16_t flags = 0;     // general purpose bits (bit 0: encrypted)
  std::uint32_t crc = 0;       // CRC-32 of the uncompressed data
  std::uint64_t offset = 0;    // of the local header
  bool isDir = false;          // name ends with '/', or the maker's attributes say directory
};

struct Chunk {
  std::size_t n = 0;  // bytes placed at the start of the caller's buffer
  bool end = false;   // the entry ended here, size and CRC-32 verified
};

// One entry's decompressed bytes. The call that delivers the last bytes verifies size and CRC-32
// and reports either the end or an error; an error is sticky.
class Stream {
 public:
  Stream(Stream&&) noexcept;
  Stream& operator=(Stream&&) noexcept;
  ~Stream();
  Result<Chunk> read(std::span<std::uint8_t> buf);

 private:
  struct State;
  explicit Stream(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
  friend class Archive;
};

// One Deflate decoder's state (about 90 KB), for streams opened one after the other: each open
// resets it instead of allocating a new one. At most one stream opened with it may be read at a
// time, and it must outlive them.
class Inflater {
 public:
  Inflater();
  Inflater(Inflater&&) noexcept;
  ~Inflater();

 private:
  std::unique_ptr<inflate_state> z_;  // made at the first Deflate entry
  friend class Archive;
};

class Archive {
 public:
  // Parses the end record, whose comment must reach exactly to the end of the bytes, and the
  // central directory; fails on any damage, a split archive or a ZIP64 marker.
  static Result<Archive> open(std::span<const std::uint8_t> bytes);
  const std::vector<Entry>& entries() const { return entries_; }
  std::uint64_t totalSize() const;  // sum of the declared uncompressed sizes, nothing inflated
  // Checks the local header and the data's bounds; fails on other methods and encryption.
  Result<Stream> openEntry(const Entry& e) const;
  // The same over a shared decoder state.
  Result<Stream> openEntry(const Entry& e, Inflater& inf) const;

 private:
  Result<Stream> openWith(const Entry& e, Inflater* inf) const;
  std::span<const std::uint8_t> bytes_;
  std::uint64_t dirOffset_ = 0;  // entry data lies before the central directory
  std::vector<Entry> entries_;
};

}  // namespace zip
