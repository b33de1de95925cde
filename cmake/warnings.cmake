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
# Under the sanitizers the stage's cost is the build, not the run: the manager, whose code does
# no heavy numerical work, calls this to build at -O1. The core, the libraries and the host
# library's numerical files keep the build type's level, so the tests that run them take no
# longer.
macro(veldra_light_under_sanitizers)
  if(VELDRA_SANITIZE)
    add_compile_options(-O1)
  endif()
endmacro()
# A folder of tests whose code under test is built at its own level in its own targets can
# build its test programs at a lower one, which compiles their many assertions far faster:
# `level` in the normal builds, `sanitized_level` under the sanitizers ("" keeps the build
# type's). The level names the precompiled test headers built with it (tests/CMakeLists.txt).
macro(veldra_test_level level sanitized_level)
  if(VELDRA_SANITIZE)
    set(veldra_level "${sanitized_level}")
  else()
    set(veldra_level "${level}")
  endif()
  if(NOT veldra_level STREQUAL "")
    add_compile_options(-O${veldra_level})
    set(VELDRA_TEST_HEADERS veldra_test_headers_o${veldra_level})
  endif()
endmacro()
# Debug and sanitizer builds check the 1-based matrix accessors against the matrices' sizes.
if(VELDRA_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_definitions(veldra_options INTERFACE BEM_BOUNDS_CHECKS)
endif()
find_package(Threads REQUIRED)
target_link_libraries(veldra_options INTERFACE Threads::Threads)
