#include "setup/replay.h"

#include "common/json.h"

namespace replay {

void run::call(std::string_view script) {
  if (script.starts_with("onProgress(")) {
    if (end_ != end::none) {  // retried: the page starts the run over
      end_ = end::none;
      end_call_.clear();
    }
    progress_ = script;
  } else if (script == "onDone()") {
    end_ = end::done;
    end_call_ = script;
  } else if (script.starts_with("onError(")) {
    end_ = end::failed;
    end_call_ = script;
  } else {
    return;
  }
  started_ = true;
}

std::string run::error() const {
  if (end_ != end::failed) return {};
  // "onError(" + a JSON string literal + ")"
  auto v = json::decode(std::string_view(end_call_).substr(8, end_call_.size() - 9));
  const std::string* m = v ? v->as<std::string>() : nullptr;
  return m ? *m : std::string();
}

std::string run::resume() const {
  if (!started_) return {};
  // The page's own start step, less the request: the run is under way already.
  std::string s = "S.installing=true;go(4);";
  if (!progress_.empty()) s += progress_ + ";";
  if (!end_call_.empty()) s += end_call_ + ";";
  return s;
}

}  // namespace replay
