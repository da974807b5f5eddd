# Run first by `cmake --install`: everything it copies from the build tree must have been built,
# or nothing is copied at all. A build of one program alone (scripts/run.sh builds only the one
# it starts) would otherwise leave half an installation behind. BUILT_FILES and BUILD_DIR are
# set by the install rule that runs this script.
set(missing)
foreach(file IN LISTS BUILT_FILES)
  if(NOT EXISTS "${file}")
    file(RELATIVE_PATH shown "${BUILD_DIR}" "${file}")
    list(APPEND missing "${shown}")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR
          "not built yet: ${missing}; nothing was installed. Build everything first, "
          "then install: cmake --build ${BUILD_DIR} && cmake --install ${BUILD_DIR}")
endif()
