#include "setup/paycheck.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "common/path.h"
#include "common/text.h"
#include "setup/extract.h"

namespace engine {

namespace {

// What extraction writes a file through, as it names it.
constexpr std::string_view tmpSuffix = ".lvnew";
// NTFS and every other file system of Windows hold at most this many UTF-16 units in one name.
constexpr std::size_t nameMax = 255;
// A file lands through "<name>.lvnew" and may wait as "<name>.lvold": both must fit.
constexpr std::size_t fileNameMax = nameMax - std::max(tmpSuffix.size(), asideSuffix.size());

constexpr std::uint16_t utf8Flag = 0x0800;
constexpr std::uint16_t encrypted = 0x41;  // traditional and strong encryption

std::string quoted(std::string_view s) { return "'" + printable(s) + "'"; }

// The maker sees names with '/', as the archive and their folder spell them.
std::string slashed(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Equal keys when text::equalFold holds: code point by code point, simple folding. Windows
// compares names upper-cased instead, which merges one pair more: the dotless i (U+0131) is
// upper-cased to I, yet folds to itself.
std::string folded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decode(s, i);
    if (d.ok) text::append(out, d.cp == 0x131 ? U'i' : text::fold(d.cp));
    else out += s[i];
    i += d.len;
  }
  return out;
}

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string methodName(std::uint16_t m) {
  switch (m) {
    case 1: return "Shrink";
    case 6: return "Implode";
    case 9: return "Deflate64";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 93: return "Zstandard";
    case 95: return "xz";
    case 99: return "AES encryption";
    default: return "method " + std::to_string(m);
  }
}

// The device that a name stands for on Windows, or "". Windows 11 frees some of these names in
// some places; Windows 10 does not, so all of them count.
std::string device(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string up(stem);
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL" || up == "CONIN$" || up == "CONOUT$") return up;
  if (up.starts_with("COM") || up.starts_with("LPT")) {
    const std::string_view n = std::string_view(up).substr(3);
    if ((n.size() == 1 && n[0] >= '0' && n[0] <= '9') || n == "¹" || n == "²" || n == "³") return up;
  }
  return "";
}

bool endsFold(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && text::equalFold(s.substr(s.size() - suffix.size()), suffix);
}

// Why Windows could not hold one element of a name, in plain words; isFile: it is a file's name.
void judgeElement(std::string_view el, bool isFile, std::vector<std::string>& why) {
  std::string bad;
  for (std::size_t i = 0; i < el.size();) {
    const text::Decoded d = text::decode(el, i);
    i += d.len;
    if (d.cp < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "U+%04X", unsigned(d.cp));
      why.push_back(quoted(el) + " holds a control character (" + b + "), which Windows does not allow in a name");
    } else if (d.cp < 0x80 && std::string_view("<>:\"|?*").find(char(d.cp)) != std::string_view::npos &&
               bad.find(char(d.cp)) == std::string::npos) {
      bad += char(d.cp);
    }
  }
  for (char c : bad)
    why.push_back(quoted(el) + " holds '" + c + "', which Windows does not allow in a name");
  if (el.back() == '.' || el.back() == ' ')
    why.push_back(quoted(el) + " ends with " + (el.back() == '.' ? "a dot" : "a space") +
                  ", which Windows drops: it would land under another name, or not at all");
  if (const std::string dev = device(el); !dev.empty())
    why.push_back(quoted(el) + " is the Windows device name " + dev + ": no file or folder can take it");
  if (endsFold(el, tmpSuffix) || endsFold(el, asideSuffix))
    why.push_back(quoted(el) + " ends with " + std::string(endsFold(el, tmpSuffix) ? tmpSuffix : asideSuffix) +
                  ", which the installer keeps for the files it replaces");
  const std::size_t units = text::utf16(el).size();
  if (units > nameMax)
    why.push_back(quoted(el) + " is " + std::to_string(units) + " UTF-16 units long; Windows holds " +
                  std::to_string(nameMax) + " in a name");
  else if (isFile && units > fileNameMax)
    why.push_back(quoted(el) + " is " + std::to_string(units) + " UTF-16 units long; a file's name may have " +
                  std::to_string(fileNameMax) + ", since the installer writes it as '<name>" + std::string(tmpSuffix) +
                  "' and may set it aside as '<name>" + std::string(asideSuffix) + "'");
}

