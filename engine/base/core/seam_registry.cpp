/*
 * Collects seams into one list as static registrations run, then answers questions about it by
 * linear search. Registration checks the name against the list first, so a duplicate is fatal.
 * Whether a seam is filled is asked anew on each query, never stored.
 */
#include "base/core/seam_registry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/core/fatal_error.h"

namespace {

// Built on first use: registrations run from other files' static
// initialisers, in an order the linker chooses.
std::vector<SSeam>& seams() {
  static std::vector<SSeam> s_seams;
  return s_seams;
}

void add(const char* name, bool (*filled)(), const char* optionalBecause) {
  if (findSeam(name) != nullptr) fatalError("The seam \"%s\" is registered twice", name);
  seams().push_back({name, filled, optionalBecause});
}

}  // namespace

CSeamRegistration::CSeamRegistration(const char* name, bool (*filled)()) { add(name, filled, nullptr); }

CSeamRegistration::CSeamRegistration(const char* name, bool (*filled)(), const char* optionalBecause) {
  add(name, filled, optionalBecause);
}

int32_t getSeamCount() { return static_cast<int32_t>(seams().size()); }

// The index must lie in 0..getSeamCount()-1; a later registration may move the seams and leave the
// reference dangling.
const SSeam& getSeam(int32_t index) { return seams()[static_cast<size_t>(index)]; }

const SSeam* findSeam(const char* name) {
  for (const SSeam& seam : seams())
    if (std::strcmp(seam.name, name) == 0) return &seam;
  return nullptr;
}

std::string requiredSeamsLeftEmpty() {
  std::vector<const char*> empty;
  for (const SSeam& seam : seams())
    if (seam.required() && !seam.filled()) empty.push_back(seam.name);
  // Without the comparator the pointers would be ordered by address, not by text.
  std::sort(empty.begin(), empty.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
  std::string names;
  for (const char* name : empty) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}
