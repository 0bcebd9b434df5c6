#pragma once
// Windows paths handled lexically, as UTF-8 text, without touching the file system.
// Both '\' and '/' separate elements; the volume name (a drive letter and its colon, or
// \\server\share) is kept as written.
#include <functional>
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

// The system's own full form of a path (GetFullPathNameW on Windows): what every Win32 file call
// makes of it before a file system sees it, a trailing dot or space dropped where Win32 drops
// it. Names that differ only there are one folder, so folders are compared in this form; the
// rules are the system's, never copied here, and portable code takes the function from its host.
using fullPathFn = std::function<std::string(std::string_view)>;

// From this many UTF-16 units on, a path goes to Win32 in the \\?\ form: without the system's
// long-path policy, folder creation fails from 248 (room for an 8.3 name under 260) and the
// other calls from 260.
inline constexpr std::size_t longMin = 248;
// An absolute full path in the \\?\ form: "C:\a" gives "\\?\C:\a", "\\srv\share\a" gives
// "\\?\UNC\srv\share\a" and "//?/C:/a" gives "\\?\C:\a", '/' being the separator it is. A path
// the system takes as it stands (beginning exactly \\?\, \??\ or \\.\), or any other, stays.
std::string verbatim(std::string_view full);
std::u16string verbatim(std::u16string_view full);
// What a Win32 file wrapper hands over for p: a path under longMin units, or one the system takes
// as it stands (beginning exactly \\?\, \??\ or \\.\), as it is; any other in the \\?\ form
// of full(p), relative paths and other spellings of a device path (//?/C:/x) included. The
// prefix turns the system's normalisation off, so it is applied first: a folder never gets two
// names depending on its length.
std::u16string longForm(std::u16string_view p, const std::function<std::u16string(std::u16string_view)>& full);

}  // namespace path
