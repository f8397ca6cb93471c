# Windows with Debian's MinGW-w64 cross compiler (the posix thread flavour,
# which GoogleTest needs), for HOST_WINDOWS, a Windows target of
# cmake/platforms.txt, whose row gives the compiler's triplet. The programs
# are linked statically so that they import only KERNEL32.dll and
# msvcrt.dll. Lua and GoogleTest are built for the target by ./dev.sh
# test-windows into setup/; everything runs under Wine, with a prefix of
# its own in the build folder.
set(CMAKE_SYSTEM_NAME Windows)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HOST_WINDOWS)
include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
set(triplet ${host_windows_triplet})
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${triplet})
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
# No link time in the PE header, so that a build can be made again exactly.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

set(HOST_TARGET_ROOT ${HOST_WINDOWS_SETUP})
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} ${HOST_TARGET_ROOT})
set(CMAKE_PREFIX_PATH /)  # re-rooted to each of the two above
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No lua5.1.pc for Windows: CMake's FindLua51 finds the library there.
set(ENV{PKG_CONFIG_LIBDIR} ${HOST_TARGET_ROOT}/lib/pkgconfig)

set(CMAKE_CROSSCOMPILING_EMULATOR ${HOST_WINE})
