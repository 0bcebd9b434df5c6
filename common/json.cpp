#include "common/json.h"

#include <algorithm>
#include <charconv>

#include "common/jsonread.h"
#include "common/text.h"

namespace json {

namespace {

bool isWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A well-formed literal's significant digits, the leading zeros dropped, in two pieces (before
// and after the point), and the decimal exponent of the first: 1.5e3 is "1" "5" at 3, 0.02 is
// "" "2" at -2. A literal of zeros has no digit.
struct magnitude {
  std::string_view whole, frac;
  long long exp = 0;
};

magnitude measure(std::string_view lit) {
  std::size_t i = lit[0] == '-';
  const std::size_t intStart = i;
  while (i < lit.size() && isDigit(lit[i])) ++i;
  magnitude m{lit.substr(intStart, i - intStart), {}, 0};
  if (i < lit.size() && lit[i] == '.') {
    const std::size_t fracStart = ++i;
    while (i < lit.size() && isDigit(lit[i])) ++i;
    m.frac = lit.substr(fracStart, i - fracStart);
  }
  // JSON allows no leading zeros, so "0" is the only whole part below 1.
  if (m.whole != "0") {
    m.exp = (long long)m.whole.size() - 1;
  } else {
    m.whole = {};
    const std::size_t z = m.frac.find_first_not_of('0');
    if (z == std::string_view::npos) return {};
    m.frac.remove_prefix(z);
    m.exp = -(long long)z - 1;
  }
  if (i < lit.size()) {
    ++i;  // 'e' or 'E'
    const bool neg = lit[i] == '-';
    if (lit[i] == '-' || lit[i] == '+') ++i;
    long long e = 0;
    for (; i < lit.size(); ++i) e = std::min(e * 10 + (lit[i] - '0'), 1LL << 40);  // no overflow
    m.exp += neg ? -e : e;
  }
  return m;
}

// 2^1024 - 2^970, halfway between the largest double and the next power of two, the least
// magnitude that rounds to infinity (its last bit odd, the tie goes up): its digits, the
// trailing zeros dropped, and the decimal exponent of the first, 308.
constexpr std::string_view overflowDigits =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775872070"
    "9633028641669288791094655554785194040263065748867150582068190890200070838367627385484581771153176447"
    "5730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904"
    "174497792";

double checkRange(std::string_view lit, const char*& problem) {
  const magnitude m = measure(lit);
  if (m.whole.empty() && m.frac.empty()) return 0;
  bool over = m.exp > 308;
  if (m.exp == 308) {
    // Digit by digit against the bound, each side padded with zeros: at or above it overflows.
    over = true;
    const std::size_t n = std::max(m.whole.size() + m.frac.size(), overflowDigits.size());
    for (std::size_t k = 0; k < n; ++k) {
      const char a = k < m.whole.size() ? m.whole[k] : k - m.whole.size() < m.frac.size() ? m.frac[k - m.whole.size()] : '0';
      const char b = k < overflowDigits.size() ? overflowDigits[k] : '0';
      if (a != b) {
        over = a > b;
        break;
      }
    }
  }
  if (over) problem = "nombre trop grand";
  return 0;
}

// Recursive descent, one function per production. A null out-pointer only checks the text,
// which is how the raw member and element texts are found without building their values.
class Parser {
 public:
  // read: nothing when no value is built.
  explicit Parser(std::string_view s, numberFn read = nullptr) : s_(s), read_(read) {}

  Status value(Value* out) {
    ws();
    if (pos_ == s_.size()) return err("fin inattendue");
    switch (s_[pos_]) {
      case '{': return object(out);
      case '[': return array(out);
      case '"': {
        std::string str;
        TRY_STATUS(string(out ? &str : nullptr));
        if (out) *out = Value(std::move(str));
        return {};
      }
      case 't': return literal("true", out, Value(true));
      case 'f': return literal("false", out, Value(false));
      case 'n': return literal("null", out, Value(nullptr));
      default: return number(out);
    }
  }

