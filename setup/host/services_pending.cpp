// Temporary, until the request handlers land: every worker request is answered as unknown.
#include "setup/host/services.h"

namespace services {

Result<std::string> info() { return fail("action inconnue"); }
Result<std::string> freeMB(const std::string&) { return fail("action inconnue"); }
Result<std::string> listDir(const std::string&) { return fail("action inconnue"); }
Result<std::string> mkSub(const std::string&, const std::string&) { return fail("action inconnue"); }
Result<std::string> install(std::string_view) { return fail("action inconnue"); }
Result<std::string> launch() { return fail("action inconnue"); }

}  // namespace services
