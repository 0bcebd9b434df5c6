#pragma once
// The page bridge: the start-up script, request decoding and the script texts the native side
// evaluates in the page. Portable: no window, no web view.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace bridge {

extern const std::string_view script;  // added to every document before its own scripts

struct rpc {
  std::int64_t id = 0;
  std::string method;
  std::vector<std::string> params;  // each parameter's raw JSON text
  std::string param(std::size_t i) const;  // the i-th parameter as a JSON string, else ""
};

// Decodes one request text; an undecodable one gives an error and is never answered.
Result<rpc> decode(std::string_view text);

std::string jsStr(std::string_view text);  // the text's JSON string literal
// "window.__lvReply(id,ok,value)": value is JSON text ("null" when there is none).
std::string replyCall(std::int64_t id, bool ok, std::string_view valueJson);
// "onProgress(%.1f,label,key)": note the argument order differs from the parameters.
std::string progressCall(std::string_view label, std::string_view key, double percent);

}  // namespace bridge
