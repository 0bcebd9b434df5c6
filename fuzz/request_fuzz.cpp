// Any text as a request from the page: decoding never crashes; a decoded request's parameters
// read as text or as empty text; its first parameter decodes as the install options without
// failing; and whatever passes the folder check is absolute, cleaned and keeps the media folder
// out of the product sub-folder, in the system's full form too. The same text is also tried as the options object itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/path.h"
#include "common/text.h"
#include "setup/bridge.h"
#include "setup/options.h"
#include "tests/unit/fullpath.h"

namespace {

bool under(const std::string& media, const std::string& product) {
  std::string m = text::lower(media + "\\");
  std::string p = text::lower(product + "\\");
  return m.compare(0, p.size(), p) == 0;
}

void checkFolders(std::string_view program, std::string_view media) {
  auto f = engine::validate(program, media);
  if (f) {
    if (!path::isAbs(f->program) || !path::isAbs(f->media)) std::abort();
    if (path::clean(f->program) != f->program || path::clean(f->media) != f->media) std::abort();
    if (under(f->media, path::join(f->program, "Lumavera"))) std::abort();
  }
  // With the system's full form, as the installer asks: what the folders become is judged.
  auto g = engine::validate(program, media, lvtest::windowsFull);
  if (!g) return;
  if (g->program != path::clean(program) || g->media != path::clean(media)) std::abort();
  const auto full = [](const std::string& p) { return path::clean(lvtest::windowsFull(p)); };
  if (under(full(g->media), full(path::join(g->program, "Lumavera")))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (auto r = bridge::decode(in)) {
    for (std::size_t i = 0; i <= r->params.size(); ++i) r->param(i);
    if (!r->param(r->params.size()).empty()) std::abort();
    // The method, sent back in a reply's text, is a valid JSON string of the same text.
    auto back = json::decode(bridge::jsStr(r->method));
    if (!back || !back->as<std::string>() || *back->as<std::string>() != text::valid(r->method)) std::abort();
    engine::installOpts o = engine::decodeOpts(r->params.empty() ? std::string_view() : r->params[0]);
    checkFolders(o.installDir, o.mediaDir);
  }
  engine::installOpts o = engine::decodeOpts(in);
  checkFolders(o.installDir, o.mediaDir);
  checkFolders(in, o.mediaDir);
  return 0;
}
