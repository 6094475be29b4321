/*
 * Keeps a fixed-size table of named tunables, each tying a category and a label to a variable
 * owned elsewhere, and lets callers list, change, print, save and reload them. Values are read and
 * written through the stored pointer, so a variable has to outlive its entry. A null variable
 * pointer marks a free record and an empty name a free category slot; a slot is held while entries
 * use it and released afterwards. Tweak text changes only entries that are already registered as
 * saved, so registration has to come before loading.
 */
#include "tools/var_table.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/io/debug_stream.h"
#include "base/io/file_stream.h"
#include "base/io/memory_stream.h"
#include "base/io/stream.h"

CVarTable gVarTable;

namespace {

constexpr const char* kTweakReadName = "data\\tweak.txt";

// Case counts here. Only findCategory() and the slot clean-up in clear() compare without regard to
// case.
bool sameText(const char* a, const char* b) { return strcmp(a, b) == 0; }

/// Int range check done in double so that 2147483647 itself is exact.
int32_t toInt(float value) {
  // Converting a NaN to an integer is undefined in C++, so it is given the value 0.
  if (std::isnan(value)) return 0;
  const double truncated = std::trunc(static_cast<double>(value));
  // Values out of range are clamped before the cast, which would be undefined for them: 3e9 gives
  // INT32_MAX, while 2.9 is simply cut to 2.
  if (truncated >= 2147483647.0) return INT32_MAX;
  if (truncated <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(truncated);
}

/// Copies [begin, end) trimmed of blanks and tabs into out (size bytes);
/// false when the trimmed text does not fit.
bool copyTrimmed(const char* begin, const char* end, char* out, int32_t size) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
  const int64_t length = end - begin;
  // The terminator needs a byte as well, so a buffer of 4 takes three characters and refuses four.
  // On refusal out is left untouched.
  if (length >= size) return false;
  memcpy(out, begin, static_cast<size_t>(length));
  out[length] = '\0';
  return true;
}

/// Reads one line into line (at most kMaxTweakLine characters, CR dropped).
/// Returns -1 at the end of the stream with nothing read, 1 for a line that
/// fitted, 0 for a longer line (consumed to its end, contents unusable).
int32_t readTweakLine(CInStream* stream, char* line) {
  int32_t length = 0;
  bool tooLong = false;
  bool any = false;
  for (;;) {
    const int32_t c = stream->getChar();
    if (c < 0) break;
    // Set before the newline test, so a blank line counts as read and returns 1; -1 is left for a
    // stream that ends before giving a character.
    any = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    // The caller's buffer needs kMaxTweakLine + 1 bytes, the last for the terminator. Surplus
    // characters are still read up to the newline, so the tail of a long line is not taken for a
    // line of its own.
    if (length < CVarTable::kMaxTweakLine)
      line[length++] = static_cast<char>(c);
    else
      tooLong = true;
  }
  line[length] = '\0';
  if (!any) return -1;
  return tooLong ? 0 : 1;
}

}  // namespace

int32_t CVarTable::findSlotExact(const char* category) const {
  for (int32_t i = 0; i < kMaxCategories; ++i) {
    if (!m_categories[i].isEmpty() && sameText(m_categories[i], category)) return i;
  }
  return -1;
}

// Uses the category's slot or takes the first free one, then rebinds an entry of the same label or
// fills the first free record. Returns null, with the table as it was, when an argument is
// unusable or no slot or record is free.
SVarTableEntry* CVarTable::addVariable(const char* category, const char* label, void* variable, int32_t type,
                                       float minimum, float maximum, float step, bool saved) {
  // A null variable would look like a free record to every later lookup.
  if (category == nullptr || category[0] == '\0' || label == nullptr || variable == nullptr) return nullptr;
  if (type < kVarInt || type > kVarBool) return nullptr;
  int32_t slot = findSlotExact(category);
  bool newSlot = false;
  if (slot < 0) {
    for (int32_t i = 0; i < kMaxCategories && slot < 0; ++i) {
      if (m_categories[i].isEmpty()) slot = i;
    }
    if (slot < 0) return nullptr;
    m_categories[slot] = category;
    newSlot = true;
  }
  const char* slotText = m_categories[slot].c_str();
  // A slot taken just now has no entries yet, so there is nothing to search.
  if (!newSlot) {
    for (SVarTableEntry& entry : m_entries) {
      if (entry.variable != nullptr && sameText(entry.category, slotText) && sameText(entry.label, label)) {
        // Registering a name again swaps the pointer only. Type, range, step, default and the
        // saved flag stay as first registered, so the new variable must have the same type as the
        // old one.
        entry.variable = variable;
        return &entry;
      }
    }
  }
  for (SVarTableEntry& entry : m_entries) {
    if (entry.variable != nullptr) continue;
    // The slot's own text is used, not the caller's, because the removal and output code compares
    // entry.category with the slot's text.
    entry.category = slotText;
    entry.label = label;
    entry.type = type;
    entry.minimum = minimum;
    entry.maximum = maximum;
    // A bool has to cross from 0 to 1 in a single step, whatever step the caller gave.
    entry.step = type == kVarBool ? 1.0f : step;
    entry.variable = variable;
    entry.saved = saved;
    entry.pinned = false;
    // Has to follow the lines that set type and variable, as readAsFloat() uses both. The
    // variable's value at registration becomes the default.
    entry.defaultValue = readAsFloat(entry);
    return &entry;
  }
  // No record free: a slot taken just now would name a category with nothing
  // in it, so it is given back.
  if (newSlot) m_categories[slot].clear();
  return nullptr;
}

