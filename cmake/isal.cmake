# Intel's ISA-L (the zip reader's inflate and CRC-32), built from Debian 12's source package with
# nasm for whichever target this configuration builds: MinGW-w64 for Windows, the host natively.
# The package is fetched once into LV_DEPS_DIR (shared by every build folder of the tree) and
# checked against the pinned sums; from then on a build needs no network.
set(LV_ISAL_VERSION 2.30.0-5)
set(LV_ISAL_DSC_SHA256 f0376ddb24f0126641161054002a251ba48b52c2e28fe29cc7b5106e9f0938a8)
set(LV_ISAL_ORIG_SHA256 f363f1be3d657d5676cef5253ee2233e60116e2fa9c9de86881185bf81e0e4b8)
set(LV_DEPS_DIR ${CMAKE_SOURCE_DIR}/build/deps CACHE PATH "Where fetched dependency sources are kept")

set(_pkg ${LV_DEPS_DIR}/libisal)
file(MAKE_DIRECTORY ${_pkg})
# Several build folders may be configured at once; one fetch serves them all.
file(LOCK ${_pkg}.lock GUARD PROCESS TIMEOUT 600)
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/isal-fetch.sh ${_pkg} ${LV_ISAL_VERSION}
                        ${LV_ISAL_DSC_SHA256} ${LV_ISAL_ORIG_SHA256}
                RESULT_VARIABLE _rc)
file(LOCK ${_pkg}.lock RELEASE)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "ISA-L ${LV_ISAL_VERSION}: fetching Debian's source package failed")
endif()

# Unpacked with Debian's patches and ours applied, once per build folder (each builds for its own
# target) and again whenever our patch changes.
set(LV_ISAL_SRC ${CMAKE_BINARY_DIR}/isal/libisal-${LV_ISAL_VERSION})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/isal-bmi2.patch)
file(MD5 ${CMAKE_CURRENT_LIST_DIR}/isal-bmi2.patch _patch)
set(_stamp ${LV_ISAL_SRC}/.unpacked-${_patch})
if(NOT EXISTS ${_stamp})
  file(REMOVE_RECURSE ${LV_ISAL_SRC})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/isal)
  execute_process(COMMAND dpkg-source --require-strong-checksums -x ${_pkg}/libisal_${LV_ISAL_VERSION}.dsc ${LV_ISAL_SRC}
                  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "ISA-L ${LV_ISAL_VERSION}: dpkg-source failed: ${_err}")
  endif()
  execute_process(COMMAND patch -p1 --quiet -i ${CMAKE_CURRENT_LIST_DIR}/isal-bmi2.patch
                  WORKING_DIRECTORY ${LV_ISAL_SRC} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "ISA-L ${LV_ISAL_VERSION}: isal-bmi2.patch does not apply")
  endif()
  file(TOUCH ${_stamp})
endif()

# The library's own makefile and flags (-O2, NDEBUG, no debug information), plus: no build path
# in the objects; natively under the sanitizers, its C is instrumented like ours. Its assembly
# cannot be: what it reads and writes there goes unchecked.
set(_cflags "-Wall -ffile-prefix-map=${LV_ISAL_SRC}=isal")
set(_arch "")
if(WIN32)
  set(_arch mingw)
elseif(LV_FUZZ)
  string(APPEND _cflags " -fsanitize=fuzzer-no-link,address")
elseif(LV_SANITIZE)
  string(APPEND _cflags " -fsanitize=address -fno-omit-frame-pointer")
endif()
cmake_host_system_information(RESULT _jobs QUERY NUMBER_OF_LOGICAL_CORES)
set(LV_ISAL_LIB ${LV_ISAL_SRC}/bin/isa-l.a)
add_custom_command(OUTPUT ${LV_ISAL_LIB}
  COMMAND sh -c "make -j${_jobs} -f Makefile.unx \"$@\" bin/isa-l.a >build.log 2>&1 || { cat build.log; exit 1; }" make
          arch=${_arch} AS=nasm CC=${CMAKE_C_COMPILER} AR=${CMAKE_AR} "CFLAGS_${_arch}=${_cflags}"
  WORKING_DIRECTORY ${LV_ISAL_SRC}
  DEPENDS ${_stamp}
  COMMENT "Building ISA-L ${LV_ISAL_VERSION}"
  VERBATIM)
add_custom_target(isal_build DEPENDS ${LV_ISAL_LIB})
# Its copyright file, for the programs' third-party notices (setup/CMakeLists.txt).
set_property(GLOBAL PROPERTY LV_ISAL_COPYRIGHT ${LV_ISAL_SRC}/debian/copyright)
set_property(GLOBAL PROPERTY LV_ISAL_VERSION ${LV_ISAL_VERSION})
