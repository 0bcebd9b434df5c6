#include "setup/layout.h"

#include "common/path.h"

namespace engine {

std::string productExe(std::string_view programDir) { return path::join(programDir, "Lumavera.exe"); }
std::string uninstaller(std::string_view programDir) {
  return path::join(programDir, "Désinstaller Lumavera.exe");
}
std::string configPath(std::string_view programDir) {
  return path::join(programDir, "Lumavera", "config.json");
}
std::string nodeExe(std::string_view programDir) {
  return path::join(programDir, "Lumavera", "runtime", "win32-x64", "node.exe");
}
std::string dataDir(std::string_view programDir) { return path::join(programDir, "Lumavera", "data"); }

}  // namespace engine
