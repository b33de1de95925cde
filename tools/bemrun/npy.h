// Writing a matrix as a NumPy .npy file (format version 1.0).
#ifndef VELDRA_TOOLS_BEMRUN_NPY_H
#define VELDRA_TOOLS_BEMRUN_NPY_H

#include <cstddef>
#include <filesystem>
#include <string>

namespace bemrun {

// The complete header of a version 1.0 file for a little-endian float64 matrix stored in
// Fortran (column-major) order: the magic "\x93NUMPY", the version bytes 1 0, the header length
// as a little-endian 16-bit integer and the dictionary
//   {'descr': '<f8', 'fortran_order': True, 'shape': (rows, cols), }
// padded with blanks and ended by '\n' so that the data starts at a multiple of 64 bytes.
std::string npy_header(std::size_t rows, std::size_t cols);

// Writes `data` (rows x cols, column-major, rows * cols values) to `path` by write_output:
// complete or not at all, an existing file replaced only with `force`, never a device, FIFO or
// folder, symbolic links written through. Throws InputError naming the path on failure.
void write_npy(const std::filesystem::path& path,
               const double* data,
               std::size_t rows,
               std::size_t cols,
               bool force);

}  // namespace bemrun

#endif
