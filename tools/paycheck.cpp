// lvpaycheck: the build's check of the payload archive, with the installer's own zip reader.
//
//     lvpaycheck PAYLOAD.zip WARNINGS.txt
//
// Refused entries go to standard error, each with its reason, and the exit status is 1; the
// warnings (or nothing) are written to WARNINGS.txt, which the build prints once at its end.
#include <cstdio>
#include <fstream>
#include <vector>

#include "setup/paycheck.h"

namespace {

void list(std::FILE* to, const std::vector<engine::payloadNote>& notes) {
  for (const engine::payloadNote& n : notes)
    std::fprintf(to, "  %s: %s\n", engine::printable(n.name).c_str(), n.why.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lvpaycheck PAYLOAD.zip WARNINGS.txt\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(in ? std::size_t(in.tellg()) : 0);
  in.seekg(0);
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
    std::fprintf(stderr, "lvpaycheck: %s: cannot be read\n", argv[1]);
    return 1;
  }
  const engine::payloadVerdict v = engine::checkPayload(bytes);
  std::FILE* w = std::fopen(argv[2], "w");
  if (!w) {
    std::fprintf(stderr, "lvpaycheck: %s: cannot be written\n", argv[2]);
    return 1;
  }
  if (!v.warned.empty()) {
    std::fprintf(w, "The payload has %zu warning%s (the installer handles these, other tools may not):\n",
                 v.warned.size(), v.warned.size() == 1 ? "" : "s");
    list(w, v.warned);
  }
  if (std::fclose(w) != 0) return 1;
  if (v.refused.empty()) return 0;
  std::fprintf(stderr, "The payload cannot be installed faithfully: %zu refusal%s.\n", v.refused.size(),
               v.refused.size() == 1 ? "" : "s");
  list(stderr, v.refused);
  return 1;
}
