# The one reader of cmake/platforms.txt. Columns are split at any run of
# blanks. Every line of the table is checked whenever it is read: a row
# must follow its kind's heading and fit it, and no key may have two rows;
# the first line that does not stops the reader with one line, which names
# it.
#
# host_platform(KIND KEY PREFIX): the row of the KIND (linux or windows)
# platform KEY, each column into PREFIX_NAME in the caller's scope, NAME
# being what the kind's heading line calls it; fatal where there is no such
# row.
#
# host_platforms(KIND OUT): the keys of every KIND platform, in order.
#
# As a script, it prints the keys of KIND one a line, or, given KEY too,
# each column of its row as NAME, a tab and its value, one a line (nothing
# where there is no such row); where the table is wrong, it prints the
# reader's line and fails. dev.sh reads the table so:
#   cmake -DKIND=linux [-DKEY=armel] -P cmake/platforms.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# host_platform_table(): the whole table into the caller's scope:
# host_table_error, the reader's line where it is wrong (then nothing
# else); host_table_KIND_names, the names of a kind's columns;
# host_table_KIND_keys, its keys; host_table_KIND_KEY, the fields of a row.
function(host_platform_table)
  set(table ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/platforms.txt)
  file(STRINGS ${table} lines)
  set(kinds "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    set(where "cmake/platforms.txt:${number}")
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields first)
    if(first MATCHES "^(.+):$")
      set(kind ${CMAKE_MATCH_1})
      if(kind IN_LIST kinds)
        set(host_table_error "${where}: a second heading of ${kind}" PARENT_SCOPE)
        return()
      endif()
      list(APPEND kinds ${kind})
      set(names_${kind} ${fields})
      set(keys_${kind} "")
    elseif(first IN_LIST kinds)
      list(GET fields 0 key)
      list(LENGTH fields count)
      list(LENGTH names_${first} want)
      if(NOT count EQUAL want)
        set(host_table_error "${where}: ${first} ${key}: the row has ${count} fields, its heading ${want}"
            PARENT_SCOPE)
        return()
      endif()
      if(key IN_LIST keys_${first})
        set(host_table_error "${where}: ${first} ${key}: the key has two rows" PARENT_SCOPE)
        return()
      endif()
      list(APPEND keys_${first} ${key})
      set(row_${first}_${key} ${fields})
    else()
      set(host_table_error "${where}: '${first}' is no kind whose heading comes before it" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(host_table_error "" PARENT_SCOPE)
  foreach(kind IN LISTS kinds)
    set(host_table_${kind}_names ${names_${kind}} PARENT_SCOPE)
    set(host_table_${kind}_keys ${keys_${kind}} PARENT_SCOPE)
    foreach(key IN LISTS keys_${kind})
      set(host_table_${kind}_${key} ${row_${kind}_${key}} PARENT_SCOPE)
    endforeach()
  endforeach()
endfunction()

# host_platform_fields(KIND KEY): host_platform_table's row of KEY, each
# column into host_field_NAME, and host_field_names; no names where there
# is no such row.
macro(host_platform_fields kind key)
  set(host_field_names "")
  if("${key}" IN_LIST host_table_${kind}_keys)
    set(host_field_names ${host_table_${kind}_names})
    foreach(host_field_name IN LISTS host_field_names)
      list(FIND host_table_${kind}_names ${host_field_name} host_field_at)
      list(GET host_table_${kind}_${key} ${host_field_at} host_field_${host_field_name})
    endforeach()
  endif()
endmacro()

function(host_platform kind key prefix)
  host_platform_table()
  if(host_table_error)
    message(FATAL_ERROR "${host_table_error}")
  endif()
  host_platform_fields(${kind} "${key}")
  if(NOT host_field_names)
    string(REPLACE ";" " " keys "${host_table_${kind}_keys}")
    message(FATAL_ERROR "cmake/platforms.txt has no ${kind} platform '${key}' (${keys})")
  endif()
  foreach(name IN LISTS host_field_names)
    set(${prefix}_${name} "${host_field_${name}}" PARENT_SCOPE)
  endforeach()
endfunction()

function(host_platforms kind out)
  host_platform_table()
  if(host_table_error)
    message(FATAL_ERROR "${host_table_error}")
  endif()
  set(${out} ${host_table_${kind}_keys} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  host_platform_table()
  set(text "")
  if(host_table_error)
    set(text "${host_table_error}\n")
  elseif(DEFINED KEY)
    host_platform_fields("${KIND}" "${KEY}")
    foreach(name IN LISTS host_field_names)
      string(APPEND text "${name}\t${host_field_${name}}\n")
    endforeach()
  else()
    foreach(key IN LISTS host_table_${KIND}_keys)
      string(APPEND text "${key}\n")
    endforeach()
  endif()
  if(NOT text STREQUAL "")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${text}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(host_table_error)
    message(FATAL_ERROR "cmake/platforms.txt is wrong")
  endif()
endif()
