#pragma once
// The product's configuration file Lumavera\config.json: reading an existing one and the text
// the installer writes in its place.
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"

namespace engine {

// The file's bytes as one JSON object: exactly one value, white space around it allowed; no
// byte-order mark, no comments, nothing after it. Anything else, null included, gives nothing.
std::optional<json::Object> parseCfg(std::string_view bytes);

// The text to write: the existing object (or, when none was read, autoSync true and hostname
// "lumavera"), with installed true and mediaRoot the cleaned media folder; other members kept.
// Fails only when the object cannot be encoded (a NaN or an infinity).
Result<std::string> configText(std::optional<json::Object> existing, std::string_view mediaRoot);

}  // namespace engine