  Status object(Value* out) {
    TRY_STATUS(enter());
    ++pos_;  // '{'
    Object obj;
    ws();
    if (peek('}')) {
      ++pos_;
    } else {
      for (;;) {
        ws();
        if (!peek('"')) return err("nom de membre attendu");
        std::string key;
        TRY_STATUS(string(out ? &key : nullptr));
        TRY_STATUS(expect(':'));
        Value v;
        TRY_STATUS(value(out ? &v : nullptr));
        if (out) obj.insert_or_assign(std::move(key), std::move(v));
        TRY_STATUS(more('}'));
        if (s_[pos_ - 1] == '}') break;
      }
    }
    --depth_;
    if (out) *out = Value(std::move(obj));
    return {};
  }

  Status array(Value* out) {
    TRY_STATUS(enter());
    ++pos_;  // '['
    Array arr;
    ws();
    if (peek(']')) {
      ++pos_;
    } else {
      for (;;) {
        Value v;
        TRY_STATUS(value(out ? &v : nullptr));
        if (out) arr.push_back(std::move(v));
        TRY_STATUS(more(']'));
        if (s_[pos_ - 1] == ']') break;
      }
    }
    --depth_;
    if (out) *out = Value(std::move(arr));
    return {};
  }

  Status string(std::string* out) {
    ++pos_;  // '"'
    for (;;) {
      // The plain run up to the next quote, escape, control or non-ASCII byte, copied at once.
      const std::size_t run = pos_;
      while (pos_ < s_.size()) {
        const unsigned char c = static_cast<unsigned char>(s_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++pos_;
      }
      if (out) out->append(s_.substr(run, pos_ - run));
      if (pos_ == s_.size()) return err("texte non terminé");
      const unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return {};
      }
      if (c < 0x20) return err("caractère de contrôle dans un texte");
      if (c >= 0x80) {
        const text::Decoded d = text::decode(s_, pos_);
        if (out) {
          if (d.ok) out->append(s_.substr(pos_, d.len));
          else text::append(*out, text::replacement);
        }
        pos_ += d.len;
        continue;
      }
      ++pos_;  // '\\'
      if (pos_ == s_.size()) return err("texte non terminé");
      char32_t cp;
      switch (s_[pos_++]) {
        case '"': cp = '"'; break;
        case '\\': cp = '\\'; break;
        case '/': cp = '/'; break;
        case 'b': cp = '\b'; break;
        case 'f': cp = '\f'; break;
        case 'n': cp = '\n'; break;
        case 'r': cp = '\r'; break;
        case 't': cp = '\t'; break;
        case 'u': {
          cp = TRY(hex4());
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
            // A low surrogate completes the pair; anything else leaves the high one alone.
            const std::size_t save = pos_;
            pos_ += 2;
            const char32_t lo = TRY(hex4());
            if (lo >= 0xDC00 && lo <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            else pos_ = save;
          }
          break;  // a lone surrogate becomes U+FFFD in append
        }
        default: --pos_; return err("échappement inconnu");
      }
      if (out) text::append(*out, cp);
    }
  }

  Status number(Value* out) {
    const std::size_t start = pos_;
    if (peek('-')) ++pos_;
    if (peek('0')) {
      ++pos_;
    } else if (pos_ < s_.size() && isDigit(s_[pos_])) {
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    } else {
      return err("valeur attendue");
    }
    if (peek('.')) {
      ++pos_;
      if (!digits()) return err("chiffre attendu");
    }
    if (peek('e') || peek('E')) {
      ++pos_;
      if (peek('+') || peek('-')) ++pos_;
      if (!digits()) return err("chiffre attendu");
    }
    if (!out) return {};
    const char* problem = nullptr;
    const double d = read_(s_.substr(start, pos_ - start), problem);
    if (problem) {
      pos_ = start;
      return err(problem);
    }
    *out = Value(d);
    return {};
  }

  Status end() {
    ws();
    if (pos_ != s_.size()) return err("texte après la valeur");
    return {};
  }

  void ws() {
    while (pos_ < s_.size() && isWs(s_[pos_])) ++pos_;
  }
  bool peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  std::size_t pos() const { return pos_; }

  Status expect(char c) {
    ws();
    if (!peek(c)) return err(std::string("« ") + c + " » attendu");
    ++pos_;
    return {};
  }