// The final false leaves the entry unsaved: writeTweaks() passes over it unless writeAll is set,
// and readTweaks() does not change it.
SVarTableEntry* CVarTable::addFloat(const char* category, const char* label, float* variable, float minimum,
                                    float maximum, float step) {
  return addVariable(category, label, variable, kVarFloat, minimum, maximum, step, false);
}

SVarTableEntry* CVarTable::addSavedFloat(const char* category, const char* label, float* variable, float minimum,
                                         float maximum, float step) {
  return addVariable(category, label, variable, kVarFloat, minimum, maximum, step, true);
}

// Range and step are held as floats whatever the type, so increment() and decrement() need no
// separate path for ints.
SVarTableEntry* CVarTable::addInt(const char* category, const char* label, int32_t* variable, int32_t minimum,
                                  int32_t maximum, int32_t step) {
  return addVariable(category, label, variable, kVarInt, static_cast<float>(minimum), static_cast<float>(maximum),
                     static_cast<float>(step), false);
}

SVarTableEntry* CVarTable::addSavedInt(const char* category, const char* label, int32_t* variable, int32_t minimum,
                                       int32_t maximum, int32_t step) {
  return addVariable(category, label, variable, kVarInt, static_cast<float>(minimum), static_cast<float>(maximum),
                     static_cast<float>(step), true);
}

SVarTableEntry* CVarTable::addBool(const char* category, const char* label, bool* variable) {
  return addVariable(category, label, variable, kVarBool, 0.0f, 1.0f, 1.0f, false);
}

SVarTableEntry* CVarTable::addSavedBool(const char* category, const char* label, bool* variable) {
  return addVariable(category, label, variable, kVarBool, 0.0f, 1.0f, 1.0f, true);
}

SVarTableEntry* CVarTable::addBool2(const char* category, const char* label, bool* variable) {
  return addBool(category, label, variable);
}

// Ten steps of 0.1 cross the whole range from 0 to 1.
SVarTableEntry* CVarTable::addUnitFloat(const char* category, const char* label, float* variable) {
  return addVariable(category, label, variable, kVarFloat, 0.0f, 1.0f, 0.1f, false);
}

// Leaves the tunable itself untouched and does not release the category slot, which is up to the
// caller.
void CVarTable::freeEntry(SVarTableEntry& entry) {
  entry.category = "";
  entry.label.clear();
  entry.type = kVarFree;
  entry.variable = nullptr;
  entry.minimum = entry.maximum = entry.defaultValue = entry.step = 0.0f;
  entry.pinned = entry.saved = false;
}

void CVarTable::freeCategoryIfUnused(const char* category) {
  const int32_t slot = findSlotExact(category);
  if (slot < 0) return;
  const char* slotText = m_categories[slot].c_str();
  for (const SVarTableEntry& entry : m_entries) {
    // One remaining entry is enough to keep the slot.
    if (entry.variable != nullptr && entry.category == slotText) return;
  }
  m_categories[slot].clear();
}

void CVarTable::removeVariable(const char* category, const char* label) {
  SVarTableEntry* entry = find(category, label);
  if (entry == nullptr) return;
  // The entry is freed before the category is tested; still in use, it would keep its own slot
  // occupied.
  freeEntry(*entry);
  freeCategoryIfUnused(category);
}

void CVarTable::removeCategory(const char* category) {
  if (category == nullptr) return;
  const int32_t slot = findSlotExact(category);
  if (slot < 0) return;
  const char* slotText = m_categories[slot].c_str();
  for (SVarTableEntry& entry : m_entries) {
    if (entry.variable != nullptr && entry.category == slotText) freeEntry(entry);
  }
  // Comes last, because slotText belongs to this slot and the loop above compares against it.
  m_categories[slot].clear();
}

