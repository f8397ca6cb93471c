# 64-bit Windows with Debian's MinGW-w64 cross compiler (the posix thread
# flavour, which GoogleTest needs), linked statically so that the programs
# import only KERNEL32.dll and msvcrt.dll. Lua and GoogleTest are built for
# it by ./dev.sh test-windows into build-windows/deps; everything runs under
# Wine, with a prefix of its own in build-windows/wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(HOST_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR}/../build-windows)
set(HOST_TARGET_ROOT ${HOST_WINDOWS_DIR}/deps)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${HOST_TARGET_ROOT})
set(CMAKE_PREFIX_PATH /)  # re-rooted to each of the two above
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No lua5.1.pc for Windows: CMake's FindLua51 finds the library in deps.
set(ENV{PKG_CONFIG_LIBDIR} ${HOST_TARGET_ROOT}/lib/pkgconfig)

include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${HOST_WINE})
