#pragma once

// The script language's global functions: threads, random numbers,
// arithmetic, vectors, text and dialog lookups (29 natives). The methods of
// String and Vector and the globals gTimeSlice and kHugeFloat come with the
// machine itself (MirtoVirtualMachine::registerBuiltins).

#include <cstdint>

struct SMirtoObjectType;

/// Declares the 29 global functions, in their fixed order; declaring them
/// twice is fatal. The game's start-up reaches it through
/// registerGlobalScriptFunctions (sound/dialog_database.h), which declares
/// the class CDialogDatabaseEntry first. findDBEntry answers from the loaded
/// programs' dialog databases (MirtoVirtualMachine::findDialogEntry).
void registerScriptBuiltins();

/// The most digits formatFloat writes after the point: every float's exact
/// decimal expansion fits, and the text stays inside the formatting buffer.
constexpr int32_t kMirtoMaxFormatDigits = 1000;
