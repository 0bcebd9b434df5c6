// Any bytes as an existing configuration file, with a media folder taken from the same input:
// the merge never fails (the reader yields nothing the writer refuses), and the text written
// reads back as exactly the merged object: the old members, installed and mediaRoot.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "setup/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // Up to the first NUL: the media folder; after it: the file's bytes.
  auto cut = in.find('\0');
  std::string_view media = cut == in.npos ? std::string_view("C:\\Films") : in.substr(0, cut);
  std::string_view file = cut == in.npos ? in : in.substr(cut + 1);

  auto old = engine::parseCfg(file);
  auto text = engine::configText(old, media);
  if (!text) std::abort();

  json::Object want = old ? *old : json::Object{{"autoSync", true}, {"hostname", "lumavera"}};
  want.insert_or_assign("installed", true);
  // The folder as text reads back with bad UTF-8 bytes as U+FFFD, as any string does.
  auto root = json::decode(json::quote(media));
  if (!root) std::abort();
  want.insert_or_assign("mediaRoot", *root);

  auto back = engine::parseCfg(*text);
  if (!back || *back != want) std::abort();
  // Written again, the same text: an update over an update changes nothing.
  auto again = engine::configText(back, media);
  if (!again || *again != *text) std::abort();
  return 0;
}
