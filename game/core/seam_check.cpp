/*
 * Turns the seam registry into a fatal start-up error when required seams are empty, and into a
 * text listing for inspection.
 */
#include "core/seam_check.h"

#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"

std::string seamsLeftAtDefault() { return requiredSeamsLeftEmpty(); }

void checkGameSeams() {
  const std::string missing = seamsLeftAtDefault();
  if (!missing.empty()) fatalError("Seams left at their defaults: %s", missing.c_str());
}

std::string describeGameSeams() {
  std::string text;
  for (int32_t i = 0; i < getSeamCount(); ++i) {
    const SSeam& seam = getSeam(i);
    text += seam.name;
    text += seam.required() ? "\trequired\t" : "\toptional\t";
    text += seam.filled() ? "filled" : "empty";
    // Only optional seams carry a reason, so their lines hold three tabs and those of required
    // seams two.
    if (!seam.required()) {
      text += '\t';
      text += seam.optionalBecause;
    }
    text += '\n';
  }
  return text;
}
