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
