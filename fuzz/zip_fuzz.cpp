// Any bytes as an archive: every entry read to its end or its error four times, with a decoder of
// its own and through one decoder shared by all entries in turn (as the copy reads them), each
// with two read sizes. Both decoders must give the same bytes and end the same way, whatever the
// entry before left behind, and both read sizes the same end; an entry that ends gives exactly as many bytes as its central
// directory record declares, whose CRC-32 (computed here, by the standard's polynomial) is the
// record's. The payload's size for the install information is the bytes those entries give.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/zip.h"
#include "setup/queries.h"

namespace {

// CRC-32 of ISO 3309 and the zip format: reflected polynomial 0xEDB88320, all ones before and
// after.
std::uint32_t crc32(const std::vector<std::uint8_t>& bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

struct outcome {
  std::vector<std::uint8_t> bytes;
  bool opened = false, ended = false;
  std::string error;
  bool operator==(const outcome&) const = default;
};

outcome readAll(Result<zip::Stream> s, std::size_t bufSize) {
  outcome o;
  if (!s) return o;
  o.opened = true;
  std::vector<std::uint8_t> buf(bufSize);
  for (;;) {
    auto c = s->read(buf);
    if (!c) {
      o.error = c.error().msg;
      break;
    }
    o.bytes.insert(o.bytes.end(), buf.begin(), buf.begin() + c->n);
    // A stream ends with its end mark or an error; a hang here would be a reader fault.
    if (c->end) {
      o.ended = true;
      break;
    }
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto a = zip::Archive::open({data, size});
  if (!a) {
    if (queries::payloadMB({data, size}) != 300) std::abort();
    return 0;
  }
  a->totalSize();
  zip::Inflater shared;
  std::vector<outcome> first;
  for (const auto& e : a->entries()) {
    first.push_back(readAll(a->openEntry(e, shared), 4093));
    if (!(first.back() == readAll(a->openEntry(e), 4093))) std::abort();
    const outcome& o = first.back();
    if (o.ended && (o.bytes.size() != e.size || crc32(o.bytes) != e.crc)) std::abort();
  }
  // Again through the same decoder, the last entry's state left in it, with another read size.
  std::uint64_t payload = 0;
  bool whole = true;
  for (std::size_t k = 0; k < a->entries().size(); ++k) {
    const zip::Entry& e = a->entries()[k];
    const outcome o = readAll(a->openEntry(e, shared), 509);
    if (!(o == readAll(a->openEntry(e), 509))) std::abort();
    // What went before an error depends on where the reads fell; an end does not.
    if (o.ended != first[k].ended || (o.ended && o.bytes != first[k].bytes)) std::abort();
    whole = whole && o.ended;
    if (!e.isDir) payload += o.bytes.size();
  }
  // Where every entry reads whole, the bytes they give are the payload's size.
  if (whole && queries::payloadMB({data, size}) != payload / 1'000'000 + 40) std::abort();
  return 0;
}
