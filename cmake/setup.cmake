# host_setup(KIND NAME OUT): the place of KIND in cmake/setup.txt, where
# set-up makes what builds need, for NAME (an architecture or a Windows
# target, or empty), as an absolute path into OUT; fatal where there is no
# such kind.
function(host_setup kind name out)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/setup.txt row REGEX "^${kind}  +[^ ]")
  if(NOT row)
    message(FATAL_ERROR "cmake/setup.txt names no place of the kind '${kind}'")
  endif()
  string(REGEX REPLACE "^${kind}  +" "" place "${row}")
  string(REPLACE "NAME" "${name}" place "${place}")
  get_filename_component(place ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../${place} ABSOLUTE)
  set(${out} ${place} PARENT_SCOPE)
endfunction()

# As a script, it prints the place, for the shell:
#   cmake -DKIND=sysroot -DNAME=armel -P cmake/setup.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  host_setup("${KIND}" "${NAME}" place)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${place}" COMMAND_ERROR_IS_FATAL ANY)
endif()
