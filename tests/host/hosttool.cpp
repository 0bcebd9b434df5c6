// The scenario driver's hands inside the prefix: installs or removes the stand-in web view
// runtime, reads a message box as a screen reader would (by its title, then its texts), and
// stands in for the browser that the shell would start for a URL.
//   hosttool install VERSION      the stand-in registered for the current user
//   hosttool uninstall            no runtime registered at all
//   hosttool boxtext TITLE        waits for a top-level window TITLE on screen; prints its
//                                 children's texts as one JSON list
//   hosttool open FOLDER URL      writes URL and a line feed as one record of FOLDER (see
//                                 tests/stub/record.h)
//   hosttool foreground TITLE     waits until the foreground window is titled TITLE (any of
//                                 several so titled), so that the next key pressed goes to it
//   hosttool gone TITLE           waits until no top-level window is titled TITLE
//   hosttool answer TITLE ID      waits for a message box titled TITLE on screen and presses its
//                                 button of id ID, as a click on it would: one box of several alike
//   hosttool close TITLE          waits for the installer window TITLE and posts it WM_CLOSE,
//                                 as Alt+F4 or the taskbar would
//   hosttool alphas TITLE         waits for the installer window TITLE, then watches it until it
//                                 is gone; prints each change of its constant alpha as one JSON
//                                 list, -1 where the window was not layered (drawn opaque)
//   hosttool short PATH           prints PATH's short (8.3) form as GetShortPathNameW gives it;
//                                 fails when the system has none other than PATH itself
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "tests/standin/webview/install.h"
#include "tests/stub/record.h"

namespace {

std::string utf8(const std::wstring& w) { return text::utf8(std::u16string(w.begin(), w.end())); }

// A box's window exists before its dialog procedure has set its text and taken away the buttons
// it does not show, and is displayed only after that (WM_INITDIALOG is "sent to the dialog box
// procedure immediately before a dialog box is displayed"): a box is read or answered once it
// is visible, never while it is being made.
HWND shownWindow(const wchar_t* title) {
  struct Find {
    const wchar_t* title;
    HWND found;
  } find{title, nullptr};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto& f = *reinterpret_cast<Find*>(p);
        wchar_t now[256];
        if (!IsWindowVisible(w) || GetWindowTextW(w, now, 256) <= 0 || wcscmp(now, f.title) != 0) return TRUE;
        f.found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

int boxText(const wchar_t* title) {
  HWND box = nullptr;
  for (int i = 0; i < 1200 && !(box = shownWindow(title)); ++i) Sleep(100);
  if (!box) return 4;
  json::Array texts;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM out) -> BOOL {
        std::wstring t(GetWindowTextLengthW(child) + 1, L'\0');
        t.resize(GetWindowTextW(child, t.data(), int(t.size())));
        reinterpret_cast<json::Array*>(out)->push_back(utf8(t));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  const std::string s = json::encode(texts);
  std::fwrite(s.data(), 1, s.size(), stdout);
  return 0;
}

// Polled with a limit that only catches a hang (two minutes).
int foreground(const wchar_t* title) {
  for (int i = 0; i < 12000; ++i) {
    wchar_t now[256];
    HWND w = GetForegroundWindow();
    if (w && GetWindowTextW(w, now, 256) > 0 && wcscmp(now, title) == 0) return 0;
    Sleep(10);
  }
  return 4;
}

int gone(const wchar_t* title) {
  for (int i = 0; i < 12000; ++i) {
    if (!FindWindowW(nullptr, title)) return 0;
    Sleep(10);
  }
  return 4;
}

int answer(const wchar_t* title, int id) {
  for (int i = 0; i < 12000; ++i) {
    HWND box = shownWindow(title);
    if (HWND button = box ? GetDlgItem(box, id) : nullptr)
      return PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)) ? 0 : 1;
    Sleep(10);
  }
  return 4;
}

int close(const wchar_t* title) {
  for (int i = 0; i < 12000; ++i) {
    if (HWND w = FindWindowW(L"LumaveraSetup", title)) return PostMessageW(w, WM_CLOSE, 0, 0) ? 0 : 1;
    Sleep(10);
  }
  return 4;
}

int alphas(const wchar_t* title) {
  HWND w = nullptr;
  for (int i = 0; i < 120000 && !(w = FindWindowW(L"LumaveraSetup", title)); ++i) Sleep(1);
  if (!w) return 4;
  json::Array seen;
  int last = -2;
  while (IsWindow(w)) {
    BYTE alpha = 0;
    DWORD flags = 0;
    const bool layered = GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_LAYERED;
    // A layered window whose alpha was never set is not drawn at all: nothing to record yet.
    const int now = !layered ? -1
                    : GetLayeredWindowAttributes(w, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) ? alpha
                                                                                                   : last;
    if (!IsWindow(w)) break;  // destroyed meanwhile: what was read belongs to no window
    if (now != last) seen.push_back(now);
    last = now;
    Sleep(1);
  }
  const std::string s = json::encode(seen);
  std::fwrite(s.data(), 1, s.size(), stdout);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  if (verb == L"install" && argc == 3)
    return standin::install(standin::scope::perUser, argv[2]).empty() ? 1 : 0;
  if (verb == L"uninstall") {
    standin::uninstall();
    return 0;
  }
  if (verb == L"boxtext" && argc == 3) return boxText(argv[2]);
  if (verb == L"alphas" && argc == 3) return alphas(argv[2]);
  if (verb == L"foreground" && argc == 3) return foreground(argv[2]);
  if (verb == L"gone" && argc == 3) return gone(argv[2]);
  if (verb == L"answer" && argc == 4) return answer(argv[2], _wtoi(argv[3]));
  if (verb == L"close" && argc == 3) return close(argv[2]);
  if (verb == L"short" && argc == 3) {
    std::wstring buf(32768, L'\0');
    const DWORD n = GetShortPathNameW(argv[2], buf.data(), DWORD(buf.size()));
    if (n == 0 || n >= buf.size() || buf.compare(0, n, argv[2]) == 0) return 1;
    std::fputs(utf8(buf.substr(0, n)).c_str(), stdout);
    return 0;
  }
  if (verb == L"open" && argc == 4) {
    const std::string line = utf8(argv[3]) + "\n";
    return lvWriteRecord(argv[2], line.data(), DWORD(line.size())) ? 0 : 1;
  }
  std::fputs("usage: hosttool install VERSION | uninstall | boxtext TITLE | foreground TITLE | gone TITLE | answer TITLE ID | close TITLE | alphas TITLE | open FOLDER URL | short PATH\n", stderr);
  return 2;
}
