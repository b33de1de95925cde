#include "hostlib/library_registry.h"

#include <cstdio>

namespace hostlib {

const LibraryInfo* library_named(std::string_view name) {
  for (const LibraryInfo& library : kLibraries) {
    if (library.name == name) return &library;
  }
  return nullptr;
}

const LibraryInfo* library_with_entry(std::string_view entry) {
  for (const LibraryInfo& library : kLibraries) {
    if (library.entry == entry) return &library;
  }
  return nullptr;
}

const LibraryInfo* library_of_solution(std::string_view any_name) {
  for (const LibraryInfo& library : kLibraries) {
    if (library.solution == any_name || library.name == any_name || library.entry == any_name) {
      return &library;
    }
  }
  return nullptr;
}

std::string library_names(std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < kLibraryCount; ++i) {
    if (i > 0) text += i + 1 == kLibraryCount ? last : std::string_view(", ");
    text += kLibraries[i].name;
  }
  return text;
}

std::string default_fator_text() {
  std::string text;
  for (std::size_t i = 0; i < kLibraryCount; ++i) {
    const double fator = kLibraries[i].default_fator;
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || kLibraries[j].default_fator == fator;
    if (seen) continue;
    char value[32];
    std::snprintf(value, sizeof value, "%g", fator);
    if (!text.empty()) text += "; ";
    text += std::string(value) + " for ";
    bool first = true;
    for (std::size_t j = i; j < kLibraryCount; ++j) {
      if (kLibraries[j].default_fator != fator) continue;
      if (!first) text += ", ";
      text += kLibraries[j].name;
      first = false;
    }
  }
  return text;
}

}  // namespace hostlib
