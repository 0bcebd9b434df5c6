#pragma once
// Microsoft's WebView2.h, from the SDK the build fetches (cmake/webview2.cmake). Its IIDs are
// selectany definitions, and the static loader carries its own copies of some as MSVC COMDATs,
// which GNU ld takes for duplicates of ours: here they are weak, and one copy wins.
#include <windows.h>
#define selectany weak
#include <WebView2.h>
#undef selectany
