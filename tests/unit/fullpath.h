#pragma once
// A stand-in for the system's full form of a path (GetFullPathNameW), for portable tests only:
// the cleaned path with what Win32 drops removed, one trailing dot from every element and every
// trailing dot and space from the last. The product always asks the system itself.
#include <string>
#include <string_view>

#include "common/path.h"

namespace lvtest {

inline std::string windowsFull(std::string_view p) {
  const std::string c = path::clean(p);
  const std::size_t vol = path::volume(c).size();
  std::string out = c.substr(0, vol);
  std::size_t i = vol;
  while (i < c.size()) {
    if (c[i] == '\\') {
      out += c[i++];
      continue;
    }
    std::size_t end = c.find('\\', i);
    const bool last = end == std::string::npos;
    if (last) end = c.size();
    std::string name = c.substr(i, end - i);
    if (last)
      while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    else if (name.size() > 1 && name != ".." && name.back() == '.')
      name.pop_back();
    out += name;
    i = end;
  }
  return out;
}

}  // namespace lvtest
