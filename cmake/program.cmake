# pcscreens_add_program for the programs of the tree, from the same file that the package
# installs; find_package(pcscreens) in a program's folder looks in the redirect folder first and
# finds the tree's own targets there, under the names the package gives them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
configure_file(cmake/pcscreens-program.cmake.in cmake/pcscreens-program.cmake @ONLY)
include(${CMAKE_BINARY_DIR}/cmake/pcscreens-program.cmake)

file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/pcscreens-config.cmake
     "# The service layer of this source tree: its targets and pcscreens_add_program are defined.\n")
write_basic_package_version_file(${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/pcscreens-config-version.cmake
                                 COMPATIBILITY SameMajorVersion)
