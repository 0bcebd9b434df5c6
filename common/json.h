#pragma once
// JSON values, a strict reader (exactly one value, white space around it allowed) and two writers:
// compact (for scripts) and the indented layout of the product's configuration file.
//
// Reader decisions: no byte-order mark, no comments, nothing after the value; nesting deeper than
// `maxDepth` fails; a number beyond the double range fails (one too small becomes 0); invalid
// UTF-8 inside a string and lone surrogate escapes become U+FFFD, as other readers do, so one bad
// byte does not lose a whole file; duplicate keys: the last one wins.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"

namespace json {

inline constexpr int maxDepth = 512;

struct Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;  // keys in UTF-8 byte order

struct Value {
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> data;

  Value() : data(nullptr) {}
  Value(std::nullptr_t) : data(nullptr) {}
  Value(bool b) : data(b) {}
  Value(double d) : data(d) {}
  Value(int i) : data(double(i)) {}
  Value(long i) : data(double(i)) {}
  Value(long long i) : data(double(i)) {}
  Value(unsigned i) : data(double(i)) {}
  Value(unsigned long i) : data(double(i)) {}
  Value(unsigned long long i) : data(double(i)) {}
  Value(std::string s) : data(std::move(s)) {}
  Value(std::string_view s) : data(std::string(s)) {}
  Value(const char* s) : data(std::string(s)) {}
  Value(Array a) : data(std::move(a)) {}
  Value(Object o) : data(std::move(o)) {}

  bool isNull() const { return std::holds_alternative<std::nullptr_t>(data); }
  // The held value of type T (bool, double, std::string, Array, Object), else nullptr.
  template <class T> const T* as() const { return std::get_if<T>(&data); }
  template <class T> T* as() { return std::get_if<T>(&data); }

  bool operator==(const Value&) const = default;
};

Result<Value> decode(std::string_view text);
// The same reader for a program that reads no number: it accepts and refuses exactly the texts
// decode does, but a number is only checked against the double range, never converted, and
// reads as 0. A program that calls only this one carries no floating-point parser.
Result<Value> decodeNoNumbers(std::string_view text);

// For request decoding: the text must be one JSON object (array); gives each member's
// (element's) value as its raw JSON text, white space around it removed. Duplicate keys: the last.
Result<std::map<std::string, std::string_view, std::less<>>> rawMembers(std::string_view text);
Result<std::vector<std::string_view>> rawElements(std::string_view text);
// A raw JSON number written as an integer (no fraction, no exponent) that fits 64 bits.
std::optional<std::int64_t> integer(std::string_view raw);

// Compact: keys sorted, no blanks; escapes \" \\ \b \f \n \r \t, other controls and U+2028/U+2029
// as \uXXXX, other characters as they are, bad UTF-8 bytes as U+FFFD. NaN and infinities, which
// the reader never yields, are written null, as browsers' JSON.stringify does.
std::string encode(const Value& v);
std::string quote(std::string_view s);  // the JSON string literal of a text, compact escapes

// The configuration file's layout: one blank of indentation per level, "key": value, <, > and &
// escaped too, empty {} and [] on one line, no final line break. Fails on NaN or an infinity.
Result<std::string> encodeCfg(const Value& v);

// ECMAScript's Number::toString of a finite double: shortest round-trip digits, exponent form
// (1e+21, 1e-7) from 1e21 up and below 1e-6.
std::string number(double d);

}  // namespace json