// With force every entry goes; without it the saved ones stay. The second pass then releases the
// category names that no remaining entry carries.
void CVarTable::clear(bool force) {
  for (SVarTableEntry& entry : m_entries) {
    if (force || entry.variable == nullptr || !entry.saved) freeEntry(entry);
  }
  for (String& name : m_categories) {
    if (name.isEmpty()) continue;
    bool named = false;
    for (const SVarTableEntry& entry : m_entries) {
      if (entry.variable != nullptr && strcasecmp(entry.category, name) == 0) {
        named = true;
        break;
      }
    }
    if (!named) name.clear();
  }
}

// The lookup by name behind the getters and setters below. A null or unknown name gives null,
// which the setters ignore silently and the getters answer with 0 or false.
SVarTableEntry* CVarTable::find(const char* category, const char* label) {
  if (category == nullptr || label == nullptr) return nullptr;
  for (SVarTableEntry& entry : m_entries) {
    if (entry.variable != nullptr && sameText(entry.category, category) && sameText(entry.label, label)) return &entry;
  }
  return nullptr;
}

int32_t CVarTable::countCategories() const {
  int32_t count = 0;
  for (const String& name : m_categories) count += name.isEmpty() ? 0 : 1;
  return count;
}

// Here n counts used slots only. With slot 0 used, 1 free and 2 used, n = 1 gives the name in slot
// 2, whereas findCategory() returns the slot number itself, 2.
const char* CVarTable::getCategoryName(int32_t n) const {
  if (n < 0 || n >= kMaxCategories) return nullptr;
  for (const String& name : m_categories) {
    if (name.isEmpty()) continue;
    if (n-- == 0) return name.c_str();
  }
  return nullptr;
}

int32_t CVarTable::findCategory(const char* name) const {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < kMaxCategories; ++i) {
    if (!m_categories[i].isEmpty() && strcasecmp(m_categories[i], name) == 0) return i;
  }
  return -1;
}

int32_t CVarTable::countInCategory(const char* category) const {
  if (category == nullptr || category[0] == '\0') return 0;
  int32_t count = 0;
  for (const SVarTableEntry& entry : m_entries) {
    if (entry.variable != nullptr && sameText(entry.category, category)) ++count;
  }
  return count;
}

const char* CVarTable::getLabel(const char* category, int32_t n) const {
  if (category != nullptr && n >= 0) {
    for (const SVarTableEntry& entry : m_entries) {
      // The countdown stands last in the condition, so it moves only on entries of this category;
      // valid values run from 0 to countInCategory() - 1.
      if (entry.variable != nullptr && sameText(entry.category, category) && n-- == 0) return entry.label.c_str();
    }
  }
  // A bad index gives this fixed text, unlike getCategoryName(), which returns null.
  return "No label match";
}

// To walk a category, start with after = -1 and pass each result back in until -1 returns. The
// upper limit keeps after + 1 inside the table.
int32_t CVarTable::findNextInCategory(const char* category, int32_t after) const {
  if (category == nullptr || after < -1 || after > kCapacity - 2) return -1;
  for (int32_t i = after + 1; i < kCapacity; ++i) {
    if (m_entries[i].variable != nullptr && sameText(m_entries[i].category, category)) return i;
  }
  return -1;
}

