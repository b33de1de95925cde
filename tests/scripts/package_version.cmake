# Fails unless the package that cpack makes from CONFIG (the build's CPackConfig.cmake) carries
# the version EXPECTED.
include(${CONFIG})
if(NOT CPACK_PACKAGE_VERSION STREQUAL EXPECTED)
  message(FATAL_ERROR "the package's version is '${CPACK_PACKAGE_VERSION}', the project's '${EXPECTED}'")
endif()
message(STATUS "package version ${CPACK_PACKAGE_VERSION}")
