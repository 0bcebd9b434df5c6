#pragma once
// The names inside the program folder on which the installer and the uninstaller rely.
#include <string>
#include <string_view>

namespace engine {

std::string productExe(std::string_view programDir);   // Lumavera.exe
std::string uninstaller(std::string_view programDir);  // Désinstaller Lumavera.exe
std::string configPath(std::string_view programDir);   // Lumavera\config.json
std::string nodeExe(std::string_view programDir);      // Lumavera\runtime\win32-x64\node.exe
std::string dataDir(std::string_view programDir);      // Lumavera\data

}  // namespace engine
