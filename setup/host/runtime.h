#pragma once
// Finds the installed Evergreen WebView2 runtime without Microsoft's loader: the client library
// (EmbeddedBrowserWebView.dll) of the best installed runtime, from the EdgeUpdate registration.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

using version = std::array<unsigned, 4>;

// The four numbers of a versioned runtime folder's last element ("131.0.2903.146");
// nothing unless it is exactly four dot-separated decimal numbers.
std::optional<version> parseVersion(std::wstring_view folder);

// Full path of the client library of the runtime to load, or nothing when none is installed.
// Channels are tried most stable first; within a channel the machine-wide and the per-user
// registrations are both read and the higher version wins (machine-wide on a tie).
// A registration whose version is implausible or whose library file is missing is skipped.
std::optional<std::wstring> findClientDll();

}  // namespace runtime
