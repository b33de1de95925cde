// The built libraries' files, for the tests that compare a route with the exported library's
// rigidez (their CMake lines define BEMFULL_PATH, BEMDEEP_PATH and BEMSURF_PATH).
#pragma once

#include "entries_fixture.h"

namespace bem::hmatrix::test {

inline const char* library_path(Lib lib) {
  switch (lib) {
    case Lib::full:
      return BEMFULL_PATH;
    case Lib::deep:
      return BEMDEEP_PATH;
    case Lib::surf:
      break;
  }
  return BEMSURF_PATH;
}

}  // namespace bem::hmatrix::test
