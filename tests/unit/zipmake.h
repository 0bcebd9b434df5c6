#pragma once
// Builds small zip archives in memory for the tests: stored or Deflate entries, directories, and
// a hook to damage one entry's CRC-32.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zipmake {

struct entry {
  std::string name;
  std::string data;
  bool deflate = true;
  bool dir = false;        // marked with the MS-DOS directory attribute (and its name as given)
  bool badCrc = false;     // the recorded CRC-32 is off by one bit
  std::uint64_t declared = ~std::uint64_t(0);  // the uncompressed size to record; default: the real one
};

inline void put16(std::vector<std::uint8_t>& o, std::uint32_t v) {
  o.push_back(std::uint8_t(v));
  o.push_back(std::uint8_t(v >> 8));
}
inline void put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}

inline std::string deflateRaw(const std::string& in) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(in.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::vector<std::uint8_t> make(const std::vector<entry>& entries) {
  std::vector<std::uint8_t> o, dir;
  for (const entry& e : entries) {
    const std::string body = e.deflate && !e.dir ? deflateRaw(e.data) : e.data;
    std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
    if (e.badCrc) crc ^= 1;
    const std::uint32_t size = e.declared == ~std::uint64_t(0) ? std::uint32_t(e.data.size()) : std::uint32_t(e.declared);
    const std::uint16_t method = e.deflate && !e.dir ? 8 : 0;
    const std::uint32_t offset = std::uint32_t(o.size());
    put32(o, 0x04034b50);
    put16(o, 20), put16(o, 0x0800), put16(o, method), put16(o, 0), put16(o, 0x21);
    put32(o, crc), put32(o, std::uint32_t(body.size())), put32(o, size);
    put16(o, std::uint16_t(e.name.size())), put16(o, 0);
    o.insert(o.end(), e.name.begin(), e.name.end());
    o.insert(o.end(), body.begin(), body.end());

    put32(dir, 0x02014b50);
    put16(dir, 20), put16(dir, 20), put16(dir, 0x0800), put16(dir, method), put16(dir, 0), put16(dir, 0x21);
    put32(dir, crc), put32(dir, std::uint32_t(body.size())), put32(dir, size);
    put16(dir, std::uint16_t(e.name.size())), put16(dir, 0), put16(dir, 0), put16(dir, 0), put16(dir, 0);
    put32(dir, e.dir ? 0x10 : 0x20), put32(dir, offset);
    dir.insert(dir.end(), e.name.begin(), e.name.end());
  }
  const std::uint32_t dirOffset = std::uint32_t(o.size());
  o.insert(o.end(), dir.begin(), dir.end());
  put32(o, 0x06054b50);
  put16(o, 0), put16(o, 0), put16(o, std::uint16_t(entries.size())), put16(o, std::uint16_t(entries.size()));
  put32(o, std::uint32_t(dir.size())), put32(o, dirOffset), put16(o, 0);
  return o;
}

}  // namespace zipmake
