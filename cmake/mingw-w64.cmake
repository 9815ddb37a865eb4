# Cross build for 64-bit Windows with Debian's MinGW-w64; the tests run under
# Wine. The posix-threads variant is preferred because GoogleTest may use
# std::mutex, which the win32 variant of GCC 12 lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELORIN_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${PELORIN_MINGW_PREFIX}-gcc-posix
             ${PELORIN_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${PELORIN_MINGW_PREFIX}-g++-posix
             ${PELORIN_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${PELORIN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PELORIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's wine64 package puts the 64-bit loader in /usr/lib/wine; calling it
# directly skips the wrapper script's hint about the missing 32-bit Wine.
find_program(PELORIN_WINE NAMES wine64 wine HINTS /usr/lib/wine
             NO_CMAKE_FIND_ROOT_PATH)
# That Wine has no preloader, so nothing holds the shared user data page at
# 0x7FFE0000 while the C library starts. The loader sits at 0x7D000000 and,
# with address-space randomisation, the heap begins anywhere in the gigabyte
# above it: now and then (one Wine process in several thousand; a test run
# starts about 90) the heap lies on that page, the process dies before it
# runs ("failed to map the shared user data") and the CreateProcess that
# started it fails with ERROR_INTERNAL_ERROR. Without randomisation
# (setarch -R, kept by every process Wine starts) the heap begins right
# after the loader, 48 MB below the page, every time.
find_program(PELORIN_SETARCH setarch NO_CMAKE_FIND_ROOT_PATH)
if(PELORIN_WINE AND PELORIN_SETARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELORIN_SETARCH} -R ${PELORIN_WINE})
elseif(PELORIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELORIN_WINE})
endif()

# GCC 12 reports -Wrestrict on std::string concatenation inlined at -O2 (GCC
# bug 105329), a false alarm that -Werror would turn into a failed build.
set(CMAKE_CXX_FLAGS_INIT -Wno-restrict)
