// Any bytes as an archive: open, then read every entry to its end or its error.
#include <cstdint>
#include <vector>

#include "common/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto a = zip::Archive::open({data, size});
  if (!a) return 0;
  a->totalSize();
  std::vector<std::uint8_t> buf(4096);
  for (const auto& e : a->entries()) {
    auto s = a->openEntry(e);
    if (!s) continue;
    // A stream ends with its end mark or an error; a hang here would be a reader fault.
    for (;;) {
      auto c = s->read(buf);
      if (!c || c->end) break;
    }
  }
  return 0;
}
