# cmake --install: the programs, a man page for each, and the README and
# LICENSE with the example scripts in the doc folder. The Debian package is
# made from the same installation by debian/rules.
include(GNUInstallDirs)

# Modes never taken from the umask of whoever installs.
set(dir_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${dir_permissions})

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
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/add.lua examples/avg.lua DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
