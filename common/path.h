#pragma once
// Windows paths handled lexically, as UTF-8 text, without touching the file system.
// Both '\' and '/' separate elements; the volume name (a drive letter and its colon, or
// \\server\share) is kept as written.
#include <initializer_list>
#include <string>
#include <string_view>

namespace path {

// Runs of separators become one '\', "." elements go, ".." removes the element before it (and
// is dropped at the root of a rooted path; leading ".." of a relative path stay), a trailing
// separator goes except at the root. An empty result is ".".
std::string clean(std::string_view p);

// Skips empty elements, puts '\' between the others, cleans the result.
std::string join(std::initializer_list<std::string_view> parts);
template <class A, class B, class... Rest>
std::string join(const A& a, const B& b, const Rest&... rest) {
  return join({std::string_view(a), std::string_view(b), std::string_view(rest)...});
}

std::string parent(std::string_view p);  // drops the last element and cleans; a root gives itself
std::string base(std::string_view p);    // the last element, trailing separators ignored; "" gives "."
bool isAbs(std::string_view p);          // "X:\..." or two separators at the start
std::string_view volume(std::string_view p);  // "C:", "\\server\share" or ""
bool isSep(char c);

}  // namespace path
