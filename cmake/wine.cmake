# For the Windows target HOST_WINDOWS_ARCH (x86_64 or i686): HOST_WINDOWS_DIR,
# its build folder, and HOST_WINE, the command that runs one of its programs
# under Wine, quietly, in a prefix of its own there (Mono and Gecko are not
# wanted in it). A 32-bit prefix must be made as one: WINEARCH=win32.
if(HOST_WINDOWS_ARCH STREQUAL "i686")
  get_filename_component(HOST_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR}/../build-windows-i686 ABSOLUTE)
  set(wine_loader /usr/lib/wine/wine)
  set(wine_arch win32)
else()
  get_filename_component(HOST_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR}/../build-windows ABSOLUTE)
  set(wine_loader /usr/lib/wine/wine64)
  set(wine_arch win64)
endif()
set(HOST_WINE env WINEPREFIX=${HOST_WINDOWS_DIR}/wine WINEARCH=${wine_arch} WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= ${wine_loader})
