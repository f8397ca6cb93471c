# For the Windows target HOST_WINDOWS_ARCH (x86_64 or i686), from its row in
# cmake/platforms.txt: HOST_WINDOWS_SETUP, where ./dev.sh built Lua, luac5.1
# and GoogleTest for it; HOST_WINDOWS_DIR, its build folder;
# HOST_WINDOWS_MACHINE, the machine of its PE header; and HOST_WINE, the
# command that runs one of its programs under Wine, quietly, in a prefix of
# its own in the build folder (Mono and Gecko are not wanted in it).
include(${CMAKE_CURRENT_LIST_DIR}/platforms.cmake)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/platforms.txt rows
     REGEX "^windows  +[^ ]+  +${HOST_WINDOWS_ARCH}-w64-mingw32  ")
string(REGEX MATCH "^windows  +([^ ]+)" target "${rows}")
host_platform(windows "${CMAKE_MATCH_1}" platform)
list(GET platform 1 wine_arch)
list(GET platform 2 wine_loader)
list(GET platform 4 HOST_WINDOWS_MACHINE)
get_filename_component(HOST_WINDOWS_SETUP ${CMAKE_CURRENT_LIST_DIR}/../setup/windows-${CMAKE_MATCH_1}
                       ABSOLUTE)
if(wine_arch STREQUAL "win32")
  get_filename_component(HOST_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR}/../build-windows-${CMAKE_MATCH_1}
                         ABSOLUTE)
else()
  get_filename_component(HOST_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR}/../build-windows ABSOLUTE)
endif()
set(HOST_WINE env WINEPREFIX=${HOST_WINDOWS_DIR}/wine WINEARCH=${wine_arch} WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= ${wine_loader})
