// Any bytes as an archive: every entry read to its end or its error twice, once with a decoder of
// its own and once through one decoder shared by all entries in turn, as the copy reads them.
// Both must give the same bytes and end the same way, whatever the entry before left behind.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/zip.h"

namespace {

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
  if (!a) return 0;
  a->totalSize();
  zip::Inflater shared;
  for (const auto& e : a->entries()) {
    if (!(readAll(a->openEntry(e, shared), 4093) == readAll(a->openEntry(e), 4093))) std::abort();
  }
  // Again through the same decoder, the last entry's state left in it, with other read sizes.
  for (const auto& e : a->entries()) {
    if (!(readAll(a->openEntry(e, shared), 509) == readAll(a->openEntry(e), 509))) std::abort();
  }
  return 0;
}
