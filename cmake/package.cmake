# The service layer as a package for programs outside the tree: `cmake --install` puts the
# public headers (the services, the machine model they include, the runner's entry points), the
# static libraries and a CMake package config beside the window module, so that
#   find_package(pcscreens 1.0 CONFIG REQUIRED)
#   pcscreens_add_program(NAME)
# builds a program folder outside as it builds inside (cmake/program.cmake does the same in the
# tree).

set(PACKAGE_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/pcscreens)
set(PACKAGE_LIB_DIR ${CMAKE_INSTALL_LIBDIR}/pcscreens)
set(PACKAGE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pcscreens)

# What a program may include; nothing of these includes the host kit or a host (the test of the
# package compiles each one alone from the installed tree).
set(PUBLIC_HEADERS
    services/services.h services/types.h services/source_location.h services/machine.h
    services/console.h services/graphics.h services/values.h services/blocks.h services/cost.h
    services/speaker.h
    pc/host.h pc/exit_status.h pc/keys.h pc/screen.h pc/clock.h pc/cp437.h
    runner/run.h runner/web.h)
foreach(header IN LISTS PUBLIC_HEADERS)
  cmake_path(GET header PARENT_PATH folder)
  install(FILES ${header} DESTINATION ${PACKAGE_INCLUDE_DIR}/${folder} COMPONENT Development)
endforeach()

# The libraries a program links, and the runner's hosts under them.
set(PACKAGE_LIBRARIES pc services runner kit kit_pictures host_headless host_window_loader
                      host_terminal program_options)
install(TARGETS ${PACKAGE_LIBRARIES} EXPORT pcscreens
        ARCHIVE DESTINATION ${PACKAGE_LIB_DIR} COMPONENT Development)
install(EXPORT pcscreens NAMESPACE pcscreens:: FILE pcscreens-targets.cmake
        DESTINATION ${PACKAGE_CMAKE_DIR} COMPONENT Development)

string(JOIN " " TERMINAL_MODULES ${TERMINAL_MODULES})
configure_file(cmake/pcscreens-config.cmake.in pcscreens-config.cmake @ONLY)
write_basic_package_version_file(pcscreens-config-version.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/pcscreens-config.cmake
              ${CMAKE_BINARY_DIR}/pcscreens-config-version.cmake
              ${CMAKE_BINARY_DIR}/cmake/pcscreens-program.cmake
        DESTINATION ${PACKAGE_CMAKE_DIR} COMPONENT Development)


# The reference (Doxygen): HTML of the public headers in build/obj/docs/html, made with every
# build where Doxygen is installed (`cmake --build build --target docs` makes it alone), and
# installed beside the package's headers. Undocumented members are warned of while it is made;
# the test of the package runs it over the installed headers and allows none.
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  set(DOCS_DIR ${CMAKE_BINARY_DIR}/obj/docs)
  list(TRANSFORM PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE header_paths)
  list(JOIN header_paths " " DOCS_INPUT)
  set(DOCS_STRIP ${PROJECT_SOURCE_DIR})
  set(DOCS_WARNINGS "")
  configure_file(docs/Doxyfile.in ${DOCS_DIR}/Doxyfile @ONLY)
  add_custom_command(OUTPUT ${DOCS_DIR}/html/index.html
                     COMMAND Doxygen::doxygen ${DOCS_DIR}/Doxyfile
                     DEPENDS ${header_paths} ${DOCS_DIR}/Doxyfile
                     COMMENT "Making the reference of the public headers")
  add_custom_target(docs ALL DEPENDS ${DOCS_DIR}/html/index.html)
  install(DIRECTORY ${DOCS_DIR}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/reference
          COMPONENT Development)
  install(FILES ${DOCS_DIR}/Doxyfile DESTINATION ${PACKAGE_CMAKE_DIR} COMPONENT Development)
endif()
