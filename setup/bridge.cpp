#include "setup/bridge.h"

#include <charconv>

#include "common/json.h"

namespace bridge {

// Two lines joined by one line feed; the page relies on every byte of it.
const std::string_view script =
    "(function(){var seq=0,P={};window.__lvReply=function(id,ok,v){var p=P[id];if(!p)return;"
    "delete P[id];ok?p.res(v):p.rej(v)};\n"
    "window.lv=function(m){var a=[].slice.call(arguments,1);return new Promise(function(res,rej)"
    "{var id=++seq;P[id]={res:res,rej:rej};window.chrome.webview.postMessage(JSON.stringify("
    "{id:id,method:m,params:a}))})};})();";

std::string rpc::param(std::size_t i) const {
  if (i >= params.size()) return {};
  auto v = json::decode(params[i]);
  if (!v) return {};
  const auto* s = v->as<std::string>();
  return s ? *s : std::string();
}

Result<rpc> decode(std::string_view text) {
  auto members = json::rawMembers(text);
  if (!members) return std::unexpected(members.error());
  rpc r;
  if (auto it = members->find("id"); it != members->end()) {
    auto id = json::integer(it->second);
    if (!id) return fail("id is not an integer");
    r.id = *id;
  }
  if (auto it = members->find("method"); it != members->end()) {
    auto v = json::decode(it->second);
    const auto* s = v ? v->as<std::string>() : nullptr;
    if (!s) return fail("method is not a string");
    r.method = *s;
  }
  if (auto it = members->find("params"); it != members->end()) {
    auto list = json::rawElements(it->second);
    if (!list) return fail("params is not a list");
    r.params.assign(list->begin(), list->end());
  }
  return r;
}

std::string jsStr(std::string_view text) { return json::quote(text); }

std::string replyCall(std::int64_t id, bool ok, std::string_view valueJson) {
  std::string s = "window.__lvReply(";
  s += std::to_string(id);
  s += ok ? ",true," : ",false,";
  s += valueJson.empty() ? std::string_view("null") : valueJson;
  s += ')';
  return s;
}

std::string progressCall(std::string_view label, std::string_view key, double percent) {
  // to_chars, not printf: the decimal point must not follow the C library's locale.
  char num[400];
  const auto r = std::to_chars(num, num + sizeof num, percent, std::chars_format::fixed, 1);
  std::string s = "onProgress(";
  s.append(num, r.ptr);
  s += ',';
  s += jsStr(label);
  s += ',';
  s += jsStr(key);
  s += ')';
  return s;
}

}  // namespace bridge
