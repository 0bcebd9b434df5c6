#pragma once
// Thin wrappers over the Win32 window calls the installer and the uninstaller share.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace win {

// A text as a zero-terminated UTF-16 string. A text holding a NUL has no such form: it converts
// to a null pointer, which the callee then receives unchanged.
class u16 {
 public:
  explicit u16(std::string_view utf8);
  const wchar_t* get() const noexcept { return ok_ ? s_.c_str() : nullptr; }
  operator const wchar_t*() const noexcept { return get(); }

 private:
  std::wstring s_;
  bool ok_;
};

// MessageBoxW with its texts in UTF-8; the id of the button pressed.
int msgBox(HWND owner, std::string_view title, std::string_view text, UINT flags) noexcept;

unsigned systemDPI() noexcept;  // 96 when the system cannot tell
RECT workArea() noexcept;       // the primary display's work area, else the whole screen
unsigned windowDPI(HWND window) noexcept;  // its monitor's DPI; the system's when it cannot tell

void setLayered(HWND window, bool on) noexcept;
void setAlpha(HWND window, std::uint8_t alpha) noexcept;  // constant alpha of a layered window

}  // namespace win
