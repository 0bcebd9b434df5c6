#include "setup/host/runtime.h"

#include <windows.h>

#include <vector>

#include "setup/win/handle.h"

namespace runtime {
namespace {

// EdgeUpdate application ids of the WebView2 runtime's channels, most stable first. (The Edge
// browser's own ids are not usable by a web view.)
constexpr const wchar_t* kChannels[] = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",  // stable
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // beta
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // dev
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // canary
};

// Older runtimes lack the interfaces the host relies on; a leftover "0.0.0.0" registration
// also lands here and is skipped.
constexpr version kMinimum{86, 0, 616, 0};

// The architecture of this process, not of Windows: an x64 process on ARM64 loads x64 code.
#if defined(__x86_64__) || defined(_M_X64)
constexpr wchar_t kArch[] = L"x64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr wchar_t kArch[] = L"arm64";
#else
constexpr wchar_t kArch[] = L"x86";
#endif

// The REG_SZ value EBWebView of a channel's ClientState key, or nothing.
std::optional<std::wstring> readFolder(HKEY root, const wchar_t* channel) {
  std::wstring path = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";
  path += channel;
  win::unique_hkey key;
  // The updater registers in the 32-bit view (WOW6432Node under HKLM); HKCU\Software is not
  // redirected, so the flag is harmless there.
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, key.put()) != ERROR_SUCCESS)
    return std::nullopt;
  std::vector<wchar_t> buf(260);
  for (;;) {
    DWORD bytes = DWORD(buf.size() * sizeof(wchar_t));
    LSTATUS s = RegGetValueW(key.get(), nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, buf.data(), &bytes);
    if (s == ERROR_MORE_DATA) {
      buf.resize(bytes / sizeof(wchar_t) + 1);
      continue;
    }
    if (s != ERROR_SUCCESS) return std::nullopt;
    return std::wstring(buf.data());
  }
}

struct candidate {
  version ver;
  std::wstring dll;
};

std::optional<candidate> inspect(HKEY root, const wchar_t* channel) {
  auto folder = readFolder(root, channel);
  if (!folder) return std::nullopt;
  while (!folder->empty() && (folder->back() == L'\\' || folder->back() == L'/')) folder->pop_back();
  // Only an absolute folder: a relative one would be looked up from the current folder.
  const std::wstring& f = *folder;
  bool absolute = (f.size() >= 3 && f[1] == L':' && (f[2] == L'\\' || f[2] == L'/')) ||
                  (f.size() >= 2 && (f[0] == L'\\' || f[0] == L'/') && (f[1] == L'\\' || f[1] == L'/'));
  if (!absolute) return std::nullopt;
  auto ver = parseVersion(f);
  if (!ver || *ver < kMinimum) return std::nullopt;
  std::wstring dll = *folder + L"\\EBWebView\\" + kArch + L"\\EmbeddedBrowserWebView.dll";
  DWORD attrs = GetFileAttributesW(dll.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  return candidate{*ver, std::move(dll)};
}

}  // namespace

std::optional<version> parseVersion(std::wstring_view folder) {
  auto cut = folder.find_last_of(L"\\/");
  std::wstring_view last = cut == std::wstring_view::npos ? folder : folder.substr(cut + 1);
  version v{};
  for (std::size_t i = 0; i < v.size(); ++i) {
    std::size_t end = i + 1 < v.size() ? last.find(L'.') : last.size();
    if (end == std::wstring_view::npos || end == 0 || end > 9) return std::nullopt;
    unsigned n = 0;
    for (wchar_t c : last.substr(0, end)) {
      if (c < L'0' || c > L'9') return std::nullopt;
      n = n * 10 + unsigned(c - L'0');
    }
    v[i] = n;
    last.remove_prefix(i + 1 < v.size() ? end + 1 : end);
  }
  return v;
}

std::optional<std::wstring> findClientDll() {
  for (const wchar_t* channel : kChannels) {
    auto machine = inspect(HKEY_LOCAL_MACHINE, channel);
    auto user = inspect(HKEY_CURRENT_USER, channel);
    if (machine && (!user || machine->ver >= user->ver)) return std::move(machine->dll);
    if (user) return std::move(user->dll);
  }
  return std::nullopt;
}

}  // namespace runtime
