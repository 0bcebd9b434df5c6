# The settings as the maker gives them: names that are no setting, and values the programs'
# texts and the page's link cannot carry, each stopping the configure with the setting named.
#   cmake -P tests/release/settings_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/settings.cmake)
set(faults 0)

lv_unknown_settings("LV_PAYLAOD;LV_PAYLOAD;LV_X;CMAKE_BUILD_TYPE;LV_VERSION;LV_SIGN_PKCS12;LV_FUZZ" unknown)
if(NOT unknown STREQUAL "LV_PAYLAOD;LV_X")
  message("unknown settings: got '${unknown}', expected LV_PAYLAOD;LV_X")
  math(EXPR faults "${faults} + 1")
endif()

string(ASCII 10 nl)
string(ASCII 9 tab)
string(ASCII 127 del)
# NAME|VALUE|a part of the refusal ("" when accepted)
foreach(row
    "LV_PUBLISHER_URL|https://orvandel.ca/|" "LV_PUBLISHER_URL|http://studio-nord.example:8080/fr/|"
    "LV_PUBLISHER_URL|https://exemple.ca/é/|"
    "LV_PUBLISHER_URL|javascript:alert(1)//|begin with http:// or https://"
    "LV_PUBLISHER_URL|https:///|begin with http:// or https://" "LV_PUBLISHER_URL|ftp://orvandel.ca/|begin with"
    "LV_PUBLISHER_URL|https://orvandel.ca|end with /" "LV_PUBLISHER_URL|https://orvandel.ca/a b/|a space"
    "LV_PUBLISHER_URL|https://orvandel.ca/\"x/|double quote" "LV_PUBLISHER_URL|https://orvandel.ca/\\/|backslash"
    "LV_PUBLISHER_URL|https://orvandel.ca/${tab}/|control character"
    "LV_PUBLISHER_URL|https://orvandel.ca/${del}/|control character"
    "LV_PUBLISHER|Studio Nord|" "LV_PUBLISHER|L'atelier de Zoé|" "LV_PUBLISHER|Studio \"Nord\"|double quote"
    "LV_PUBLISHER|Studio\\Nord|backslash" "LV_PUBLISHER|Studio${nl}Nord|control character"
    "LV_WEBVIEW2_URL|https://developer.microsoft.com/microsoft-edge/webview2/#download-section|"
    "LV_WEBVIEW2_URL|https://x/\"|double quote")
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 name)
  list(GET parts 1 value)
  list(LENGTH parts n)
  set(want "")
  if(n GREATER 2)
    list(GET parts 2 want)
  endif()
  lv_setting_error(${name} "${value}" err)
  if(want STREQUAL "" AND err)
    message("${name}='${value}': refused: ${err}")
    math(EXPR faults "${faults} + 1")
  elseif(want AND NOT err MATCHES "^${name} .*${want}")
    message("${name}='${value}': '${err}', expected the setting named and '${want}'")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults} settings rows failed")
endif()
