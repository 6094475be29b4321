#pragma once

// The script language's global functions: threads, random numbers,
// arithmetic, vectors, text and dialog lookups (29 natives). The methods of
// String and Vector and the globals gTimeSlice and kHugeFloat come with the
// machine itself (MirtoVirtualMachine::registerBuiltins).

#include <cstdint>

struct SMirtoObjectType;

/// Declares the 29 global functions, in their fixed order. The game's
/// start-up calls it once after the engine's registrations (and after
/// declaring the class CDialogDatabaseEntry); declaring them twice is fatal.
void registerScriptBuiltins();

/// How findDBEntry reaches the loaded programs' dialog databases: the entry
/// with a tag (null when none), handed to scripts as an object of entryType
/// with entrySize bytes reachable. The owner of the dialog databases installs
/// it; without one, findDBEntry answers null.
struct SMirtoDialogLookup {
  void* (*findEntry)(const char* tag);
  int32_t entrySize;
  const SMirtoObjectType* entryType;
};
void setMirtoDialogLookup(const SMirtoDialogLookup& lookup);

/// The most digits formatFloat writes after the point: every float's exact
/// decimal expansion fits, and the text stays inside the formatting buffer.
constexpr int32_t kMirtoMaxFormatDigits = 1000;
