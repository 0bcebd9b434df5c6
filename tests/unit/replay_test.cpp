#include "setup/replay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Replay, APageShownAnewFollowsTheRunFromItsLastReport) {
  const struct {
    const char* name;
    std::vector<std::string> calls;
    std::string resume;
    replay::end ended;
    std::string error;
  } cases[] = {
      {"no run", {}, "", replay::end::none, ""},
      {"calls that are not the run's", {"window.__lvReply(1,true,null)", "closeApp()"}, "", replay::end::none, ""},
      {"under way",
       {"onProgress(1.0,\"Préparation du dossier…\",\"stop\")", "onProgress(37.5,\"Copie : a.js\",\"files\")"},
       "S.installing=true;go(4);onProgress(37.5,\"Copie : a.js\",\"files\");",
       replay::end::none,
       ""},
      {"done",
       {"onProgress(100.0,\"Terminé\",\"fw\")", "onDone()"},
       "S.installing=true;go(4);onProgress(100.0,\"Terminé\",\"fw\");onDone();",
       replay::end::done,
       ""},
      {"failed before any report",
       {"onError(\"Dossier \\\"X\\\" refusé\\n\")"},
       "S.installing=true;go(4);onError(\"Dossier \\\"X\\\" refusé\\n\");",
       replay::end::failed,
       "Dossier \"X\" refusé\n"},
      {"retried after a failure",
       {"onProgress(4.0,\"Copie des fichiers…\",\"files\")", "onError(\"plein\")",
        "onProgress(1.0,\"Préparation du dossier…\",\"stop\")"},
       "S.installing=true;go(4);onProgress(1.0,\"Préparation du dossier…\",\"stop\");",
       replay::end::none,
       ""},
  };
  for (const auto& c : cases) {
    replay::run r;
    for (const auto& s : c.calls) r.call(s);
    EXPECT_EQ(r.resume(), c.resume) << c.name;
    EXPECT_EQ(r.started(), !c.resume.empty()) << c.name;
    EXPECT_EQ(r.ended(), c.ended) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

}  // namespace
