#pragma once
// The whole install sequence, from the first progress report to "Terminé", over an interface to
// the system so that it runs natively in tests.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"
#include "setup/extract.h"
#include "setup/fsys.h"
#include "setup/layout.h"
#include "setup/options.h"

namespace engine {

// An open registry key under HKEY_CURRENT_USER; closed when destroyed.
struct regKey {
  virtual ~regKey() = default;
  virtual Status setString(const std::string& name, const std::string& value) = 0;  // REG_SZ
  virtual Status setDword(const std::string& name, std::uint32_t value) = 0;        // REG_DWORD
  virtual Status deleteValue(const std::string& name) = 0;  // a missing value is no error
};

enum class regAccess { all, setValue };  // KEY_ALL_ACCESS, KEY_SET_VALUE

struct installHost {
  virtual ~installHost() = default;
  virtual fileSystem& fs() = 0;
  virtual clock& clk() = 0;
  // Queues "onProgress(...)" in the page; never waits.
  virtual void progress(std::string_view label, std::string_view key, double percent) = 0;
  // Runs the script in a hidden PowerShell and waits for its end.
  virtual Status powershell(const std::string& script) = 0;
  // The full path of the PowerShell that powershell() starts, for the scripts that start it
  // again themselves.
  virtual Result<std::string> powershellExe() = 0;
  // Creates or opens the key (a path below HKEY_CURRENT_USER).
  virtual Result<std::unique_ptr<regKey>> openKey(const std::string& subkey, regAccess access) = 0;
  virtual std::string today() = 0;  // the local date as yyyymmdd
  virtual std::span<const std::uint8_t> uninstallerImage() = 0;
};

inline constexpr std::string_view uninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumavera";
inline constexpr std::string_view runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct regValue {
  std::string name;
  std::variant<std::string, std::uint32_t> value;  // REG_SZ or REG_DWORD
};
// The twelve values of the uninstall entry, in the order they are written.
std::vector<regValue> uninstallEntry(std::string_view programDir, std::uint64_t dirBytes,
                                     std::string_view today);

// "yyyymmdd": the year's four digits, then month and day on two each.
std::string dateText(int year, int month, int day);

// Runs the stop script, ignores its outcome, then pauses 600 ms.
void stopRunning(installHost& host, const std::string& folder);

// The install sequence: on failure, its one message for the page.
Status doInstall(std::span<const std::uint8_t> archive, const folders& dirs, const installOpts& opts,
                 installHost& host);

}  // namespace engine
