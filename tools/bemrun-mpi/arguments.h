// The command line of bemrun-mpi: bemrun's options, with LIBRARY one of the registry's names
// (the libraries' code is built into this program, nothing is loaded).
#ifndef VELDRA_HOSTLIB_MPI_ARGUMENTS_H
#define VELDRA_HOSTLIB_MPI_ARGUMENTS_H

#include <string>
#include <vector>

#include "hostlib/library_registry.h"
#include "hostlib/options.h"

namespace bemrun_mpi {

struct Arguments {
  hostlib::Options options;
  const hostlib::LibraryInfo* library = nullptr;  // set unless help or version was asked for
};

// bemrun's option table as bemrun-mpi's: its usage text, LIBRARY only a name, progress lines.
const hostlib::Host& mpi_host();

// Throws hostlib::UsageError as bemrun does, and for a LIBRARY that is not a library's name.
Arguments parse_arguments(const std::vector<std::string>& arguments);

std::string usage_text();

}  // namespace bemrun_mpi

#endif
