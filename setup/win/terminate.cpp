// Load-bearing, though nothing calls it by name: libstdc++'s default terminate handler writes the
// exception's demangled type to a standard error that a GUI program does not have, and brings
// the demangler and printf (about 140 KB) into both programs. Ours only ends the process.
#include <cstdlib>

namespace __gnu_cxx {
[[noreturn]] void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
