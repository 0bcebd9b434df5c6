// Any text as JSON: decoding never crashes, and what the writers produce reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  json::rawMembers(text);
  json::rawElements(text);
  json::integer(text);
  auto v = json::decode(text);
  if (!v) return 0;
  auto compact = json::decode(json::encode(*v));
  if (!compact || !(*compact == *v)) std::abort();
  auto cfg = json::encodeCfg(*v);
  if (cfg) {
    auto back = json::decode(*cfg);
    if (!back || !(*back == *v)) std::abort();
  }
  return 0;
}
