#pragma once
// The uninstaller's Windows side: message boxes, its own path, PowerShell, the autostart value,
// the file system as the removal sees it, and the detached clean-up command. Every operation
// here either works or does nothing; the uninstaller reports no failure.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "uninstall/plan.h"

namespace sys {

enum class icon { error, info };
// A message box without owner, titled "Lumavera", brought to the foreground.
void tell(std::string_view text, icon i);
// The same with Yes and No, Yes the default; true only when Yes was pressed.
bool ask(std::string_view text);

// This executable's full path in its long form (a start through an 8.3 name would otherwise
// hide the uninstaller and the product folder from the comparisons with listed names).
std::string ownPath();
std::string systemDir();   // such as C:\Windows\system32; "" when unknown
std::string systemRoot();  // such as C:\Windows; "" when unknown
bool exists(std::string_view path);  // the attribute query succeeds
std::string readText(std::string_view path);  // the file's bytes; "" on any failure

// Runs the script in a hidden Windows PowerShell, by its full path, and waits for its end.
void powershell(std::string_view script);

// Opens the key under HKEY_CURRENT_USER for reading and setting values, reads the string value
// and deletes it when ours(value) holds. Every failure leaves things as they are.
void deleteValueIf(std::string_view key, std::string_view name, const std::function<bool(std::string_view)>& ours);
// A key with subkeys stays.
void deleteKey(std::string_view key);

struct disk final : uninst::disk {
  std::optional<std::vector<uninst::entry>> list(const std::string& dir) override;
  void removeAll(const std::string& path) override;
  // The volume serial number and file index of what the name opens (GetFileInformationByHandle).
  uninst::probe identify(const std::string& path) override;
};

// Started with its window hidden, in a console of its own that has no window, with exactly the
// command's environment and working folder, inheriting no handle; not waited for.
void start(const uninst::command& c);

void sleep(std::chrono::milliseconds d);

}  // namespace sys
