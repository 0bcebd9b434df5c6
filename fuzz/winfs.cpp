#include "fuzz/winfs.h"

#include <clocale>
#include <cwchar>
#include <cwctype>

namespace winfs {

namespace {

// towupper and mbrtowc follow Unicode only under a UTF-8 locale.
const bool utf8Locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;

std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find('\\', at), path.size());
    out.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::string_view trimmed(std::string_view name, bool last) {
  if (last) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  } else if (name.size() > 1 && name.back() == '.' && name[name.size() - 2] != '.') {
    name.remove_suffix(1);
  }
  return name;
}

std::u32string codePoints(std::string_view s) {
  std::u32string out;
  std::mbstate_t st{};
  for (std::size_t i = 0; i < s.size();) {
    wchar_t wc;
    const std::size_t n = std::mbrtowc(&wc, s.data() + i, s.size() - i, &st);
    if (n == 0 || n > s.size() - i) {  // NUL, an invalid or cut sequence: one unit replaced
      out += n == 0 ? U'\0' : U'\uFFFD';
      st = {};
      i += 1;
    } else {
      out += char32_t(wc);
      i += n;
    }
  }
  return out;
}

std::string utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The characters an MS-DOS short name may hold.
bool legalShort(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("$%'-_@~`!(){}^#&").find(c) != std::string_view::npos;
}

bool allLegal(std::string_view s) {
  for (char c : s)
    if (!legalShort(c)) return false;
  return true;
}

std::string upperShort(std::string_view s, std::size_t max) {
  std::string out;
  for (char c : s)
    if (legalShort(c) && out.size() < max) out += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  return out;
}

int unforeseen = 0;

}  // namespace

void content::add(std::span<const std::uint8_t> b) {
  for (std::uint8_t c : b) hash = (hash ^ c) * 1099511628211ull;
  size += b.size();
}

std::u32string identity(std::string_view name, bool last) {
  if (!utf8Locale) std::abort();
  std::u32string out = codePoints(trimmed(name, last));
  for (char32_t& c : out)
    if (c <= 0xFFFF) c = char32_t(std::towupper(wint_t(c)));
  return out;
}

