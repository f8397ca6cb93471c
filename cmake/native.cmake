# host_runs_natively(TRIPLET OUT): whether this machine runs the programs of
# the GNU triplet TRIPLET itself, as a probe finds: a tiny static program
# built by that triplet's cross compiler is run here, and must end with the
# status it returns. OUT is ON or OFF.
#
# As a script, it prints native or foreign:
#   cmake -DTRIPLET=aarch64-linux-gnu -P cmake/native.cmake
function(host_runs_natively triplet out)
  set(${out} OFF PARENT_SCOPE)
  execute_process(COMMAND mktemp -d OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  file(WRITE "${dir}/probe.c" "int main(void) { return 42; }\n")
  execute_process(COMMAND ${triplet}-gcc -static -o "${dir}/probe" "${dir}/probe.c"
                  RESULT_VARIABLE built OUTPUT_QUIET ERROR_VARIABLE error)
  if(NOT built EQUAL 0)
    file(REMOVE_RECURSE "${dir}")
    message(FATAL_ERROR "${triplet}-gcc cannot build the probe: ${built} ${error}")
  endif()
  # In the probe's own folder: where the kernel cannot run it, CMake 3.31's
  # spawn hands it to /bin/sh as a script, whose parse of its bytes makes
  # files where it runs.
  execute_process(COMMAND "${dir}/probe" WORKING_DIRECTORY "${dir}" RESULT_VARIABLE ran
                  OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE_RECURSE "${dir}")
  if(ran STREQUAL "42")
    set(${out} ON PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  host_runs_natively(${TRIPLET} native)
  if(native)
    message("native")
  else()
    message("foreign")
  endif()
endif()
