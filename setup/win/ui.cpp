#include "setup/win/ui.h"

#include "common/text.h"
#include "setup/win/dll.h"

namespace win {

u16::u16(std::string_view utf8) : ok_(!text::hasNul(utf8)) {
  if (!ok_) return;
  const std::u16string w = text::utf16(utf8);
  s_.assign(w.begin(), w.end());
}

int msgBox(HWND owner, std::string_view title, std::string_view text, UINT flags) noexcept {
  try {
    return MessageBoxW(owner, u16(text), u16(title), flags);
  } catch (...) {  // out of memory for the texts: no box to show
    return 0;
  }
}

unsigned systemDPI() noexcept {
  // Windows 10 1607 and later; looked up so that the program still starts where it is missing.
  using Fn = UINT(WINAPI*)();
  static const Fn getDpiForSystem = systemEntry<Fn>(L"user32.dll", "GetDpiForSystem");
  const UINT dpi = getDpiForSystem ? getDpiForSystem() : 0;
  return dpi ? dpi : 96;
}

unsigned windowDPI(HWND window) noexcept {
  // Windows 10 1607 and later, like GetDpiForSystem.
  using Fn = UINT(WINAPI*)(HWND);
  static const Fn getDpiForWindow = systemEntry<Fn>(L"user32.dll", "GetDpiForWindow");
  const UINT dpi = getDpiForWindow ? getDpiForWindow(window) : 0;
  return dpi ? dpi : systemDPI();
}

RECT workArea() noexcept {
  RECT r{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return r;
  return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void setLayered(HWND window, bool on) noexcept {
  LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  style = on ? (style | WS_EX_LAYERED) : (style & ~LONG_PTR(WS_EX_LAYERED));
  SetWindowLongPtrW(window, GWL_EXSTYLE, style);
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void setAlpha(HWND window, std::uint8_t alpha) noexcept {
  SetLayeredWindowAttributes(window, 0, alpha, LWA_ALPHA);
}

}  // namespace win
