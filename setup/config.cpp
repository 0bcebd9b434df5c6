#include "setup/config.h"

namespace engine {

std::optional<json::Object> parseCfg(std::string_view bytes) {
  auto v = json::decode(bytes);
  if (!v) return std::nullopt;
  if (json::Object* o = v->as<json::Object>()) return std::move(*o);
  return std::nullopt;
}

Result<std::string> configText(std::optional<json::Object> existing, std::string_view mediaRoot) {
  json::Object o;
  if (existing)
    o = std::move(*existing);
  else
    o = json::Object{{"autoSync", true}, {"hostname", "lumavera"}};
  o.insert_or_assign("installed", true);
  o.insert_or_assign("mediaRoot", std::string(mediaRoot));
  return json::encodeCfg(json::Value(std::move(o)));
}

}  // namespace engine
