#pragma once
// Errors as values: every operation that can fail returns its value or one message.
#include <expected>
#include <string>
#include <utility>

struct Error {
  std::string msg;  // one human-readable message, shown to the user as it stands
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string msg) { return std::unexpected(Error{std::move(msg)}); }

// Propagates a failure to the caller; otherwise yields the value (GNU statement expression).
#define TRY(expr)                                          \
  ({                                                       \
    auto&& lvTry_ = (expr);                                \
    if (!lvTry_) return std::unexpected(lvTry_.error());   \
    std::move(*lvTry_);                                    \
  })
// The same for Status, which has no value to yield.
#define TRY_STATUS(expr)                                   \
  do {                                                     \
    auto&& lvTry_ = (expr);                                \
    if (!lvTry_) return std::unexpected(lvTry_.error());   \
  } while (0)
