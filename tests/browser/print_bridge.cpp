// Prints the native bridge script, so the browser tests can check that theirs is the same text.
#include <cstdio>

#include "setup/bridge.h"

int main() {
  std::fwrite(bridge::script.data(), 1, bridge::script.size(), stdout);
  return 0;
}
