# Cross build of a 64-bit Windows brelkom.exe with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64-posix). The tests run under wine (package wine64), in a prefix of the build
# directory's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# no DLL beside the executable: the C++ runtime, libgcc and winpthread are linked in; and no
# time of linking in its header, so that two builds of one tree give the same bytes
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# The tests run through build-dir/wine-env.sh, which sets the wine environment (the one place it
# is written) and runs its arguments: wine and brelkom.exe for the tests, the wine server and
# wineboot for CI.
find_program(BRELKOM_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(BRELKOM_WINE)
  file(WRITE ${CMAKE_BINARY_DIR}/wine-env.sh
       "#!/bin/sh\n"
       "# wine in a prefix of this build directory's own, quiet, without Mono or Gecko; in a\n"
       "# UTF-8 locale whatever the caller's, as wine maps the Unix names of files (the tests'\n"
       "# UTF-8 names, such as 日本.bas) to Windows ones by the locale's character set\n"
       "export WINEPREFIX='${CMAKE_BINARY_DIR}/wineprefix' WINEDEBUG=-all"
       " WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=C.UTF-8\n"
       "exec \"$@\"\n")
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_BINARY_DIR}/wine-env.sh ${BRELKOM_WINE})
endif()
