# Installation and packaging: `cmake --install build` puts the libraries, their C header and
# Fortran interface modules, bemrun, veldra and the manager in the usual places; `cpack -G DEB`
# in the build folder makes a Debian package of the same files.
include(GNUInstallDirs)

foreach(library bemfull bemdeep bemsurf)
  if(TARGET ${library})
    install(TARGETS ${library}
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/libs/include/bem.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT runtime)
# The interface modules are sources: a .mod file is private to the compiler that wrote it.
install(FILES ${PROJECT_SOURCE_DIR}/libs/fortran/bem_interface.f90
              ${PROJECT_SOURCE_DIR}/libs/fortran/bem_interface_win32.f90
  DESTINATION ${CMAKE_INSTALL_DATADIR}/veldra/fortran COMPONENT runtime)

foreach(program bemrun veldra veldra-manager)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/examples/footing-square.geo
              ${PROJECT_SOURCE_DIR}/examples/disk-217.txt
              ${PROJECT_SOURCE_DIR}/examples/sphere-162.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT runtime)

# The licence, where Debian keeps a package's copyright, and beside the documentation.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veldra
        RENAME copyright COMPONENT runtime)

set(CPACK_PACKAGE_NAME veldra)
# The version of every program and of the Python package: the project's.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VELDRA")
set(CPACK_PACKAGE_CONTACT "VELDRA developers <veldra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Boundary element libraries for elastic solids and half-spaces, with bemrun and the manager")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# Qt, the C++ run time and the other shared libraries the programs link against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_LICENSE BSD-3-Clause)
# The Python package (import veldra) is in the same package; it needs NumPy.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-numpy")
include(CPack)
