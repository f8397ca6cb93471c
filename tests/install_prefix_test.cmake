# cmake -DBUILD=DIR -DWORK=DIR -P install_prefix_test.cmake: installs the
# build under a prefix in WORK, staged through DESTDIR as packagers do, and
# checks that each man page names the examples under that prefix, not
# under the configured one or the staging folder.
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
set(ENV{DESTDIR} ${WORK}/stage)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
foreach(page sumhost meanhost)
  set(file $ENV{DESTDIR}${prefix}/share/man/man1/${page}.1.gz)
  execute_process(COMMAND gzip -dc ${file} OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  string(FIND "${text}" "${prefix}/share/doc/lua-hosts/examples/" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${page}.1 does not name the examples under ${prefix}")
  endif()
  string(FIND "${text}" "$ENV{DESTDIR}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${page}.1 names the staging folder")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
