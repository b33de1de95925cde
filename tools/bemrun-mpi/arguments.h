// The command line of bemrun-mpi: bemrun's options, with LIBRARY one of the three names (the
// libraries' code is built into this program, nothing is loaded).
#ifndef VELDRA_TOOLS_BEMRUN_MPI_ARGUMENTS_H
#define VELDRA_TOOLS_BEMRUN_MPI_ARGUMENTS_H

#include <string>
#include <vector>

#include "tools/bemrun/options.h"

namespace bemrun_mpi {

enum class Library { bemfull, bemdeep, bemsurf };

struct Arguments {
  bemrun::Options options;
  Library library = Library::bemfull;
};

// Throws bemrun::UsageError as bemrun does, and for a LIBRARY other than the three names.
Arguments parse_arguments(const std::vector<std::string>& arguments);

std::string usage_text();

}  // namespace bemrun_mpi

#endif
