#pragma once
// A model of a Windows volume's names, for the fuzz targets' oracles: which spellings name the
// same file or folder, which names cannot be made, and the 8.3 short aliases NTFS hands out.
// Written from Microsoft's documentation, never from the installer's own rules or tables:
// - "Naming Files, Paths, and Namespaces": the characters a name may not hold, the reserved
//   device names (with any extension), 255 units per name, names compared without case;
// - "File path formats on Windows systems": Win32 drops a single trailing period of a folder's
//   name in a path, and every trailing period and space of the last one;
// - NTFS compares names through its upcase table, one UTF-16 unit at a time (units above the
//   BMP are not mapped): here the C library's towupper under C.UTF-8, and invalid UTF-8 becomes
//   U+FFFD as MultiByteToWideChar makes it;
// - KB 142982 and KB 101601 (how NTFS makes a short name): characters illegal in a short name,
//   spaces and non-ASCII characters removed, leading and all but the last period dropped, six
//   characters of the basis, three of the extension, upper case, "~1" to "~4" in turn. The
//   fifth alias of a basis, or that of a basis of two characters or fewer, is a hash nobody can
//   foresee: it is given here a name no entry can spell.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace winfs {

// A file's content as its length and a hash: enough to tell old, partial and whole apart.
struct content {
  std::uint64_t size = 0, hash = 1469598103934665603ull;
  bool closed = false;
  void add(std::span<const std::uint8_t> b);
  bool operator==(const content& o) const = default;
};

// The identity of one name: two names are one object exactly when their identities are equal.
std::u32string identity(std::string_view name, bool last = true);
// Why Windows cannot make an object of this name, or "" (last: the path's last element).
std::string invalid(std::string_view name, bool last = true);
// The short alias NTFS gives this name first ("~1"), or nothing when the name is already a
// short name; an unforeseeable one is given as "".
std::optional<std::string> firstAlias(std::string_view name);

// One volume, paths absolute with '\' separators ("C:\Prog\x"); its root folders exist.
class volume {
 public:
  struct node {
    bool dir = false;
    bool fresh = false;  // a folder made by this run
    std::string name, alias;
    content data;
    node* up = nullptr;
    std::vector<std::unique_ptr<node>> kids;
  };
  enum class made { made, existed, noParent };

  explicit volume(const std::string& root);
  // The object a path names, through its names and short aliases, or null. asFolder: the path
  // is that of a folder inside a longer path, whose last name Win32 trims less.
  node* find(std::string_view path, bool asFolder = false);
  // One spelling for every spelling of an object that exists, and of the names below it.
  std::string key(std::string_view path);
  // The full path of an object, as its names are spelled.
  static std::string pathOf(const node* n);

  Result<made> mkdir(std::string_view path);  // one folder
  Status mkdirAll(std::string_view path);
  Result<node*> create(std::string_view path);  // a file, created or truncated
  Status rename(std::string_view from, std::string_view to);  // a file, replacing a file
  Status remove(std::string_view path);                       // a file
  void eachFile(const std::function<void(const node&)>& f) const;

 private:
  node root_;
  // The folder a path's parent names and the path's last element, or why not.
  Result<std::pair<node*, std::string>> place(std::string_view path);
  void name(node* n, std::string spelled);  // sets the name and a fresh alias
};

}  // namespace winfs
