# 64-bit little-endian POWER, whose long double is IBM double-double: the
# ppc64el multiarch libraries; everything runs under qemu-user.
set(HOST_ARCH ppc64el)
set(HOST_TRIPLET powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CMAKE_LIBRARY_ARCHITECTURE powerpc64le-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
