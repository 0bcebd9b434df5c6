# Optional Authenticode signing of a shipped program, right after it is linked (so the uninstaller
# is signed before the installer embeds it). Set LV_SIGN_PKCS12 to a PKCS#12 file; its password is
# read from the file LV_SIGN_PASSFILE, never from the command line or the build log.
set(LV_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 certificate and key for Authenticode signing (empty: unsigned)")
set(LV_SIGN_PASSFILE "" CACHE FILEPATH "File holding the PKCS#12 password")
set(LV_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server (empty: none, reproducible)")

# The signing time is the source date, so that a signed build is reproducible too.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(LV_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE LV_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT LV_SOURCE_DATE_EPOCH)
    set(LV_SOURCE_DATE_EPOCH 1767225600)  # 2026-01-01
  endif()
endif()

function(lv_sign target description)
  if(NOT LV_SIGN_PKCS12)
    return()
  endif()
  if(NOT LV_SIGN_PASSFILE)
    message(FATAL_ERROR "LV_SIGN_PKCS12 needs LV_SIGN_PASSFILE")
  endif()
  set(ts)
  if(LV_SIGN_TIMESTAMP_URL)
    set(ts -ts ${LV_SIGN_TIMESTAMP_URL})
  endif()
  # The signature is made after each link: a new certificate or password at the same path
  # links the program again, so it is signed again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${LV_SIGN_PKCS12} ${LV_SIGN_PASSFILE})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND osslsigncode sign -pkcs12 ${LV_SIGN_PKCS12} -readpass ${LV_SIGN_PASSFILE} -h sha256
            -n ${description} -i ${LV_PUBLISHER_URL} -time ${LV_SOURCE_DATE_EPOCH} ${ts}
            -in $<TARGET_FILE:${target}> -out $<TARGET_FILE:${target}>.signed
    COMMAND ${CMAKE_COMMAND} -E rename $<TARGET_FILE:${target}>.signed $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
