# Common compile options for every target of the project.
add_library(veldra_options INTERFACE)
target_compile_options(veldra_options INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion>
  # GCC 12 reports std::string concatenation at -O3 as overlapping memcpy (a known false
  # positive of its -Wrestrict), which -Werror would turn into a failed build.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
  # Results must be identical whatever the optimiser does with a*b+c.
  $<$<CXX_COMPILER_ID:GNU,Clang>:-ffp-contract=off>)
if(VELDRA_WERROR)
  target_compile_options(veldra_options INTERFACE -Werror)
endif()
if(VELDRA_SANITIZE)
  target_compile_options(veldra_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(veldra_options INTERFACE -fsanitize=address,undefined)
endif()
# Under the sanitizers the stage's cost is the build, not the run: the folders whose code does
# no heavy numerical work (the manager, and the test drivers that load the libraries or run the
# programs) call this to build at -O1. The core, the libraries and the host library keep the
# build type's level, so the tests that run them take no longer.
macro(veldra_light_under_sanitizers)
  if(VELDRA_SANITIZE)
    add_compile_options(-O1)
  endif()
endmacro()
# The test drivers that only load the libraries or run the programs (tests/abi, tests/tools,
# tests/manager) build at -O1: the code they test is built at the build type's level in its
# own targets, and -O3 only made these files three times slower to compile. Each folder's
# level names the precompiled test headers built with it (tests/CMakeLists.txt).
macro(veldra_light_test_drivers)
  add_compile_options(-O1)
  set(VELDRA_TEST_HEADERS veldra_test_headers_o1)
endmacro()
# Under the sanitizers the drivers that do no numerical work of their own (tests/tools,
# tests/manager) build at -O0: instrumenting their assertions at -O1 took about twice as long
# (23 s against 13 s for bemrun's end-to-end test), and their run time did not change.
# tests/abi keeps -O1: some of its tests compute their reference results themselves.
macro(veldra_lightest_test_drivers)
  if(VELDRA_SANITIZE)
    add_compile_options(-O0)
    set(VELDRA_TEST_HEADERS veldra_test_headers_o0)
  else()
    veldra_light_test_drivers()
  endif()
endmacro()
# Under the sanitizers the tests of the core (tests/bem) build at -O1 as well: they took 5 %
# less to build than at -O2 and ran as fast, their heavy work being in the core's own targets.
macro(veldra_light_test_drivers_under_sanitizers)
  if(VELDRA_SANITIZE)
    veldra_light_test_drivers()
  endif()
endmacro()
# Debug and sanitizer builds check the 1-based matrix accessors against the matrices' sizes.
if(VELDRA_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_definitions(veldra_options INTERFACE BEM_BOUNDS_CHECKS)
endif()
find_package(Threads REQUIRED)
target_link_libraries(veldra_options INTERFACE Threads::Threads)
