# host_platform(KIND NAME OUT): the row of cmake/platforms.txt for the
# KIND (linux or windows) NAME, as a list of its fields after those two,
# into OUT; fatal when there is none.
function(host_platform kind name out)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/platforms.txt rows REGEX "^${kind}  +${name}  ")
  if(NOT rows)
    message(FATAL_ERROR "cmake/platforms.txt has no ${kind} platform named '${name}'")
  endif()
  string(REGEX REPLACE "  +" ";" fields "${rows}")
  list(SUBLIST fields 2 -1 fields)
  set(${out} ${fields} PARENT_SCOPE)
endfunction()
