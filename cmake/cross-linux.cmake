# Shared by the Linux toolchain files: Debian's cross compiler for
# HOST_TRIPLET, the target's libraries from Debian, and the folder where
# ./dev.sh test-arch unpacks the target's own packages (luac5.1 among them).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${HOST_TRIPLET}-g++)
set(HOST_TARGET_ROOT ${CMAKE_CURRENT_LIST_DIR}/../build-${HOST_ARCH}/sysroot)

# pkg-config must see the target's lua5.1.pc, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig)
if(HOST_LIBRARIES_IN_ROOT)
  set(ENV{PKG_CONFIG_LIBDIR} ${HOST_TARGET_ROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${HOST_TARGET_ROOT})
  set(CMAKE_FIND_ROOT_PATH ${HOST_TARGET_ROOT})
  # luaconf.h includes a header from the multiarch folder.
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
      ${HOST_TARGET_ROOT}/usr/include/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
