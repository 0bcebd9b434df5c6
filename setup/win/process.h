#pragma once
// Starting programs: hidden and waited for, or detached and left alone; the environment; the
// PowerShell runner.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "setup/win/fs.h"

namespace win {

// exe: the program's full path, used as is (never searched on PATH or in the current folder).
// cmdLine: the whole command line, program name first, already quoted (ps::commandLine); it is
// handed over as it stands, so cmd.exe's own rules can be met by the caller.
// Both kinds connect standard input, output and error to the NUL device and let the child
// inherit no other handle.

// Window hidden (STARTF_USESHOWWINDOW + SW_HIDE), CREATE_NO_WINDOW; waits without a time limit
// and answers the exit code. Fails (op "start" or "wait", path exe) when the program cannot be
// started or the wait fails.
// cwd "" keeps the current folder.
WinResult<DWORD> runHidden(std::string_view exe, std::string_view cmdLine, std::string_view cwd = "");

enum class window { shown, hidden };
// Starts without waiting and keeps no handle. cwd "" keeps the current folder. flags: creation
// flags such as DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP. Fails with op "start".
WinStatus startDetached(std::string_view exe, std::string_view cmdLine, std::string_view cwd,
                        DWORD flags, window win = window::shown);

// Windows PowerShell by its full path in the system folder:
// <system folder>\WindowsPowerShell\v1.0\powershell.exe.
WinResult<std::string> powershellExe();
// Runs the script hidden with -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand
// and waits, in the system folder. Fails when PowerShell cannot be started or ends with a code other than 0.
Status powershell(std::string_view script);

// First thing in each program: a drive without a medium (a card reader, an optical drive) fails
// the call that touches it instead of raising the system's "insert a disk" box, which would
// block that request's worker until someone answers it. Children inherit the mode.
void noErrorBoxes() noexcept;

// The variable's value; nothing when it is not set (GetEnvironmentVariableW, grown as needed).
std::optional<std::string> getenv(std::string_view name);

}  // namespace win
