#include "common/path.h"

namespace path {

bool isSep(char c) { return c == '\\' || c == '/'; }

static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view volume(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':' && isLetter(p[0])) return p.substr(0, 2);
  // \\server\share: a server name that is not "." and a share name, each one element.
  const std::size_t n = p.size();
  if (n >= 5 && isSep(p[0]) && isSep(p[1]) && !isSep(p[2]) && p[2] != '.') {
    std::size_t i = 3;
    while (i < n - 1 && !isSep(p[i])) ++i;
    if (i < n - 1) {
      ++i;
      if (!isSep(p[i]) && p[i] != '.') {
        while (i < n && !isSep(p[i])) ++i;
        return p.substr(0, i);
      }
    }
  }
  return {};
}

std::string clean(std::string_view p) {
  const std::string_view vol = volume(p);
  std::string out(vol);
  for (char& c : out)
    if (c == '/') c = '\\';
  const std::string_view rest = p.substr(vol.size());
  if (rest.empty()) {
    if (vol.size() > 2) return out;  // a bare share is its own root
    return out + ".";
  }
  const bool rooted = isSep(rest[0]);
  const std::size_t start = out.size();
  if (rooted) out += '\\';
  // out[start, floor) holds what ".." may not remove: the root, or leading ".." elements.
  std::size_t floor = out.size();
  const std::size_t n = rest.size();
  std::size_t r = 0;
  while (r < n) {
    if (isSep(rest[r])) {
      ++r;
    } else if (rest[r] == '.' && (r + 1 == n || isSep(rest[r + 1]))) {
      ++r;
    } else if (rest[r] == '.' && rest[r + 1] == '.' && (r + 2 == n || isSep(rest[r + 2]))) {
      r += 2;
      if (out.size() > floor) {
        std::size_t w = out.size() - 1;
        while (w > floor && out[w] != '\\') --w;
        out.resize(w);
      } else if (!rooted) {
        if (out.size() > start) out += '\\';
        out += "..";
        floor = out.size();
      }
    } else {
      if (out.size() != (rooted ? start + 1 : start)) out += '\\';
      while (r < n && !isSep(rest[r])) out += rest[r++];
    }
  }
  if (out.size() == start) out += '.';
  // Load-bearing: "x\..\c:" must not turn into the volume "c:". Only a first element that
  // cleaning changed gets the ".\" in front, so a clean path stays as it is.
  if (vol.empty() && !rooted && out != p && out.substr(0, out.find('\\')).find(':') != std::string::npos)
    out.insert(0, ".\\");
  return out;
}

std::string join(std::initializer_list<std::string_view> parts) {
  std::string all;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!all.empty()) all += '\\';
    all += part;
  }
  if (all.empty()) return "";
  return clean(all);
}

std::string parent(std::string_view p) {
  std::string c = clean(p);
  const std::size_t v = volume(c).size();
  const std::string_view rest = std::string_view(c).substr(v);
  if (rest.empty() || rest == "\\" || rest == ".") return c;
  const std::size_t i = rest.rfind('\\');
  if (i == std::string_view::npos) return c.substr(0, v) + ".";
  if (i == 0) return c.substr(0, v + 1);
  return c.substr(0, v + i);
}

std::string base(std::string_view p) {
  if (p.empty()) return ".";
  while (!p.empty() && isSep(p.back())) p.remove_suffix(1);
  p.remove_prefix(volume(p).size());
  std::size_t i = p.size();
  while (i > 0 && !isSep(p[i - 1])) --i;
  p.remove_prefix(i);
  if (p.empty()) return "\\";
  return std::string(p);
}

bool isAbs(std::string_view p) {
  if (p.size() >= 3 && isLetter(p[0]) && p[1] == ':' && isSep(p[2])) return true;
  return p.size() >= 2 && isSep(p[0]) && isSep(p[1]);
}

namespace {

template <class C>
bool sepOf(C c) {
  return c == C('\\') || c == C('/');
}

template <class C>
bool driveAbs(std::basic_string_view<C> p) {
  return p.size() >= 3 && ((p[0] >= C('a') && p[0] <= C('z')) || (p[0] >= C('A') && p[0] <= C('Z'))) &&
         p[1] == C(':') && sepOf(p[2]);
}

// What the system takes as it stands, at any length: \\?\ and \??\ spelled exactly so go to the
// file system whole (only the exact spelling skips normalisation), and \\.\ names a device. Every
// other spelling of them (//?/, \\?/, /\?\) is normalised like any path.
template <class C>
bool whole(std::basic_string_view<C> p) {
  return p.size() >= 4 && p[0] == C('\\') && p[3] == C('\\') &&
         ((p[1] == C('\\') && (p[2] == C('?') || p[2] == C('.'))) || (p[1] == C('?') && p[2] == C('?')));
}

// Two separators, a question mark or a period, a separator, in any spelling: a device path.
template <class C>
bool device(std::basic_string_view<C> p) {
  return p.size() >= 4 && sepOf(p[0]) && sepOf(p[1]) && (p[2] == C('?') || p[2] == C('.')) && sepOf(p[3]);
}

template <class C>
bool unc(std::basic_string_view<C> p) {
  return p.size() >= 2 && sepOf(p[0]) && sepOf(p[1]) && !device(p);
}

template <class C>
std::basic_string<C> verbatimOf(std::basic_string_view<C> full) {
  std::string_view prefix = R"(\\?\)";
  std::size_t skip = 0;
  if (whole(full) || !(driveAbs(full) || unc(full) || (device(full) && full[2] == C('?'))))
    return std::basic_string<C>(full);
  if (unc(full)) prefix = R"(\\?\UNC\)", skip = 2;
  else if (!driveAbs(full)) skip = 4;  // //?/C:/x: the exact form that normalisation makes of it
  std::basic_string<C> out(prefix.begin(), prefix.end());
  // Under the prefix a '/' is no separator (and no name can hold one): the system's first step of
  // normalisation, separators made canonical, is taken here.
  for (C c : full.substr(skip)) out += c == C('/') ? C('\\') : c;
  return out;
}

}  // namespace

std::string verbatim(std::string_view full) { return verbatimOf(full); }
std::u16string verbatim(std::u16string_view full) { return verbatimOf(full); }

std::u16string longForm(std::u16string_view p, const std::function<std::u16string(std::u16string_view)>& full) {
  if (p.size() < longMin || whole(p)) return std::u16string(p);
  const std::u16string f = full(p);
  const std::u16string_view fv(f);
  if (driveAbs(fv) || unc(fv)) return verbatimOf(fv);
  if (whole(fv) && fv[2] == u'?') return f;  // //?/C:/x comes back as \\?\C:\x, normalised
  return std::u16string(p);  // a device (\\.\CON), or no path the prefix can carry
}

}  // namespace path
