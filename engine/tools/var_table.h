#pragma once

// The variable table: any code may expose one of its own variables (an int,
// a float or a one-byte bool that stays in the owner) under a category and a
// label, with a range and a step, so that developer menus can show and change
// it, automation can set it by name and chosen variables survive between runs
// in the tweak file. The table keeps a pointer to each variable and never
// owns it: an owner whose variable goes away removes it first.
//
// Capacities are fixed: 128 categories and 1280 records; a registration that
// finds no room is simply not made (callers do not check). Lookups by
// category and label compare byte for byte; findCategory and the category
// clean-up of clear ignore case.
//
// The tweak file is text: "[Category]" section lines and "label=value"
// assignment lines. It is read from "data\tweak.txt" through the file hooks
// and written as "tweak.txt" in the working folder with CR LF line ends.
// Numbers are printed and read in the C locale (the program never changes
// it).
//
// One table exists for the whole run, gVarTable. Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"

class CInStream;
class COutStream;

/// Record types.
enum EVarType : int32_t {
  kVarFree = 0,
  kVarInt = 1,    ///< int32_t
  kVarFloat = 2,  ///< float
  kVarBool = 3,   ///< one-byte bool
};

/// One record. A free record has a null variable and the empty category.
struct SVarTableEntry {
  const char* category = "";  ///< the text of its category slot (shared)
  String label;
  int32_t type = kVarFree;
  void* variable = nullptr;
  float minimum = 0.0f;
  float maximum = 0.0f;
  float defaultValue = 0.0f;  ///< the value at registration (bool 0 or 1)
  float step = 0.0f;
  bool pinned = false;  ///< shown in the run-time tweak menu
  bool saved = false;   ///< written to and read from the tweak file
};

class CVarTable {
 public:
  static constexpr int32_t kMaxCategories = 128;
  static constexpr int32_t kCapacity = 1280;
  /// Longest line of the tweak file and longest section or label name read
  /// from it; longer ones are skipped.
  static constexpr int32_t kMaxTweakLine = 511;
  static constexpr int32_t kMaxTweakName = 63;

  CVarTable() = default;
  CVarTable(const CVarTable&) = delete;
  CVarTable& operator=(const CVarTable&) = delete;

  // Registration. Each returns the record or null (no room, a null or empty
  // name, a null variable). A second registration of the same category and
  // label only repoints the record at the new variable.
  SVarTableEntry* addVariable(const char* category, const char* label, void* variable, int32_t type,
                              float minimum, float maximum, float step, bool saved);
  SVarTableEntry* addFloat(const char* category, const char* label, float* variable, float minimum,
                           float maximum, float step);
  SVarTableEntry* addSavedFloat(const char* category, const char* label, float* variable, float minimum,
                                float maximum, float step);
  SVarTableEntry* addInt(const char* category, const char* label, int32_t* variable, int32_t minimum,
                         int32_t maximum, int32_t step);
  SVarTableEntry* addSavedInt(const char* category, const char* label, int32_t* variable, int32_t minimum,
                              int32_t maximum, int32_t step);
  /// Range 0 to 1, step 1.
  SVarTableEntry* addBool(const char* category, const char* label, bool* variable);
  SVarTableEntry* addSavedBool(const char* category, const char* label, bool* variable);
  SVarTableEntry* addBool2(const char* category, const char* label, bool* variable);
  /// Range 0 to 1, step 0.1.
  SVarTableEntry* addUnitFloat(const char* category, const char* label, float* variable);

  // Removal.
  /// Frees the record; a category left without records is freed too.
  void removeVariable(const char* category, const char* label);
  /// Frees every record of the category and the category.
  void removeCategory(const char* category);
  /// force: frees every record; else keeps saved records that have a
  /// variable. Then frees every category no record names (case ignored).
  void clear(bool force);
  void clearAll() { clear(true); }

  // Queries.
  SVarTableEntry* find(const char* category, const char* label);
  int32_t countCategories() const;
  /// The n-th used category (from 0), null past the last.
  const char* getCategoryName(int32_t n) const;
  /// Slot index of the category (case ignored), -1 when none or null.
  int32_t findCategory(const char* name) const;
  int32_t countInCategory(const char* category) const;
  /// The label of the category's n-th record, or "No label match".
  const char* getLabel(const char* category, int32_t n) const;
  /// Index of the category's next record after index after (-1 starts at
  /// 0); -1 when none or after lies outside -1..1278.
  int32_t findNextInCategory(const char* category, int32_t after) const;
  static constexpr int32_t getCapacity() { return kCapacity; }
  /// The record at index (0 to getCapacity() - 1; not checked).
  SVarTableEntry* getVariable(int32_t index) { return &m_entries[index]; }
  /// Current value as a float (bool 0 or 1); 0 for a missing variable.
  float getValue(const char* category, const char* label);
  float getMinimum(const char* category, const char* label);
  float getMaximum(const char* category, const char* label);
  float getStep(const char* category, const char* label);
  /// Writes the value ("%d", "%.2f", "On"/"Off") into buffer (size bytes);
  /// false for a null buffer or record or an unknown type ("Type?").
  static bool formatValue(char* buffer, int32_t size, const SVarTableEntry* entry);

  // Changes (a missing variable is ignored).
  /// Float stored; int truncated toward zero and clamped to the int range
  /// (NaN 0); bool value != 0 (NaN true). alsoDefault: the stored value
  /// becomes the default.
  void setValue(const char* category, const char* label, float value, bool alsoDefault);
  /// value + step * multiplier (bools step by one), at most the maximum.
  void increment(const char* category, const char* label, float multiplier);
  /// value - step * multiplier (bools step by one), at least the minimum.
  void decrement(const char* category, const char* label, float multiplier);
  void resetToDefault(const char* category, const char* label);
  void togglePinned(const char* category, const char* label);
  bool isPinned(const char* category, const char* label);

  // Text output.
  /// "VarTable Output", a dash line, "category : label : value" per record
  /// by category, a dash line.
  void dump(COutStream* stream) const;
  /// The dump into a file opened with mode "wt"; false when it can't open.
  bool dumpToFile(const char* fileName) const;
  void dumpToDebug() const;

  // Tweak file.
  /// Saved records (every record when writeAll), "[Category]" before each
  /// category's first, a blank line between sections, "label=%g".
  void writeTweaks(COutStream* stream, bool writeAll) const;
  /// Applies each assignment naming a saved record, as its new default.
  void readTweaks(CInStream* stream);
  /// Reads "data\tweak.txt" when it exists and is not empty.
  void loadTweakFile();
  /// Writes "tweak.txt" in the working folder; false when it can't open.
  bool saveTweakFile(bool writeAll) const;
  /// Nothing to declare: the natives are global functions.
  static void registerMirtoTypes() {}

 private:
  int32_t findSlotExact(const char* category) const;
  void freeEntry(SVarTableEntry& entry);
  void freeCategoryIfUnused(const char* category);
  static float readAsFloat(const SVarTableEntry& entry);
  static void store(SVarTableEntry& entry, float value, bool alsoDefault);

  String m_categories[kMaxCategories];
  SVarTableEntry m_entries[kCapacity];
};

/// The program's one table.
extern CVarTable gVarTable;

/// The dump of gVarTable.
void vartableDump(COutStream* stream);
