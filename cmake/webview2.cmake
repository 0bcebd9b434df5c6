# Microsoft's WebView2 SDK (the NuGet package Microsoft.Web.WebView2): its WebView2.h for the
# host, the stand-in runtime and the Wine tests, and its static loader, linked into the
# installer. Fetched once into LV_DEPS_DIR with the .NET SDK's client and checked against the
# pinned SHA-512 of the .nupkg; from then on a build needs no network.
set(LV_WEBVIEW2_VERSION 1.0.4314.35)
set(LV_WEBVIEW2_NUPKG_SHA512 cOaiVqP3BmQHMnxGpZzANM22tUXgycrisyJHjIGNzIaMsm8iXj7Kx+ceYg+RbYwJtzT009qfcFTocvVLY+ekMw==)
set(LV_DEPS_DIR ${CMAKE_SOURCE_DIR}/build/deps CACHE PATH "Where fetched dependency sources are kept")

set(_dest ${LV_DEPS_DIR}/webview2)
file(MAKE_DIRECTORY ${_dest})
file(LOCK ${_dest}.lock GUARD PROCESS TIMEOUT 600)
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/webview2-fetch.sh ${_dest} ${LV_WEBVIEW2_VERSION}
                        ${LV_WEBVIEW2_NUPKG_SHA512}
                RESULT_VARIABLE _rc)
file(LOCK ${_dest}.lock RELEASE)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "WebView2 SDK ${LV_WEBVIEW2_VERSION}: fetching the NuGet package failed")
endif()
set(LV_WEBVIEW2_DIR ${_dest}/microsoft.web.webview2/${LV_WEBVIEW2_VERSION})

# The header includes "EventToken.h", which MinGW-w64 spells eventtoken.h.
set(_gen ${CMAKE_BINARY_DIR}/webview2/include)
file(WRITE ${_gen}/EventToken.h.new "#pragma once\n#include <eventtoken.h>\n")
file(COPY_FILE ${_gen}/EventToken.h.new ${_gen}/EventToken.h ONLY_IF_DIFFERENT)
add_library(lvwebview2_sdk INTERFACE)
target_include_directories(lvwebview2_sdk SYSTEM INTERFACE ${LV_WEBVIEW2_DIR}/build/native/include ${_gen})

# The static loader, re-packed for GNU ld: each member without its .drectve section (MSVC
# linker directives, which ld reads as corrupt) and its CodeView debug sections, in a
# deterministic archive. The re-packing fails, naming them, on any symbol the library needs
# from outside or any directive it carries that webview2-loader.allowed does not list.
set(LV_WEBVIEW2_LOADER ${CMAKE_BINARY_DIR}/webview2/libWebView2LoaderStatic.a)
add_custom_command(OUTPUT ${LV_WEBVIEW2_LOADER}
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/webview2-repack.sh ${LV_WEBVIEW2_DIR}/build/native/x64/WebView2LoaderStatic.lib
          ${LV_WEBVIEW2_LOADER} ${CMAKE_CURRENT_LIST_DIR}/webview2-loader.allowed
          ${CMAKE_OBJCOPY} ${CMAKE_AR} ${CMAKE_NM}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/webview2-repack.sh ${CMAKE_CURRENT_LIST_DIR}/webview2-loader.allowed
          ${LV_WEBVIEW2_DIR}/build/native/x64/WebView2LoaderStatic.lib
  COMMENT "Re-packing Microsoft's WebView2 loader")
add_custom_target(lvwebview2_loader_lib DEPENDS ${LV_WEBVIEW2_LOADER})
