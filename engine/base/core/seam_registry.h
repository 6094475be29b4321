#pragma once

// The registry of seams: the hooks, hook tables and interfaces that an area
// defines and a higher area fills. Every seam registers itself in the source
// file that defines its setter or installer, with a static
// CSeamRegistration, so the registry holds a seam wherever the code that
// defines it is linked: a program cannot hold the seam and miss it in the
// list. Each seam says whether it is filled now and whether the game must
// fill it (required) or may leave it empty (optional, with the reason).
// The game's start-up walks the registry and stops on a required seam left
// empty.
//
// Registration happens during static initialisation; the registry is read
// on the main thread afterwards.

#include <cstdint>
#include <string>
#include <typeinfo>

struct SSeam {
  /// The seam's name as the start-up check shows it ("the HUD").
  const char* name;
  /// Whether something fills the seam now.
  bool (*filled)();
  /// Null when the game must fill the seam; otherwise why it may stay empty.
  const char* optionalBecause;

  bool required() const { return optionalBecause == nullptr; }
};

/// Registers a seam for the life of the program. Define one at namespace
/// scope in the file that defines the seam's setter or installer.
class CSeamRegistration {
 public:
  /// A seam the game must fill.
  CSeamRegistration(const char* name, bool (*filled)());
  /// A seam the game may leave empty, for the reason given.
  CSeamRegistration(const char* name, bool (*filled)(), const char* optionalBecause);
};

/// The seams registered, in registration order.
int32_t getSeamCount();
const SSeam& getSeam(int32_t index);
/// The seam of that name, or null.
const SSeam* findSeam(const char* name);
/// The names of the required seams that are empty now, sorted, joined by
/// ", "; empty when every required seam is filled.
std::string requiredSeamsLeftEmpty();

/// Whether an interface seam holds an implementation rather than the
/// interface's own do-nothing object (an instance of the interface class
/// itself).
template <typename Interface>
bool isImplemented(Interface& seam) {
  return typeid(seam) != typeid(Interface);
}
