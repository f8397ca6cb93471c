# HOST_WINE: the command that runs a Windows program under Wine, quietly,
# in the prefix under build-windows/ (Mono and Gecko are not wanted there).
get_filename_component(wine_prefix ${CMAKE_CURRENT_LIST_DIR}/../build-windows/wine ABSOLUTE)
set(HOST_WINE env WINEPREFIX=${wine_prefix} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
    /usr/lib/wine/wine64)