// Why the entry would not land where its name says, or "".
std::string misplaced(std::string_view name) {
  if (name.find('\\') != std::string_view::npos)
    return "the name holds a backslash, which the installer takes for a folder separator";
  if (name.starts_with('/')) return "an absolute path: the installer would put it at the top of the program folder";
  if (name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') &&
      (name.size() == 2 || name[2] == '/'))
    return "starts with a drive letter: the installer would make a folder of that name";
  for (std::size_t at = 0; at <= name.size();) {
    const std::size_t end = std::min(name.find('/', at), name.size());
    if (name.substr(at, end - at) == "..") return "a '..' element: the installer would put it elsewhere, or skip it";
    at = end + 1;
  }
  return "";
}

// The 8.3 alias that NTFS would make for a long name, by Microsoft's documented rule (KB 142982,
// KB 101601): characters illegal in a short name, spaces and non-ASCII removed, leading dots
// dropped, the basis cut to six characters and the extension (after the last dot) to three,
// upper case, then "~1", "~2"... in turn. Empty for a name that is already a short name, or
// whose alias takes a hash that no one can foresee (a basis of two characters or fewer).
struct shortBasis {
  std::string basis, ext;
};

bool shortChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7F && std::string_view("\"*+,./:;<=>?[\\]|").find(c) == std::string_view::npos;
}

bool isShortName(std::string_view el) {
  const std::size_t dot = el.find('.');
  const std::string_view base = el.substr(0, dot), ext = dot == el.npos ? "" : el.substr(dot + 1);
  return !base.empty() && base.size() <= 8 && ext.size() <= 3 && ext.find('.') == ext.npos &&
         std::all_of(base.begin(), base.end(), shortChar) && std::all_of(ext.begin(), ext.end(), shortChar);
}

std::optional<shortBasis> aliasBasis(std::string_view el) {
  if (isShortName(el)) return std::nullopt;
  const auto clean = [](std::string_view s, std::size_t max) {
    std::string out;
    for (char c : s)
      if (shortChar(c) && out.size() < max) out += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    return out;
  };
  while (!el.empty() && el.front() == '.') el.remove_prefix(1);
  const std::size_t dot = el.rfind('.');
  shortBasis b{clean(el.substr(0, dot), 6), dot == el.npos ? "" : clean(el.substr(dot + 1), 3)};
  if (b.basis.size() <= 2) return std::nullopt;
  return b;
}

// A short name of the shape NTFS gives out from a basis, "BASIS~N.EXT" with N from 1 to 4 (the
// fifth alias of a basis is hashed): its basis and extension, upper case.
std::optional<shortBasis> aliasShape(std::string_view el) {
  if (!isShortName(el)) return std::nullopt;
  const std::size_t dot = el.find('.');
  const std::string_view base = el.substr(0, dot);
  if (base.size() < 3 || base[base.size() - 2] != '~' || base.back() < '1' || base.back() > '4') return std::nullopt;
  std::string basis(base.substr(0, base.size() - 2)), ext(dot == el.npos ? "" : el.substr(dot + 1));
  for (std::string* t : {&basis, &ext})
    for (char& c : *t)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return shortBasis{basis, ext};
}

struct seenTarget {
  bool file;
  std::string spelling;  // the target relative to the program folder, '\' separated
  std::string entry;     // the first entry that made it
};

}  // namespace

std::string printable(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const text::Decoded d = text::decode(name, i);
    if (!d.ok || d.cp < 0x20 || d.cp == 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", unsigned(static_cast<unsigned char>(name[i])));
      out += b;
      i += 1;
    } else {
      out.append(name.substr(i, d.len));
      i += d.len;
    }
  }
  return out;
}

