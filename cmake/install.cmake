# Installation and packaging. `cmake --install build` puts the libraries, their C header and
# Fortran interface modules, bemrun, veldra, the manager and its page, the Python package and
# the examples in the usual places (component runtime), and bemrun-mpi (component mpi, it needs
# Open MPI). `cpack` in the build folder makes one Debian package per component: veldra and
# veldra-mpi. scripts/check-package.sh makes them and runs lintian on them.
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

# Only programs go to bin/; the manager's page goes to its data folder (manager/ui).
foreach(program bemrun veldra veldra-manager)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
endforeach()
set(veldra_components runtime)
if(TARGET bemrun-mpi)
  install(TARGETS bemrun-mpi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT mpi)
  list(APPEND veldra_components mpi)
endif()

# Every example the README uses: the whole folder, so that a new example is installed too.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veldra/examples COMPONENT runtime
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Each package's documentation folder: the licence as Debian's copyright file and a changelog
# (Debian wants both in share/doc/<package>).
set(veldra_package_date_format "%a, %d %b %Y %H:%M:%S +0000")
string(TIMESTAMP veldra_package_date "${veldra_package_date_format}" UTC)
set(veldra_doc_build ${PROJECT_BINARY_DIR}/package-doc)
find_program(VELDRA_GZIP gzip)
set(VELDRA_PACKAGE_CONTACT "VELDRA developers <veldra@example.org>" CACHE STRING
    "Maintainer of the Debian packages (name <address>)")
foreach(component IN LISTS veldra_components)
  if(component STREQUAL "runtime")
    set(package veldra)
  else()
    set(package veldra-${component})
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          RENAME copyright COMPONENT ${component})
  file(WRITE ${veldra_doc_build}/${package}/changelog
       "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Release ${PROJECT_VERSION}.\n\n"
       " -- ${VELDRA_PACKAGE_CONTACT}  ${veldra_package_date}\n")
  if(VELDRA_GZIP)
    # -n: no name or time stamp inside, so that the same text gives the same bytes.
    execute_process(COMMAND ${VELDRA_GZIP} -9nf ${veldra_doc_build}/${package}/changelog
                    RESULT_VARIABLE gzip_status)
    if(NOT gzip_status EQUAL 0)
      message(FATAL_ERROR "gzip failed on ${veldra_doc_build}/${package}/changelog")
    endif()
    install(FILES ${veldra_doc_build}/${package}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endif()
endforeach()

# A manual page per program, made at build time from its --help and --version by help2man.
# Not made when the programs cannot run here (a cross build), in the sanitizer build, or when
# help2man is missing; the install then goes on without them.
find_program(VELDRA_HELP2MAN help2man)
if(VELDRA_HELP2MAN AND VELDRA_GZIP AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32
   AND NOT VELDRA_SANITIZE)
  set(veldra_man_pages)
  set(veldra_man_bemrun "run a boundary element library on a triangle mesh")
  set(veldra_man_bemrun-mpi "run a boundary element library's computation on an MPI job")
  set(veldra_man_veldra "batch commands of the VELDRA manager")
  set(veldra_man_veldra-manager "the VELDRA manager's windows")
  foreach(program bemrun bemrun-mpi veldra veldra-manager)
    if(TARGET ${program})
      set(page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
      add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${VELDRA_HELP2MAN} -DGZIP=${VELDRA_GZIP}
                "-DPROGRAM=$<TARGET_FILE:${program}>" "-DNAME=${veldra_man_${program}}"
                -DOUTPUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
        DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
        COMMENT "Manual page of ${program}" VERBATIM)
      list(APPEND veldra_man_pages ${page})
      if(program STREQUAL "bemrun-mpi")
        set(component mpi)
      else()
        set(component runtime)
      endif()
      install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
    endif()
  endforeach()
  add_custom_target(veldra-man-pages ALL DEPENDS ${veldra_man_pages})
else()
  message(STATUS "Manual pages not made: needs help2man, gzip and programs that run here")
endif()

set(CPACK_PACKAGE_NAME veldra)
# The version of every program and of the Python package: the project's.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VELDRA")
set(CPACK_PACKAGE_CONTACT "${VELDRA_PACKAGE_CONTACT}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${veldra_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_STRIP_FILES ON)
# Qt, the C++ run time, Open MPI and ScaLAPACK: the shared libraries the programs link against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_LICENSE BSD-3-Clause)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME veldra)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Boundary element libraries for elastic solids, with bemrun and a manager
The shared libraries libbemfull, libbemdeep and libbemsurf turn a mesh of flat
triangles into the stiffness matrix of a boundary element region (Kelvin,
Mindlin and Boussinesq-Cerruti solutions). bemrun runs them on Gmsh meshes and
model data files; veldra-manager and veldra prepare the analysis files of a
coupled finite element and boundary element model. The Python package veldra
calls the libraries from NumPy.")
# The libraries are in the linker's folders: ldconfig runs through dpkg's trigger (cpack's
# maintainer scripts call it as well; scripts of our own that did nothing would be empty ones).
set(veldra_triggers ${PROJECT_BINARY_DIR}/package-control/triggers)
file(WRITE ${veldra_triggers} "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${veldra_triggers})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The Python extension is built for one python3 version. NumPy, which the Python package
# imports, is recommended: the libraries and programs do without it.
if(VELDRA_PYTHON_EXECUTABLE)
  execute_process(COMMAND ${VELDRA_PYTHON_EXECUTABLE} -c
    "import sys; print('%d.%d' % sys.version_info[:2]); print('%d.%d' % (sys.version_info[0], sys.version_info[1] + 1))"
    OUTPUT_VARIABLE veldra_python_versions OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" veldra_python_versions "${veldra_python_versions}")
  list(GET veldra_python_versions 0 veldra_python_this)
  list(GET veldra_python_versions 1 veldra_python_next)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS
      "python3 (>= ${veldra_python_this}~), python3 (<< ${veldra_python_next})")
endif()
# The manager's font and Qt's Portuguese dialogs; Gmsh meshes the examples' .geo files.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "python3-numpy, fonts-liberation, qt6-translations-l10n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "gmsh")

set(CPACK_DEBIAN_MPI_PACKAGE_NAME veldra-mpi)
set(CPACK_COMPONENT_MPI_DESCRIPTION
    "Boundary element libraries for elastic solids: the MPI host bemrun-mpi
bemrun-mpi computes the stiffness matrix of the VELDRA boundary element
libraries on the processes of an MPI job, with the influence matrices spread
over them by ScaLAPACK, for meshes whose matrices no single machine holds.")
# The libraries' code is built into it: it needs Open MPI's mpirun, not the package veldra.
set(CPACK_DEBIAN_MPI_PACKAGE_DEPENDS "openmpi-bin")
include(CPack)
