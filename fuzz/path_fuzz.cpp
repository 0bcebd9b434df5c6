// Path properties: cleaning is idempotent, and an archive entry joined under a folder either
// lies inside it or is caught by the containment rule the extraction applies.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string c = path::clean(in);
  if (path::clean(c) != c) std::abort();
  path::parent(in);
  path::base(in);

  const std::string dir = "C:\\Prog\\Lumavera";
  std::string name = in;
  for (char& ch : name)
    if (ch == '/') ch = '\\';
  std::string target = path::join(dir, name);
  const std::string prefix = dir + "\\";
  bool inside = target.size() > prefix.size() && target.compare(0, prefix.size(), prefix) == 0;
  if (inside) {
    // Whatever passes the prefix test must stay below the folder once cleaned again.
    if (path::clean(target) != target) std::abort();
    if (target.find("\\..\\") != std::string::npos || target.ends_with("\\..")) std::abort();
  }
  return 0;
}
