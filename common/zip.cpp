#include "common/zip.h"

#include <crc.h>
#include <igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace zip {

namespace {

constexpr std::uint32_t endSig = 0x06054b50;
constexpr std::uint32_t dirSig = 0x02014b50;
constexpr std::uint32_t localSig = 0x04034b50;
constexpr std::size_t endLen = 22, dirLen = 46, localLen = 30;

const char damaged[] = "Archive zip endommagée.";

// Little-endian fields read through bounds checks: a short read marks the cursor bad, and the
// caller tests ok() once per record instead of once per field.
class Cursor {
 public:
  Cursor(std::span<const std::uint8_t> b, std::size_t at) : b_(b), at_(at), ok_(at <= b.size()) {}
  std::uint16_t u16() { return std::uint16_t(take(2)); }
  std::uint32_t u32() { return std::uint32_t(take(4)); }
  std::span<const std::uint8_t> bytes(std::size_t n) {
    if (!ok_ || b_.size() - at_ < n) {
      ok_ = false;
      return {};
    }
    auto s = b_.subspan(at_, n);
    at_ += n;
    return s;
  }
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }

 private:
  std::uint64_t take(std::size_t n) {
    const auto s = bytes(n);
    std::uint64_t v = 0;
    for (std::size_t i = s.size(); i > 0; --i) v = (v << 8) | s[i - 1];
    return v;
  }
  std::span<const std::uint8_t> b_;
  std::size_t at_;
  bool ok_;
};

// Which hosts keep a Unix mode in the upper half of the external attributes, which an MS-DOS one.
bool dirByHost(std::uint16_t madeBy, std::uint32_t external) {
  switch (madeBy >> 8) {
    case 3:   // Unix
    case 19:  // macOS
      return ((external >> 16) & 0170000) == 0040000;
    case 0:   // MS-DOS and OS/2 FAT
    case 10:  // Windows NTFS
    case 14:  // VFAT
      return (external & 0x10) != 0;
    default:
      return false;
  }
}

}  // namespace

Result<Archive> Archive::open(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < endLen) return fail(damaged);
  // The end record is the last signature whose comment reaches exactly to the end of the bytes;
  // the comment is at most 65,535 bytes long.
  const std::size_t lowest = bytes.size() > endLen + 0xFFFF ? bytes.size() - endLen - 0xFFFF : 0;
  std::size_t end = bytes.size() - endLen + 1;
  bool found = false;
  while (end-- > lowest) {
    Cursor c(bytes, end);
    if (c.u32() != endSig) continue;
    c.bytes(16);
    if (end + endLen + c.u16() == bytes.size()) {
      found = true;
      break;
    }
  }
  if (!found) return fail(damaged);

  Cursor c(bytes, end + 4);
  const std::uint16_t disk = c.u16(), dirDisk = c.u16();
  const std::uint16_t countHere = c.u16(), count = c.u16();
  const std::uint32_t dirSize = c.u32(), dirOffset = c.u32();
  if (disk != 0 || dirDisk != 0 || countHere != count) return fail(damaged);  // split archive
  if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF)
    return fail(damaged);  // ZIP64
  if (std::uint64_t(dirOffset) + dirSize > end) return fail(damaged);
  // Load-bearing: the count comes from the archive, so it is checked against the bytes that
  // would hold that many records before anything is sized from it.
  if (std::uint64_t(count) * dirLen > dirSize) return fail(damaged);

  Archive a;
  a.bytes_ = bytes;
  a.dirOffset_ = dirOffset;
  a.entries_.reserve(count);
  const auto dir = bytes.subspan(dirOffset, dirSize);
  Cursor d(dir, 0);
  for (std::uint16_t i = 0; i < count; ++i) {
    if (d.u32() != dirSig) return fail(damaged);
    Entry e;
    const std::uint16_t madeBy = d.u16();
    d.u16();  // version needed
    e.flags = d.u16();
    e.method = d.u16();
    d.u32();  // time and date
    e.crc = d.u32();
    const std::uint32_t csize = d.u32(), size = d.u32();
    const std::uint16_t nameLen = d.u16(), extraLen = d.u16(), commentLen = d.u16();
    d.u16();  // disk
    d.u16();  // internal attributes
    const std::uint32_t external = d.u32();
    const std::uint32_t offset = d.u32();
    const auto name = d.bytes(nameLen);
    d.bytes(std::size_t(extraLen) + commentLen);
    if (!d.ok()) return fail(damaged);
    if (csize == 0xFFFFFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) return fail(damaged);
    e.csize = csize;
    e.size = size;
    e.offset = offset;
    e.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
    e.isDir = (!e.name.empty() && e.name.back() == '/') || dirByHost(madeBy, external);
    a.entries_.push_back(std::move(e));
  }
  return a;
}

std::uint64_t Archive::totalSize() const {
  std::uint64_t sum = 0;
  for (const Entry& e : entries_) sum += e.size;
  return sum;
}

