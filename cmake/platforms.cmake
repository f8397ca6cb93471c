# host_platform(KIND KEY PREFIX): the row of cmake/platforms.txt of the
# KIND (linux or windows) platform KEY, each column into PREFIX_NAME in the
# caller's scope, NAME being what the kind's heading line calls it; fatal
# where there is no such row.
function(host_platform kind key prefix)
  set(table ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/platforms.txt)
  file(STRINGS ${table} heading REGEX "^${kind}:  ")
  file(STRINGS ${table} row REGEX "^${kind}  +${key}(  |$)")
  if(NOT row)
    host_platforms(${kind} keys)
    message(FATAL_ERROR "cmake/platforms.txt has no ${kind} platform '${key}' (${keys})")
  endif()
  string(REGEX REPLACE "  +" ";" names "${heading}")
  string(REGEX REPLACE "  +" ";" fields "${row}")
  list(LENGTH names n)
  list(LENGTH fields count)
  math(EXPR last "${n} - 1")
  if(NOT count EQUAL n)
    math(EXPR count "${count} - 1")
    message(FATAL_ERROR "cmake/platforms.txt: ${kind} ${key}: the row has ${count} fields, "
                        "its heading ${last}")
  endif()
  foreach(i RANGE 1 ${last})
    list(GET names ${i} name)
    list(GET fields ${i} value)
    set(${prefix}_${name} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

# host_platforms(KIND OUT): the keys of every KIND platform, in order.
function(host_platforms kind out)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/platforms.txt rows REGEX "^${kind}  ")
  set(keys "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "^${kind}  +([^ ]+)" _ "${row}")
    list(APPEND keys ${CMAKE_MATCH_1})
  endforeach()
  set(${out} ${keys} PARENT_SCOPE)
endfunction()
