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

# no DLL beside the executable: the C++ runtime, libgcc and winpthread are linked in
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(BRELKOM_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(BRELKOM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
      ${BRELKOM_WINE})
endif()
