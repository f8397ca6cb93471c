# 32-bit x86 (i686, x87 floating point): the i386 multiarch libraries; the
# programs and tests run natively.
set(HOST_ARCH i386)
set(HOST_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
