# cmake --install: the programs, a man page for each, and the README with
# the example scripts in the package's doc folder; and a Debian package of
# the same files through CPack.
include(GNUInstallDirs)

set(HOST_MAINTAINER "The lua-hosts developers <maintainers@lua-hosts.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

# Modes never taken from the umask of whoever builds the package.
set(dir_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${dir_permissions})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${dir_permissions})

install(TARGETS sumhost meanhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages carry the version and the doc folder, which is only known when
# they are installed (cmake --install --prefix chooses it): the build keeps
# them with the folder left open, and their installation fills it in and
# compresses them, as man reads them and Debian wants them. The copies in
# build/man name the configured folder.
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(page sumhost.1 meanhost.1)
  set(HOST_DOCDIR "@HOST_DOCDIR@")
  configure_file(man/${page} ${PROJECT_BINARY_DIR}/man/${page}.in @ONLY)
  set(HOST_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
  configure_file(man/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
endforeach()
if(IS_ABSOLUTE ${CMAKE_INSTALL_DOCDIR})
  set(installed_docdir ${CMAKE_INSTALL_DOCDIR})
else()
  set(installed_docdir \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR})
endif()
install(CODE "
  set(HOST_DOCDIR \"${installed_docdir}\")
  foreach(page sumhost.1 meanhost.1)
    set(page_file \"${PROJECT_BINARY_DIR}/man/installed/\${page}\")
    configure_file(\"${PROJECT_BINARY_DIR}/man/\${page}.in\" \"\${page_file}\" @ONLY)
    execute_process(COMMAND \"${GZIP_PROGRAM}\" -9nf \"\${page_file}\" COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL \"\${page_file}.gz\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
                   COMMAND ${GZIP_PROGRAM} -9nf -k changelog
                   DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/doc VERBATIM)
add_custom_target(install_files ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)

configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
install(FILES README.md ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/add.lua examples/avg.lua DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${HOST_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console programs embedding Lua 5.1 in both directions")
# CPack indents each line and turns the empty one into " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "sumhost runs add.lua from the current directory, calls the add function
it defines with 10 and 15 and prints the result as an integer; meanhost
gives scripts the host function average, which returns the average and
the sum of its arguments, and runs avg.lua. Both end with a prompt that
waits for Enter.

They are small examples of the two directions of the boundary between a
host program and a script: values cross on the interpreter's stack.")
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(HOST_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${HOST_ARCH})  # a cross build's target
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