// The type decides the cast, so it must match the variable behind the pointer. A bool becomes 1 or
// 0, which lets the stepping and output code treat it as a number.
float CVarTable::readAsFloat(const SVarTableEntry& entry) {
  switch (entry.type) {
    case kVarInt:
      return static_cast<float>(*static_cast<const int32_t*>(entry.variable));
    case kVarFloat:
      return *static_cast<const float*>(entry.variable);
    case kVarBool:
      return *static_cast<const bool*>(entry.variable) ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

float CVarTable::getValue(const char* category, const char* label) {
  const SVarTableEntry* entry = find(category, label);
  // An unknown name also reads as 0; a caller that must tell the two apart has to use find().
  return entry != nullptr ? readAsFloat(*entry) : 0.0f;
}

float CVarTable::getMinimum(const char* category, const char* label) {
  const SVarTableEntry* entry = find(category, label);
  return entry != nullptr ? entry->minimum : 0.0f;
}

float CVarTable::getMaximum(const char* category, const char* label) {
  const SVarTableEntry* entry = find(category, label);
  return entry != nullptr ? entry->maximum : 0.0f;
}

float CVarTable::getStep(const char* category, const char* label) {
  const SVarTableEntry* entry = find(category, label);
  return entry != nullptr ? entry->step : 0.0f;
}

// Text that does not fit is cut and terminated by snprintf, and the result is still true. False
// means unusable arguments or an unknown type, and in the latter case the buffer holds "Type?".
bool CVarTable::formatValue(char* buffer, int32_t size, const SVarTableEntry* entry) {
  if (buffer == nullptr || size < 1 || entry == nullptr) return false;
  const size_t room = static_cast<size_t>(size);
  switch (entry->type) {
    case kVarInt:
      snprintf(buffer, room, "%d", *static_cast<const int32_t*>(entry->variable));
      return true;
    case kVarFloat:
      snprintf(buffer, room, "%.2f", static_cast<double>(*static_cast<const float*>(entry->variable)));
      return true;
    case kVarBool:
      snprintf(buffer, room, "%s", *static_cast<const bool*>(entry->variable) ? "On" : "Off");
      return true;
    default:
      snprintf(buffer, room, "Type?");
      return false;
  }
}

// Does not apply the entry's range: only increment() and decrement() do, so setValue() and tweak
// text can store a value beyond it.
void CVarTable::store(SVarTableEntry& entry, float value, bool alsoDefault) {
  switch (entry.type) {
    case kVarFloat:
      *static_cast<float*>(entry.variable) = value;
      break;
    case kVarInt:
      *static_cast<int32_t*>(entry.variable) = toInt(value);
      break;
    case kVarBool:
      // A NaN compares unequal to zero, so it counts as true.
      *static_cast<bool*>(entry.variable) = value != 0.0f;
      break;
    default:
      return;
  }
  // Reads back what was stored instead of using value, so the default matches the variable: 2.7
  // stored in an int gives a default of 2.
  if (alsoDefault) entry.defaultValue = readAsFloat(entry);
}

void CVarTable::setValue(const char* category, const char* label, float value, bool alsoDefault) {
  SVarTableEntry* entry = find(category, label);
  if (entry != nullptr) store(*entry, value, alsoDefault);
}

void CVarTable::increment(const char* category, const char* label, float multiplier) {
  SVarTableEntry* entry = find(category, label);
  if (entry == nullptr) return;
  if (entry->type == kVarBool) multiplier = 1.0f;
  float value = readAsFloat(*entry) + entry->step * multiplier;
  // Stepping 0.95 by 0.1 gives 1.05, which a maximum of 1 holds at 1. A bool that is already on
  // reaches 2 and comes back to 1, so it stays on and does not toggle.
  if (value > entry->maximum) value = entry->maximum;
  store(*entry, value, false);
}

void CVarTable::decrement(const char* category, const char* label, float multiplier) {
  SVarTableEntry* entry = find(category, label);
  if (entry == nullptr) return;
  if (entry->type == kVarBool) multiplier = 1.0f;
  float value = readAsFloat(*entry) - entry->step * multiplier;
  // A bool goes from 1 to 0, and from 0 to -1, which is raised to 0 again, so repeated calls leave
  // it off.
  if (value < entry->minimum) value = entry->minimum;
  store(*entry, value, false);
}

void CVarTable::resetToDefault(const char* category, const char* label) {
  SVarTableEntry* entry = find(category, label);
  // The default is the value at registration or the last one stored with alsoDefault, so a
  // variable set by tweak text returns to the value given there.
  if (entry != nullptr) store(*entry, entry->defaultValue, false);
}

void CVarTable::togglePinned(const char* category, const char* label) {
  SVarTableEntry* entry = find(category, label);
  if (entry != nullptr) entry->pinned = !entry->pinned;
}

bool CVarTable::isPinned(const char* category, const char* label) {
  const SVarTableEntry* entry = find(category, label);
  return entry != nullptr && entry->pinned;
}

void CVarTable::dump(COutStream* stream) const {
  COutStream::printf(stream, "VarTable Output\n");
  COutStream::printf(stream, "---------------\n");
  // Entries of one category need not lie next to each other in the table, so the outer loop over
  // the names is what groups them.
  for (const String& name : m_categories) {
    if (name.isEmpty()) continue;
    for (const SVarTableEntry& entry : m_entries) {
      if (entry.variable == nullptr || entry.category != name.c_str()) continue;
      COutStream::printf(stream, "%s : %s : %g\n", name.c_str(), entry.label.c_str(),
                         static_cast<double>(readAsFloat(entry)));
    }
  }
  COutStream::printf(stream, "---------------\n");
}

void vartableDump(COutStream* stream) { gVarTable.dump(stream); }

bool CVarTable::dumpToFile(const char* fileName) const {
  COutStreamFile file;
  if (!file.open(fileName, "wt")) return false;
  dump(&file);
  // The result is that of close(), so a failure reported at closing reaches the caller.
  return file.close();
}

void CVarTable::dumpToDebug() const { dump(&g_debugStream); }

void CVarTable::writeTweaks(COutStream* stream, bool writeAll) const {
  bool firstSection = true;
  for (const String& name : m_categories) {
    if (name.isEmpty()) continue;
    // The header waits for the first entry that qualifies, so a category with nothing to write
    // leaves no empty section. Only later sections get a blank line in front.
    bool headerDone = false;
    for (const SVarTableEntry& entry : m_entries) {
      if (entry.variable == nullptr || entry.category != name.c_str()) continue;
      if (!writeAll && !entry.saved) continue;
      if (!headerDone) {
        COutStream::printf(stream, firstSection ? "[%s]\n" : "\n[%s]\n", name.c_str());
        firstSection = false;
        headerDone = true;
      }
      COutStream::printf(stream, "%s=%g\n", entry.label.c_str(), static_cast<double>(readAsFloat(entry)));
    }
  }
}

// Works line by line: "[Name]" selects a category and "label = number" sets an entry in it. After
// "[Camera]", the line "speed = 0.5" stores 0.5 if Camera has a saved entry called speed. Lines
// that do not parse are passed over and reading goes on.
void CVarTable::readTweaks(CInStream* stream) {
  char line[kMaxTweakLine + 1];
  char category[kMaxTweakName + 1] = "";
  bool haveCategory = false;
  for (;;) {
    const int32_t got = readTweakLine(stream, line);
    if (got < 0) break;
    // The line was cut short, so its label or number cannot be relied on.
    if (got == 0) continue;
    const char* begin = line;
    while (*begin == ' ' || *begin == '\t') ++begin;
    if (*begin == '[') {
      const char* close = strchr(begin, ']');
      if (close == nullptr) continue;
      // A name too long for the table's reader must not select some other,
      // shorter category: the section's assignments are dropped instead.
      haveCategory = copyTrimmed(begin + 1, close, category, sizeof category);
      continue;
    }
    // Assignments ahead of the first usable section header belong to no category and are dropped.
    if (!haveCategory) continue;
    const char* equals = strchr(begin, '=');
    if (equals == nullptr || equals == begin) continue;
    char label[kMaxTweakName + 1];
    if (!copyTrimmed(begin, equals, label, sizeof label)) continue;
    float value = 0.0f;
    // sscanf skips leading blanks and stops after the number, so "0.5 fast" still gives 0.5. Text
    // without a number leaves the variable as it was.
    if (sscanf(equals + 1, "%f", &value) != 1) continue;
    SVarTableEntry* entry = find(category, label);
    // Passing true makes the value read here the default as well, so resetToDefault() comes back
    // to it.
    if (entry != nullptr && entry->saved) store(*entry, value, true);
  }
}

void CVarTable::loadTweakFile() {
  CInStreamFile file;
  // A file that cannot be opened is no error: the variables keep the values they have.
  if (!file.open(kTweakReadName, true)) return;
  // The size is found by moving to the end and asking for the position; -1 marks a failed seek and
  // leaves through the same exit as an empty file.
  const int32_t size = file.seek(0, 2) != 0 ? file.tell() : -1;
  if (size <= 0 || file.seek(0, 0) == 0) {
    file.close();
    return;
  }
  char* block = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
  if (block == nullptr) {
    FATAL_ERROR("Out of memory");
    return;
  }
  const int32_t got = file.read(block, size);
  file.close();
  // A short read discards the whole block, so a partly read file is not applied.
  if (got != size) {
    free(block);
    return;
  }
  block[size] = '\0';
  CInStreamMemory memory;
  // The block is handed to the stream here and, unlike on the exit above, is not freed by this
  // function.
  memory.openOwned(block, size);
  readTweaks(&memory);
}

bool CVarTable::saveTweakFile(bool writeAll) const {
  // The file read lives in "data"; the one written goes to the working
  // folder, so the leading folder is dropped from the name.
  const char* name = kTweakReadName;
  // Skips the five characters of the folder prefix, which leaves "tweak.txt".
  if (strncasecmp(name, "data\\", 5) == 0) name += 5;
  COutStreamFile file;
  if (!file.open(name, "wt")) return false;
  writeTweaks(&file, writeAll);
  return file.close();
}