 private:
  Status enter() {
    if (++depth_ > maxDepth) return err("imbrication trop profonde");
    return {};
  }

  // After a member or element: ',' for another one, or the closing character.
  Status more(char close) {
    ws();
    if (peek(',') || peek(close)) {
      ++pos_;
      return {};
    }
    return err(std::string("« , » ou « ") + close + " » attendu");
  }

  Status literal(std::string_view word, Value* out, Value v) {
    if (s_.substr(pos_, word.size()) != word) return err("valeur attendue");
    pos_ += word.size();
    if (out) *out = std::move(v);
    return {};
  }

  bool digits() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    return pos_ > start;
  }

  Result<char32_t> hex4() {
    if (s_.size() - pos_ < 4) return fail(where("échappement \\u incomplet"));
    char32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = hexDigit(s_[pos_ + k]);
      if (h < 0) return fail(where("échappement \\u incomplet"));
      v = (v << 4) | char32_t(h);
    }
    pos_ += 4;
    return v;
  }

  std::string where(std::string_view what) const {
    return "JSON invalide à l'octet " + std::to_string(pos_) + " : " + std::string(what);
  }
  std::unexpected<Error> err(std::string_view what) const { return fail(where(what)); }

  std::string_view s_;
  numberFn read_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

Result<Value> decodeWith(std::string_view text, numberFn read) {
  Parser p(text, read);
  Value v;
  TRY_STATUS(p.value(&v));
  TRY_STATUS(p.end());
  return v;
}

std::optional<long long> leadExponent(std::string_view lit) {
  const magnitude m = measure(lit);
  if (m.whole.empty() && m.frac.empty()) return std::nullopt;
  return m.exp;
}

Result<Value> decodeNoNumbers(std::string_view text) { return decodeWith(text, checkRange); }

Result<std::map<std::string, std::string_view, std::less<>>> rawMembers(std::string_view text) {
  Parser p(text);
  p.ws();
  if (!p.peek('{')) return fail("JSON invalide : objet attendu");
  // Validate the whole text first, so that no member is handed out of a damaged object.
  TRY_STATUS(p.value(nullptr));
  TRY_STATUS(p.end());
  std::map<std::string, std::string_view, std::less<>> members;
  Parser q(text);
  TRY_STATUS(q.expect('{'));
  q.ws();
  if (q.peek('}')) return members;
  for (;;) {
    q.ws();
    std::string key;
    TRY_STATUS(q.string(&key));
    TRY_STATUS(q.expect(':'));
    q.ws();
    const std::size_t start = q.pos();
    TRY_STATUS(q.value(nullptr));
    members.insert_or_assign(std::move(key), text.substr(start, q.pos() - start));
    q.ws();
    if (q.peek('}')) break;
    TRY_STATUS(q.expect(','));
  }
  return members;
}

Result<std::vector<std::string_view>> rawElements(std::string_view text) {
  Parser p(text);
  p.ws();
  if (!p.peek('[')) return fail("JSON invalide : liste attendue");
  TRY_STATUS(p.value(nullptr));
  TRY_STATUS(p.end());
  std::vector<std::string_view> elements;
  Parser q(text);
  TRY_STATUS(q.expect('['));
  q.ws();
  if (q.peek(']')) return elements;
  for (;;) {
    q.ws();
    const std::size_t start = q.pos();
    TRY_STATUS(q.value(nullptr));
    elements.push_back(text.substr(start, q.pos() - start));
    q.ws();
    if (q.peek(']')) break;
    TRY_STATUS(q.expect(','));
  }
  return elements;
}

std::optional<std::int64_t> integer(std::string_view raw) {
  std::size_t i = !raw.empty() && raw[0] == '-';
  if (i == raw.size() || !isDigit(raw[i]) || (raw[i] == '0' && raw.size() > i + 1)) return std::nullopt;
  for (std::size_t k = i; k < raw.size(); ++k)
    if (!isDigit(raw[k])) return std::nullopt;
  std::int64_t v = 0;
  const auto r = std::from_chars(raw.data(), raw.data() + raw.size(), v);
  if (r.ec != std::errc() || r.ptr != raw.data() + raw.size()) return std::nullopt;
  return v;
}

}  // namespace json
