#include "common/json.h"

#include <charconv>
#include <cmath>

#include "common/text.h"

// The writers live apart from the reader, so that a program that only reads JSON does not link
// the floating-point formatting tables.

namespace json {

namespace {

const char hexChars[] = "0123456789abcdef";

enum class Html { keep, escape };

void writeString(std::string& out, std::string_view s, Html html) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const text::Decoded d = text::decode(s, i);
      if (!d.ok) text::append(out, text::replacement);
      else if (d.cp == 0x2028) out += "\\u2028";
      else if (d.cp == 0x2029) out += "\\u2029";
      else out.append(s.substr(i, d.len));
      i += d.len;
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || (html == Html::escape && (c == '<' || c == '>' || c == '&'))) {
      out += "\\u00";
      out += hexChars[c >> 4];
      out += hexChars[c & 15];
    } else {
      out += char(c);
    }
  }
  out += '"';
}

void writeCompact(std::string& out, const Value& v) {
  if (const auto* b = v.as<bool>()) {
    out += *b ? "true" : "false";
  } else if (const auto* d = v.as<double>()) {
    out += std::isfinite(*d) ? number(*d) : "null";
  } else if (const auto* s = v.as<std::string>()) {
    writeString(out, *s, Html::keep);
  } else if (const auto* a = v.as<Array>()) {
    out += '[';
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (i) out += ',';
      writeCompact(out, (*a)[i]);
    }
    out += ']';
  } else if (const auto* o = v.as<Object>()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : *o) {
      if (!first) out += ',';
      first = false;
      writeString(out, key, Html::keep);
      out += ':';
      writeCompact(out, member);
    }
    out += '}';
  } else {
    out += "null";
  }
}

Status writeCfg(std::string& out, const Value& v, int depth) {
  const auto newline = [&](int level) {
    out += '\n';
    out.append(std::size_t(level), ' ');
  };
  if (const auto* b = v.as<bool>()) {
    out += *b ? "true" : "false";
  } else if (const auto* d = v.as<double>()) {
    if (!std::isfinite(*d)) return fail("Nombre non représentable en JSON.");
    out += number(*d);
  } else if (const auto* s = v.as<std::string>()) {
    writeString(out, *s, Html::escape);
  } else if (const auto* a = v.as<Array>()) {
    out += '[';
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (i) out += ',';
      newline(depth + 1);
      TRY_STATUS(writeCfg(out, (*a)[i], depth + 1));
    }
    if (!a->empty()) newline(depth);
    out += ']';
  } else if (const auto* o = v.as<Object>()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : *o) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      writeString(out, key, Html::escape);
      out += ": ";
      TRY_STATUS(writeCfg(out, member, depth + 1));
    }
    if (!o->empty()) newline(depth);
    out += '}';
  } else {
    out += "null";
  }
  return {};
}

}  // namespace

std::string encode(const Value& v) {
  std::string out;
  writeCompact(out, v);
  return out;
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  writeString(out, s, Html::keep);
  return out;
}

Result<std::string> encodeCfg(const Value& v) {
  std::string out;
  TRY_STATUS(writeCfg(out, v, 0));
  return out;
}

std::string number(double d) {
  if (d == 0) return "0";  // -0 too, as ECMAScript writes it
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  // Shortest round-trip digits in scientific form: d[.ddd]e±x.
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, std::size_t(r.ptr - buf));
  std::string out;
  if (sci[0] == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exp);
  const int k = int(digits.size());
  const int n = exp + 1;  // the decimal point's place after the first digit
  if (k <= n && n <= 21) {
    out += digits;
    out.append(std::size_t(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, std::size_t(n));
    out += '.';
    out += digits.substr(std::size_t(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(std::size_t(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += n - 1 >= 0 ? '+' : '-';
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

}  // namespace json