std::string invalid(std::string_view name, bool last) {
  const std::string_view t = trimmed(name, last);
  if (t.empty()) return "an empty name";
  const std::u32string cps = codePoints(t);
  std::size_t units = 0;
  for (char32_t c : cps) {
    if (c < 0x20 || std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos)
      return "a character no name may hold";
    units += c > 0xFFFF ? 2 : 1;
  }
  if (units > 255) return "longer than 255 units";
  std::string_view stem = t.substr(0, t.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string up;
  for (char c : stem) up += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  for (std::string_view dev : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (up == dev) return "a device's name";
  if (up.size() > 3 && (up.starts_with("COM") || up.starts_with("LPT"))) {
    const std::string_view n = std::string_view(up).substr(3);
    if ((n.size() == 1 && n[0] >= '0' && n[0] <= '9') || n == "\u00B9" || n == "\u00B2" || n == "\u00B3")
      return "a device's name";
  }
  return "";
}

std::optional<std::string> firstAlias(std::string_view name) {
  const std::size_t firstDot = name.find('.');
  const std::string_view base = name.substr(0, firstDot), ext = firstDot == name.npos ? "" : name.substr(firstDot + 1);
  if (!base.empty() && base.size() <= 8 && ext.size() <= 3 && allLegal(base) && allLegal(ext)) return std::nullopt;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const std::size_t dot = name.rfind('.');
  const std::string basis = upperShort(name.substr(0, dot), 6);
  const std::string extension = dot == name.npos ? "" : upperShort(name.substr(dot + 1), 3);
  if (basis.size() <= 2) return "";
  return basis + "~1" + (extension.empty() ? "" : "." + extension);
}

volume::volume(const std::string& root) {
  root_.dir = true;
  node* at = &root_;
  for (std::string_view el : split(root)) {
    auto n = std::make_unique<node>();
    n->dir = true;
    n->name = std::string(el);
    n->up = at;
    at = at->kids.emplace_back(std::move(n)).get();
  }
}

namespace {

volume::node* child(volume::node* dir, std::string_view el, bool last) {
  if (!dir || !dir->dir) return nullptr;
  const std::u32string id = identity(el, last);
  for (auto& k : dir->kids)
    if (identity(k->name) == id || (!k->alias.empty() && identity(k->alias) == id)) return k.get();
  return nullptr;
}

void detach(volume::node* n) {
  auto& kids = n->up->kids;
  for (auto it = kids.begin(); it != kids.end(); ++it)
    if (it->get() == n) {
      it->release();
      kids.erase(it);
      return;
    }
}

}  // namespace

volume::node* volume::find(std::string_view path, bool asFolder) {
  node* at = &root_;
  const auto els = split(path);
  for (std::size_t i = 0; i < els.size() && at; ++i) at = child(at, els[i], !asFolder && i + 1 == els.size());
  return at;
}

std::string volume::key(std::string_view path) {
  node* at = &root_;
  std::string out;
  const auto els = split(path);
  for (std::size_t i = 0; i < els.size(); ++i) {
    const bool last = i + 1 == els.size();
    node* next = at ? child(at, els[i], last) : nullptr;
    out += (i ? "\\" : "") + utf8(identity(next ? std::string_view(next->name) : els[i], last));
    at = next;
  }
  return out;
}

std::string volume::pathOf(const node* n) {
  std::string out;
  for (; n && n->up; n = n->up) out = n->name + (out.empty() ? "" : "\\" + out);
  return out;
}

Result<std::pair<volume::node*, std::string>> volume::place(std::string_view path) {
  const std::size_t cut = path.rfind('\\');
  if (cut == path.npos) return fail(std::string(path) + ": not a full path");
  node* dir = find(path.substr(0, cut), true);
  if (dir && !dir->dir) return fail(std::string(path) + ": the folder is a file");
  return std::pair{dir, std::string(path.substr(cut + 1))};
}

void volume::name(node* n, std::string spelled) {
  n->name = std::string(trimmed(spelled, true));
  n->alias.clear();
  const auto first = firstAlias(n->name);
  if (!first) return;
  if (!first->empty()) {
    std::string a = *first;
    for (char k = '1'; k <= '4'; ++k) {
      a[a.find('~') + 1] = k;
      node* other = child(n->up, a, true);
      if (!other || other == n) {
        n->alias = a;
        return;
      }
    }
  }
  n->alias = "\x01hash" + std::to_string(++unforeseen);
}

Result<volume::made> volume::mkdir(std::string_view path) {
  auto [dir, el] = TRY(place(path));
  if (!dir) return made::noParent;
  if (node* there = child(dir, el, true)) {
    if (!there->dir) return fail("mkdir " + std::string(path) + ": a file of that name");
    return made::existed;
  }
  if (std::string why = invalid(el); !why.empty()) return fail("mkdir " + std::string(path) + ": " + why);
  auto n = std::make_unique<node>();
  n->dir = n->fresh = true;
  n->up = dir;
  name(dir->kids.emplace_back(std::move(n)).get(), el);
  return made::made;
}

Status volume::mkdirAll(std::string_view path) {
  for (std::size_t at = path.find('\\'); ; at = path.find('\\', at + 1)) {
    const std::string_view sub = path.substr(0, at);
    if (sub.find('\\') != sub.npos) (void)TRY(mkdir(sub));
    if (at == path.npos) return {};
  }
}

Result<volume::node*> volume::create(std::string_view path) {
  auto [dir, el] = TRY(place(path));
  if (!dir) return fail("open " + std::string(path) + ": no such folder");
  if (node* there = child(dir, el, true)) {
    if (there->dir) return fail("open " + std::string(path) + ": a folder");
    there->data = {};
    return there;
  }
  if (std::string why = invalid(el); !why.empty()) return fail("open " + std::string(path) + ": " + why);
  auto n = std::make_unique<node>();
  n->up = dir;
  node* made = dir->kids.emplace_back(std::move(n)).get();
  name(made, el);
  return made;
}

Status volume::rename(std::string_view from, std::string_view to) {
  node* f = find(from);
  if (!f || f->dir) return fail("rename " + std::string(from) + ": no such file");
  auto [dir, el] = TRY(place(to));
  if (!dir) return fail("rename " + std::string(to) + ": no such folder");
  if (std::string why = invalid(el); !why.empty()) return fail("rename " + std::string(to) + ": " + why);
  node* there = child(dir, el, true);
  if (there && there->dir) return fail("rename " + std::string(to) + ": a folder");
  if (there && there != f) {
    detach(there);
    delete there;
  }
  if (f->up != dir) {
    detach(f);
    f->up = dir;
    dir->kids.emplace_back(f);
  }
  name(f, el);
  return {};
}

Status volume::remove(std::string_view path) {
  node* f = find(path);
  if (!f || f->dir) return fail("delete " + std::string(path) + ": no such file");
  detach(f);
  delete f;
  return {};
}

void volume::eachFile(const std::function<void(const node&)>& f) const {
  std::vector<const node*> todo{&root_};
  while (!todo.empty()) {
    const node* n = todo.back();
    todo.pop_back();
    for (const auto& k : n->kids) {
      if (k->dir) todo.push_back(k.get());
      else f(*k);
    }
  }
}

}  // namespace winfs
