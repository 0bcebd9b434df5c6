#pragma once
// The JSON reader's inside, shared by its two entry points: decode, which reads numbers as
// doubles (jsondouble.cpp, the one user of the floating-point parser), and decodeNoNumbers
// (json.cpp), so that a program calling only the second carries no such parser.
#include <optional>
#include <string_view>

#include "common/json.h"

namespace json {

// How the reader turns a well-formed number literal into its value; problem is set to what is
// wrong with it, which refuses the text.
using numberFn = double (*)(std::string_view lit, const char*& problem);
Result<Value> decodeWith(std::string_view text, numberFn read);

// The decimal exponent of a well-formed literal's first significant digit (1.5e3: 3, 0.02: -2);
// nothing for a literal of zeros.
std::optional<long long> leadExponent(std::string_view lit);

}  // namespace json
