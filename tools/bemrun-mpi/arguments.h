// The command line of bemrun-mpi: bemrun's options, with LIBRARY one of the registry's names
// (the libraries' code is built into this program, nothing is loaded).
#ifndef VELDRA_TOOLS_BEMRUN_MPI_ARGUMENTS_H
#define VELDRA_TOOLS_BEMRUN_MPI_ARGUMENTS_H

#include <string>
#include <vector>

#include "tools/bemrun/library_registry.h"
#include "tools/bemrun/options.h"

namespace bemrun_mpi {

struct Arguments {
  bemrun::Options options;
  const bemrun::LibraryInfo* library = nullptr;  // set unless help or version was asked for
};

// bemrun's option table as bemrun-mpi's: its usage text, LIBRARY only a name, progress lines.
const bemrun::Host& mpi_host();

// Throws bemrun::UsageError as bemrun does, and for a LIBRARY that is not a library's name.
Arguments parse_arguments(const std::vector<std::string>& arguments);

std::string usage_text();

}  // namespace bemrun_mpi

#endif
