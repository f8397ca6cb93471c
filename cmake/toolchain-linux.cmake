# Another Linux architecture: HOST_ARCH names it, as Debian does and
# cmake/platforms.txt lists it. Debian's cross compiler, the target's
# libraries from Debian, and the folder where ./dev.sh unpacks the target's
# own packages when it sets the architecture up (luac5.1 among them).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HOST_ARCH HOST_RUNS_NATIVELY)
include(${CMAKE_CURRENT_LIST_DIR}/platforms.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/native.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/setup.cmake)
host_platform(linux "${HOST_ARCH}" arch)
foreach(what GNU_TYPE GNU_CPU MULTIARCH)
  execute_process(COMMAND dpkg-architecture -a ${HOST_ARCH} -qDEB_HOST_${what}
                  OUTPUT_VARIABLE host_${what} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${host_GNU_CPU})
set(CMAKE_LIBRARY_ARCHITECTURE ${host_MULTIARCH})
set(CMAKE_CXX_COMPILER ${host_GNU_TYPE}-g++)
host_setup(sysroot ${HOST_ARCH} HOST_TARGET_ROOT)

# pkg-config must see the target's lua5.1.pc, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig)
if(arch_packages STREQUAL "unpacked")
  # pkg-config cannot take a space in the folder's path: CMake's own search
  # finds the library there instead, and libm in the cross compiler's C
  # library.
  set(CMAKE_DISABLE_FIND_PACKAGE_PkgConfig TRUE)
  set(CMAKE_FIND_ROOT_PATH ${HOST_TARGET_ROOT} /usr/${host_GNU_TYPE})
  # luaconf.h includes a header from the multiarch folder.
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
      ${HOST_TARGET_ROOT}/usr/include/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Where this machine cannot run the target's programs, as a probe finds,
# qemu-user does, with the cross compiler's C library where the target's is
# not installed.
if(NOT DEFINED HOST_RUNS_NATIVELY)
  host_runs_natively(${host_GNU_TYPE} HOST_RUNS_NATIVELY)
endif()
if(NOT HOST_RUNS_NATIVELY)
  if(arch_qemu STREQUAL "-")
    message(FATAL_ERROR "This machine cannot run ${HOST_ARCH}'s programs, and "
                        "cmake/platforms.txt names no qemu-user program for it")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${arch_qemu})
  if(arch_packages STREQUAL "unpacked")
    # The loader of -L's folder would otherwise take the C library that
    # ld.so.cache names, the machine's multiarch one where that is
    # installed: another version than its own, which ends the program.
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -L /usr/${host_GNU_TYPE} -E
         LD_LIBRARY_PATH=/usr/${host_GNU_TYPE}/lib)
  endif()
endif()
