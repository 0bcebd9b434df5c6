#pragma once
// The request handlers that run on a worker of their own. Each answers the JSON text of the
// reply value ("null" when there is none) or the failure's message.
#include <string>
#include <string_view>

#include "common/error.h"

namespace services {

// What the page is told when a handler fails without a message of its own (out of memory, a
// thread that cannot be had): never a C++ library's text, which is English.
inline constexpr std::string_view msgUnexpected = "Erreur inattendue.";

Result<std::string> info();                                                // "info"
Result<std::string> freeMB(const std::string& folder);                     // "free"
Result<std::string> listDir(const std::string& folder);                    // "listDir"
Result<std::string> mkSub(const std::string& parent, const std::string& name);  // "mkdir"
// optsJson: the raw JSON text of the request's first parameter, "" when it has none.
Result<std::string> install(std::string_view optsJson);                    // "install"
Result<std::string> launch();                                              // "launch"

}  // namespace services
