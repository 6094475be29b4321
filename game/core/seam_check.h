#pragma once

// The start-up check of the seams the running game must fill: the hooks and
// interfaces whose default does nothing, so that a game which forgets to
// install one would play on without what it does. The game's start-up runs
// the check once everything is installed and stops with a fatal error that
// names every seam still at its default. The core lists the seams it can
// see; the game's registrations add the seams of the areas above the core
// where they install them.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <typeinfo>

/// A seam: its name as the error shows it, and whether it is filled now.
struct SGameSeam {
  const char* name;
  bool (*filled)();
};

/// Adds seams (the table is kept, not copied) to the check.
void addGameSeams(const SGameSeam* seams, int32_t count);
/// The names of the seams still at their defaults, in the order they were
/// listed, joined by ", "; empty when every seam is filled.
std::string seamsLeftAtDefault();
/// The check of the game's start-up: the fatal error "Seams left at their
/// defaults: <names>" when seamsLeftAtDefault names any.
void checkGameSeams();

/// Whether an interface seam holds an implementation rather than the
/// interface's own do-nothing object (which is an instance of the interface
/// class itself).
template <typename Interface>
bool isImplemented(Interface& seam) {
  return typeid(seam) != typeid(Interface);
}
