#include "tools/bemrun/npy.h"

#include "tools/bemrun/output_file.h"

#include <bit>
#include <cstdint>
#include <ostream>
#include <vector>

namespace bemrun {
namespace {

constexpr std::size_t kAlignment = 64;
constexpr std::size_t kPreamble = 10;  // magic (6), version (2), header length (2)

void write_little_endian(std::ostream& out, const double* data, std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    out.write(reinterpret_cast<const char*>(data),
              static_cast<std::streamsize>(count * sizeof(double)));
  } else {
    std::vector<char> buffer(sizeof(double));
    for (std::size_t i = 0; i < count; ++i) {
      const auto bits = std::bit_cast<std::uint64_t>(data[i]);
      for (std::size_t b = 0; b < sizeof(double); ++b) {
        buffer[b] = static_cast<char>((bits >> (8 * b)) & 0xFF);
      }
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    }
  }
}

}  // namespace

std::string npy_header(std::size_t rows, std::size_t cols) {
  std::string dict = "{'descr': '<f8', 'fortran_order': True, 'shape': (" + std::to_string(rows) +
                     ", " + std::to_string(cols) + "), }";
  const std::size_t unpadded = kPreamble + dict.size() + 1;
  const std::size_t total = (unpadded + kAlignment - 1) / kAlignment * kAlignment;
  dict.append(total - unpadded, ' ');
  dict.push_back('\n');
  const std::size_t length = dict.size();
  std::string header("\x93NUMPY\x01\x00", 8);
  header.push_back(static_cast<char>(length & 0xFF));
  header.push_back(static_cast<char>((length >> 8) & 0xFF));
  return header + dict;
}

void write_npy(const std::filesystem::path& path,
               const double* data,
               std::size_t rows,
               std::size_t cols,
               bool force) {
  write_output(path, force, [&](std::ostream& out) {
    const std::string header = npy_header(rows, cols);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    write_little_endian(out, data, rows * cols);
  });
}

}  // namespace bemrun
