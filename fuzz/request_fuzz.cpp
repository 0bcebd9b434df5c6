// Any text as the install request's options: decoding never fails or crashes, the check of the
// two folders never crashes, and whatever passes it is absolute, cleaned, and keeps the media
// folder out of the product sub-folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/path.h"
#include "common/text.h"
#include "setup/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  engine::installOpts o = engine::decodeOpts(in);
  for (const auto& [a, b] : {std::pair{o.installDir, o.mediaDir}, std::pair{std::string(in), o.mediaDir}}) {
    auto f = engine::validate(a, b);
    if (!f) continue;
    if (!path::isAbs(f->program) || !path::isAbs(f->media)) std::abort();
    if (path::clean(f->program) != f->program || path::clean(f->media) != f->media) std::abort();
    std::string m = text::lower(f->media + "\\");
    std::string p = text::lower(path::join(f->program, "Lumavera") + "\\");
    if (m.compare(0, p.size(), p) == 0) std::abort();
  }
  return 0;
}
