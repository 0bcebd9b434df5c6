#pragma once
// PowerShell: the texts of the scripts the installer runs, their encoding for -EncodedCommand,
// and the command line that starts the hidden runner. Every outside text enters a script only
// through psq.
#include <string>
#include <string_view>
#include <vector>

namespace ps {

// A single-quoted PowerShell literal: the apostrophe and the typographic single quotes
// U+2018..U+201B doubled, nothing else escaped ($, backtick, " and \ stand for themselves).
std::string psq(std::string_view text);

// Base64 of the script's UTF-16LE bytes, no byte-order mark; a bad UTF-8 byte becomes U+FFFD.
std::string encPS(std::string_view script);

// The runner's arguments after the program name:
// -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand <encPS(script)>.
std::vector<std::string> runnerArgs(std::string_view script);

// One argument quoted so that CommandLineToArgvW (and the C runtime) give it back unchanged.
std::string quoteArg(std::string_view arg);
// args[0] is the program, quoted by the simpler rule that applies to it (no escapes: it is put
// between double quotes when it is empty or holds a blank or a tab); the rest through quoteArg,
// one blank between them.
std::string commandLine(const std::vector<std::string>& args);

// Stops, by force, every process started from the folder or below it. Trailing backslashes are
// removed and exactly one is appended, so the match is whole-component.
std::string stopScript(std::string_view folder);

// Start-menu shortcuts to the product and the uninstaller; the desktop shortcut made, or removed
// when desktop is false. Lines joined by LF, none after the last.
std::string shortcutScript(std::string_view programDir, bool desktop);

// Deletes then adds the inbound rule "Lumavera" for the product's server runtime.
std::string firewallScript(std::string_view programDir);
// Runs the firewall script in a second, elevated PowerShell and waits for it. powershellExe is
// that PowerShell's full path: Start-Process would look a bare name up on the PATH it inherits,
// where a folder the user can write to could put its own program in front of the prompt that
// grants administrator rights.
std::string elevationCommand(std::string_view powershellExe, std::string_view firewallScript);

}  // namespace ps
