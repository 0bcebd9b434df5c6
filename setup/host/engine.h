#pragma once
// The install worker and the product launch, on Windows: the request side of `install` and
// `launch`, and the seams the Wine tests use.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

namespace installer {

inline constexpr std::string_view msgBusy = "Une installation est déjà en cours.";
inline constexpr std::string_view msgNoExe = "Lumavera.exe introuvable.";

// Decodes and validates the options, starts the one install worker over these archive bytes
// and answers "null" at once. While a worker runs, another install is refused with msgBusy and
// starts nothing. The bytes must outlive the worker (the product passes its embedded payload).
Result<std::string> install(std::span<const std::uint8_t> archive, std::string_view optsJson);

// True from just before the install worker starts until its end is queued for the page.
bool installing();

// Starts <folder>\Lumavera.exe detached, the folder as working folder; no wait. A folder that
// is empty or not absolute is never looked up relative to the current folder: msgNoExe.
Status launchAt(const std::string& folder);

// Where the worker's page calls (onProgress, onError, onDone) go: ui::eval unless a test sets
// its own; an empty function restores ui::eval. Set it while no worker runs.
void setPageSink(std::function<void(std::string)> sink);
// The remembered program folder ("" at start): set after each successful install.
std::string rememberedFolder();
// Remembers folder unless one is remembered already; answers the one remembered now.
std::string rememberIfEmpty(const std::string& folder);
void forgetFolder();  // for tests: back to the state at start

}  // namespace installer
