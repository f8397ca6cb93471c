# The Windows target HOST_WINDOWS, a key of cmake/platforms.txt: each
# column of its row as host_windows_NAME, and HOST_WINDOWS_SETUP, where
# ./dev.sh built its Lua, luac5.1 and GoogleTest; HOST_WINE, the command
# that runs one of its programs under Wine in a prefix of the build
# folder's own.
#
# host_wine_env(TARGET PREFIX OUT): the environment, as `env` and its
# assignments, in which Wine runs TARGET's programs quietly in the Wine
# prefix PREFIX, with neither Mono nor Gecko in it. As a script, it prints
# those words one a line, for dev.sh:
#   cmake -DTARGET=x64 -DPREFIX=/some/folder -P cmake/wine.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/platforms.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/setup.cmake)

function(host_wine_env target prefix out)
  host_platform(windows "${target}" wine)
  set(${out} env WINEPREFIX=${prefix} WINEARCH=${wine_winearch} WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  host_wine_env("${TARGET}" "${PREFIX}" words)
  foreach(word IN LISTS words)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${word}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  return()
endif()

if(NOT HOST_WINDOWS)
  host_platforms(windows targets)
  message(FATAL_ERROR "HOST_WINDOWS names no Windows target: set it to one of ${targets}")
endif()
host_platform(windows "${HOST_WINDOWS}" host_windows)
host_setup(windows "${HOST_WINDOWS}" HOST_WINDOWS_SETUP)
host_wine_env("${HOST_WINDOWS}" ${CMAKE_BINARY_DIR}/wine HOST_WINE)
list(APPEND HOST_WINE ${host_windows_loader})