payloadVerdict checkEntries(const std::vector<zip::Entry>& entries) {
  payloadVerdict v;
  const std::string inside = std::string(longUser) + "\\";
  std::unordered_map<std::string, seenTarget> targets;  // by folded target
  std::unordered_set<std::string> parents;              // folded folders that hold an entry
  std::vector<std::pair<std::string, const zip::Entry*>> dirs;
  // What each folder holds (by folded path, "" for the program folder): folded name -> the name
  // as first spelled and the entry that made it; for the short aliases, judged at the end.
  std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> children;
  // Entries past the long-path limit, by their outermost folder or file past it (folded):
  // that one's spelling, whether an entry is it, and how many entries lie there.
  struct longRun {
    std::string spelling;
    std::size_t units, count = 0;
    std::string entry;  // the entry that is the outermost one, if any
  };
  std::map<std::string, longRun> longs;
  std::vector<std::string> longOrder;
  bool launcher = false, server = false, node = false;
  const std::string kLauncher = folded("Lumavera.exe"), kServer = folded("Lumavera\\server.js"),
                    kNode = folded("Lumavera\\runtime\\win32-x64\\node.exe"),
                    kConfig = folded("Lumavera\\config.json"), kData = folded("Lumavera\\data"),
                    kUninstaller = folded("Désinstaller Lumavera.exe");
  const auto under = [](const std::string& key, const std::string& top) {
    return key == top || (key.size() > top.size() && key.starts_with(top) && key[top.size()] == '\\');
  };

  for (const zip::Entry& e : entries) {
    std::vector<std::string> why;
    const auto refuse = [&] {
      for (std::string& w : why) v.refused.push_back({e.name, std::move(w)});
    };
    if (e.flags & encrypted) why.push_back("encrypted; the installer reads no encrypted entry");
    else if (e.method != 0 && e.method != 8)
      why.push_back("compressed with " + methodName(e.method) +
                    "; the installer reads only stored and Deflate entries");

    // The reader keeps names as bytes: names it cannot take as UTF-8 are judged no further.
    if (text::valid(e.name) != e.name) {
      why.push_back("the name is not valid UTF-8, the only encoding the installer reads names in");
      refuse();
      continue;
    }
    if (!isAscii(e.name) && !(e.flags & utf8Flag))
      why.push_back("the name holds non-ASCII characters but the entry lacks the UTF-8 flag (bit 11): "
                    "other tools read it in another code page, and two such names may become one. Give the "
                    "folder instead (the build packs it with the flag), or make the zip again with "
                    "'python3 -m zipfile -c', which sets it (Info-ZIP's zip never does)");
    if (std::string m = misplaced(e.name); !m.empty()) {
      why.push_back(std::move(m));
      refuse();
      continue;
    }

    std::string name = e.name;
    std::replace(name.begin(), name.end(), '/', '\\');
    const std::string target = path::join(longUser, name);
    if (!target.starts_with(inside)) {  // "", ".", "./": the program folder itself
      if (!e.isDir) why.push_back("names no file inside the program folder: the installer skips it");
      refuse();
      continue;
    }
    const std::string rel = target.substr(inside.size());
    const std::string key = folded(rel);

    std::vector<std::string_view> els;
    for (std::size_t at = 0; at <= rel.size();) {
      const std::size_t end = std::min(rel.find('\\', at), rel.size());
      els.push_back(std::string_view(rel).substr(at, end - at));
      at = end + 1;
    }
    for (std::size_t i = 0; i < els.size(); ++i) judgeElement(els[i], !e.isDir && i + 1 == els.size(), why);

    // Every folder that the target implies, and the target itself: Windows folds letter case,
    // so one spelling of each name must stand for it.
    for (std::size_t i = 0; i < els.size(); ++i) {
      const bool last = i + 1 == els.size();
      const std::string sub = rel.substr(0, std::size_t(els[i].data() + els[i].size() - rel.data()));
      const std::string k = last ? key : folded(sub);
      const bool file = last && !e.isDir;
      if (!last) parents.insert(k);
      const auto [it, fresh] = targets.try_emplace(k, seenTarget{file, sub, e.name});
      const seenTarget& s = it->second;
      if (fresh || (!file && !s.file && s.spelling == sub)) continue;
      const std::string other = quoted(s.entry);
      if (file && s.file)
        why.push_back(s.spelling == sub ? "a second entry for the file of " + other
                                        : "differs from " + other + " only in letter case: Windows keeps one of the two");
      else if (file)
        why.push_back("a file where " + other + " makes the folder " + quoted(slashed(s.spelling)));
      else if (s.file)
        why.push_back("makes a folder " + quoted(slashed(sub)) + " where " + other + " is a file");
      else
        why.push_back("its folder " + quoted(slashed(sub)) + " differs from " + quoted(slashed(s.spelling)) + " of " +
                      other + " only in letter case: Windows makes them one folder");
      break;
    }

    if (!e.isDir) {
      launcher |= key == kLauncher;
      server |= key == kServer;
      node |= key == kNode;
    }
    if (under(key, kConfig)) why.push_back("the user's settings file: every update would overwrite it");
    if (key.starts_with(kData + "\\"))
      why.push_back("inside the user's library folder Lumavera/data: every update would overwrite it");
    else if (key == kData && !e.isDir)
      why.push_back("a file where the install makes the user's library folder");
    if (under(key, kUninstaller)) why.push_back("the install writes the uninstaller under this name");

    if (!why.empty()) {
      refuse();
      continue;
    }
    for (std::size_t i = 0; i < els.size(); ++i) {
      const std::size_t at = std::size_t(els[i].data() - rel.data());
      children[at == 0 ? "" : folded(rel.substr(0, at - 1))].try_emplace(folded(els[i]), std::string(els[i]), e.name);
    }
    if (text::utf16(target).size() > shortMax)
      for (std::size_t i = 0; i < els.size(); ++i) {
        const std::string sub = rel.substr(0, std::size_t(els[i].data() + els[i].size() - rel.data()));
        const std::size_t units = text::utf16(inside + sub).size();
        if (units <= shortMax) continue;
        const std::string k = folded(sub);
        auto [it, fresh] = longs.try_emplace(k, longRun{slashed(sub) + (i + 1 < els.size() || e.isDir ? "/" : ""), units});
        if (fresh) longOrder.push_back(k);
        ++it->second.count;
        if (i + 1 == els.size()) it->second.entry = e.name;
        break;
      }
    if (e.isDir) dirs.emplace_back(key, &e);
  }

  // One warning for the outermost folder or file past the limit, with what lies under it.
  for (const std::string& k : longOrder) {
    const longRun& r = longs[k];
    const std::size_t under = r.count - (r.entry.empty() ? 0 : 1);
    std::string why = "its full path is " + std::to_string(r.units) +
                      " UTF-16 units long in the default program folder of a user with a 20-character name, past "
                      "the 259 that many tools handle";
    if (under > 0)
      why += "; so are the " + std::to_string(under) + " entr" + (under == 1 ? "y" : "ies") + " under it";
    v.warned.push_back({r.entry.empty() ? r.spelling : r.entry, std::move(why)});
  }

  // A short name that Windows may give, on a volume that makes 8.3 names, to another name of the
  // same folder: one would be written over the other.
  for (const auto& [folder, names] : children)
    for (const auto& [fk, alias] : names) {
      const auto shape = aliasShape(alias.first);
      if (!shape) continue;
      for (const auto& [ok, other] : names) {
        const auto basis = ok == fk ? std::nullopt : aliasBasis(other.first);
        if (!basis || basis->basis != shape->basis || basis->ext != shape->ext) continue;
        v.refused.push_back({alias.second, quoted(alias.first) + " is the short (8.3) name that Windows may give to " +
                                               quoted(other.first) + " of " + quoted(other.second) +
                                               " in the same folder: one would be written over the other"});
        break;
      }
    }

  for (const auto& [key, e] : dirs)
    if (!parents.contains(key)) v.warned.push_back({e->name, "an empty folder"});
  if (launcher && server && node) return v;
  // A zip made from outside the product's folder holds it one level down.
  std::string top;
  for (const zip::Entry& e : entries) {
    const std::string first = e.name.substr(0, e.name.find('/'));
    if (first.size() == e.name.size() || (!top.empty() && first != top)) {
      top.clear();
      break;
    }
    top = first;
  }
  const auto has = [&](std::string_view rel) {
    return std::any_of(entries.begin(), entries.end(), [&](const zip::Entry& e) {
      return !e.isDir && text::equalFold(e.name, top + "/" + std::string(rel));
    });
  };
  if (!top.empty() && has("Lumavera.exe") && has("Lumavera/server.js") && has("Lumavera/runtime/win32-x64/node.exe")) {
    v.refused.push_back({top + "/", "holds the product one level down: Lumavera.exe, Lumavera/server.js and "
                                    "Lumavera/runtime/win32-x64/node.exe must be at the top. Give the folder '" +
                                    printable(top) + "' itself (for a zip: make it from inside that folder, or "
                                    "give the extracted folder)"});
    return v;
  }
  if (!launcher)
    v.refused.push_back({"Lumavera.exe", "missing: the install starts the product with it, and the uninstaller "
                                         "finds the product by it"});
  if (!server)
    v.refused.push_back({"Lumavera/server.js", "missing: the installer finds an existing installation by it"});
  if (!node)
    v.refused.push_back({"Lumavera/runtime/win32-x64/node.exe", "missing: the firewall rule names it"});
  return v;
}

payloadVerdict checkPayload(std::span<const std::uint8_t> archive) {
  auto zr = zip::Archive::open(archive);
  if (!zr)
    return {{{"(the archive)", "the installer's zip reader refuses it: damaged, split, or ZIP64 (an archive or an "
                               "entry of 4 GiB or more, or more than 65,535 entries)"}},
            {}};
  payloadVerdict v = checkEntries(zr->entries());
  const auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(copyBufSize);
  zip::Inflater inflater;
  for (const zip::Entry& e : zr->entries()) {
    if (e.isDir || (e.flags & encrypted) || (e.method != 0 && e.method != 8)) continue;
    auto stream = zr->openEntry(e, inflater);
    bool ok = bool(stream);
    while (ok) {
      auto chunk = stream->read({buf.get(), copyBufSize});
      ok = bool(chunk);
      if (ok && chunk->end) break;
    }
    if (!ok)
      v.refused.push_back({e.name, "its data cannot be read as the archive declares it (damaged, or a size or "
                                   "CRC-32 that does not match): the install would stop on it"});
  }
  return v;
}

}  // namespace engine
