# 64-bit IBM Z, big-endian: the cross compiler's C library, and the Lua and
# GoogleTest packages unpacked into a folder of their own, since they cannot
# be installed beside the build machine's; everything runs under qemu-user.
set(HOST_ARCH s390x)
set(HOST_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(HOST_LIBRARIES_IN_ROOT ON)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
