#pragma once
// An install run as its page saw it: the run's page calls, kept so that a page shown anew
// (after a crash of the web view) can be brought back to the run, and read back so that the
// user can be told how the run ended when no page can be shown any more. Portable; not
// thread-safe on its own.
#include <string>
#include <string_view>

namespace replay {

enum class end { none, done, failed };

class run {
 public:
  // One page call of the install worker: "onProgress(...)", "onDone()" or "onError(...)". A
  // report after an end is a new run (the page's retry).
  void call(std::string_view script);
  // The run was accepted. Its first reports may have come already, and every run reports
  // before anything else, so this never starts a new run itself.
  void begin() { started_ = true; }
  bool started() const { return started_; }
  end ended() const { return end_; }
  std::string error() const;  // the failure's message, as the page would show it

  // The script that brings a fresh page, already on its welcome screen, to this run: the
  // progress screen, the last report, and the end when there was one. Empty before any run.
  std::string resume() const;

 private:
  bool started_ = false;
  std::string progress_;
  std::string end_call_;
  end end_ = end::none;
};

}  // namespace replay