struct Stream::State {
  const std::uint8_t* in;     // the entry's remaining stored bytes
  std::uint64_t left;         // stored: bytes not yet copied
  std::uint64_t produced = 0;
  std::uint64_t size;
  std::uint32_t want;
  std::uint32_t crc = 0;
  bool done = false;
  const char* error = nullptr;  // sticky
  inflate_state* z = nullptr;  // Deflate only: about 90 KB, so not for stored entries
  std::unique_ptr<inflate_state> own;  // z when no Inflater was given
};

Inflater::Inflater() = default;
Inflater::Inflater(Inflater&&) noexcept = default;
Inflater::~Inflater() = default;

Result<Stream> Archive::openEntry(const Entry& e) const { return openWith(e, nullptr); }
Result<Stream> Archive::openEntry(const Entry& e, Inflater& inf) const { return openWith(e, &inf); }

Result<Stream> Archive::openWith(const Entry& e, Inflater* inf) const {
  if (e.flags & 0x41) return fail("Entrée chiffrée non prise en charge : " + e.name);
  if (e.method != 0 && e.method != 8) return fail("Méthode de compression non prise en charge : " + e.name);
  Cursor c(bytes_, e.offset);
  if (e.offset >= dirOffset_ || c.u32() != localSig) return fail(damaged);
  c.bytes(localLen - 8);  // versions, flags, method, times, CRC and sizes: the central ones count
  const std::uint16_t nameLen = c.u16(), extraLen = c.u16();
  c.bytes(std::size_t(nameLen) + extraLen);
  if (!c.ok()) return fail(damaged);
  const std::uint64_t data = c.at();
  if (data > dirOffset_ || e.csize > dirOffset_ - data) return fail(damaged);
  if (e.method == 0 && e.csize != e.size) return fail(damaged);

  auto s = std::make_unique<Stream::State>();
  s->in = bytes_.data() + data;
  s->left = e.csize;
  s->size = e.size;
  s->want = e.crc;
  if (e.method == 8) {
    std::unique_ptr<inflate_state>& slot = inf ? inf->z_ : s->own;
    if (!slot) slot.reset(new (std::nothrow) inflate_state);
    if (!slot) return fail("Mémoire insuffisante.");
    s->z = slot.get();
    isal_inflate_init(s->z);  // raw Deflate: no header, no trailer, no checksum of its own
    // The library never writes through next_in; the compressed size is a 32-bit field.
    s->z->next_in = const_cast<std::uint8_t*>(s->in);
    s->z->avail_in = std::uint32_t(e.csize);
  }
  return Stream(std::move(s));
}

Stream::Stream(std::unique_ptr<State> s) : s_(std::move(s)) {}
Stream::Stream(Stream&&) noexcept = default;
Stream& Stream::operator=(Stream&&) noexcept = default;
Stream::~Stream() = default;

Result<Chunk> Stream::read(std::span<std::uint8_t> buf) {
  State& s = *s_;
  if (s.error) return fail(s.error);
  if (s.done) return Chunk{0, true};
  std::size_t n = 0;
  bool streamEnd = false;
  if (!s.z) {
    n = std::size_t(std::min<std::uint64_t>(buf.size(), s.left));
    if (n) std::memcpy(buf.data(), s.in, n);
    s.in += n;
    s.left -= n;
    streamEnd = s.left == 0;
  } else if (!buf.empty()) {
    // Never more than one byte past the declared size, so a bomb is caught after one extra
    // byte instead of being inflated to its end.
    const std::uint64_t room = s.size - s.produced + 1;
    inflate_state& z = *s.z;
    z.next_out = buf.data();
    z.avail_out = std::uint32_t(std::min<std::uint64_t>({buf.size(), room, UINT32_MAX}));
    const std::uint32_t asked = z.avail_out;
    const int rc = isal_inflate(&z);
    n = asked - z.avail_out;
    // The library returns with room left only when it has used up its input: with the whole
    // entry as input, room left before the final block's end means the stream was cut short.
    if (rc != ISAL_DECOMP_OK || (z.block_state != ISAL_BLOCK_FINISH && z.avail_out != 0)) {
      s.error = "Données compressées endommagées.";
      return fail(s.error);
    }
    streamEnd = z.block_state == ISAL_BLOCK_FINISH;
  }
  if (n) s.crc = crc32_gzip_refl(s.crc, buf.data(), n);
  s.produced += n;
  if (s.produced > s.size || (streamEnd && s.produced != s.size)) {
    s.error = "Taille de l'entrée incorrecte.";
    return fail(s.error);
  }
  if (streamEnd) {
    if (s.crc != s.want) {
      s.error = "Somme de contrôle CRC-32 incorrecte.";
      return fail(s.error);
    }
    s.done = true;
  }
  return Chunk{n, streamEnd};
}

}  // namespace zip
