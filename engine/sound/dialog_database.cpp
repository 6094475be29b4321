/*
 * Turns a language-specific text file into an array of tag and text entries kept sorted by tag
 * without regard to case, which is what lets a lookup use binary search. Loading parses the file
 * twice: the first pass finds syntax errors and counts records so the array can be allocated at
 * its final size, the second collects the texts. They are then sorted, copied into the entries,
 * and each entry's sound is requested by its tag. The hook table and native functions at the end
 * give the script machine access to the same objects through untyped pointers.
 */
#include "sound/dialog_database.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/core/string_utils.h"
#include "platform/message_list.h"
#include "script/script_builtins.h"
#include "script/script_vm.h"
#include "sound/sound_definition.h"

const SMirtoObjectType g_dialogDatabaseEntryScriptType = {"CDialogDatabaseEntry", nullptr};

// The script values are taken from the newly assigned strings, so the two assignments must come
// first; otherwise scripts would go on seeing the values of the previous texts.
void CDialogDatabaseEntry::setTexts(const String& tag, const String& text) {
  m_tag = CMirtoString(tag);
  m_text = CMirtoString(text);
  m_scriptTag = m_tag.value();
  m_scriptText = m_text.value();
}

float CDialogDatabaseEntry::getSoundDuration() const { return m_sound.getDuration(); }

float CDialogDatabaseEntry::estimateDurationBasedOnText() const {
  if (m_text.isEmpty()) return 0.0f;
  // A text of 25 characters gives 1 + 0.04 * 25 = 2 seconds.
  return 1.0f + 0.04f * static_cast<float>(m_text.length());
}

void CDialogDatabaseEntry::clear() {
  m_sound.reset();
  m_tag.clear();
  m_text.clear();
  // These values came from the strings just cleared, so they are zeroed along with them.
  m_scriptTag = 0;
  m_scriptText = 0;
}

namespace {

// The buffer holds one character more than a legal line, so a longer line
// shows itself by filling it.
constexpr int32_t kLineBufferSize = kDialogDatabaseMaxLine + 2;

// Number of backslashes that end text (before its NUL).
int32_t trailingBackslashes(const char* text) {
  int32_t n = 0;
  // The length is cast to a signed type before 1 is subtracted, so an empty text starts at -1 and
  // the loop does not run.
  for (int32_t i = static_cast<int32_t>(strlen(text)) - 1; i >= 0 && text[i] == '\\'; --i) ++n;
  return n;
}

// A continuation is marked by an odd number of trailing backslashes; the
// last one is removed.
bool takeContinuation(char* text) {
  // Backslashes in pairs are escaped backslashes and stay for unescapeString. With three at the
  // end, the last is removed as the marker and the other two later become one.
  if (trailingBackslashes(text) % 2 == 0) return false;
  text[strlen(text) - 1] = '\0';
  return true;
}

// Only the last extension goes: "a.b.wav" becomes "a.b". A dot followed by a slash belongs to a
// folder name, so "v1.2\hello" stays whole.
void removeTagExtension(char* tag) {
  char* dot = strrchr(tag, '.');
  if (dot == nullptr) return;
  if (strchr(dot, '\\') != nullptr || strchr(dot, '/') != nullptr) return;
  *dot = '\0';
}

struct SParsedRecord {
  std::string tag;
  std::string text;
};

bool openDatabaseFile(CInStreamFile& file, const char* baseName) {
  char path[kMaxPath];
  const char* codes[2] = {getLanguageCode(getCurrentLanguage()), "en"};
  for (const char* code : codes) {
    // A path that fills the buffer may have been cut, so that language is skipped instead of
    // opening some other file.
    if (formatIntoTruncated(path, sizeof path, "world\\%s\\%s.txt", code, baseName) >= kMaxPath - 1) continue;
    if (file.open(path, false)) return true;
  }
  return false;
}

// One pass over the file. With records null the pass only counts. Answers
// false with the message in error on a syntax error.
bool parsePass(const char* baseName, const char* givenName, std::vector<SParsedRecord>* records,
               int32_t& recordCount, bool& found, String& error) {
  CInStreamFile file;
  recordCount = 0;
  found = openDatabaseFile(file, baseName);
  // A missing file is not an error; found tells the caller apart from a file that was read but
  // held no records.
  if (!found) return true;
  std::vector<char> buffer(kLineBufferSize);
  char* line = buffer.data();
  int32_t lineNumber = 0;
  bool continuing = false;
  std::string text;
  std::string tag;
  for (;;) {
    const int32_t stored = file.readLine(line, kLineBufferSize);
    if (stored < 0) break;
    ++lineNumber;
    if (stored > kDialogDatabaseMaxLine) {
      error.sprintf("Error parsing dialog database %s. Line %d is longer than %d characters", givenName,
                    lineNumber, kDialogDatabaseMaxLine);
      return false;
    }
    char* start = line;
    // The casts are needed because plain char may be signed, and 0xEF would then compare as a
    // negative number. On a short line the tests stop at the NUL.
    if (lineNumber == 1 && static_cast<uint8_t>(start[0]) == 0xEF && static_cast<uint8_t>(start[1]) == 0xBB &&
        static_cast<uint8_t>(start[2]) == 0xBF) {
      start += 3;
    }
    // A blank line here is not skipped: it adds nothing to the text and, having no marker, ends
    // the record.
    if (continuing) {
      trimWhitespace(start);
      if (start[0] == '/' && start[1] == '/') {
        error.sprintf(
            "Error parsing dialog database %s. Illegal comment on line %d, previous line uses line-continuation "
            "escape character",
            givenName, lineNumber);
        return false;
      }
      // The marker must be taken before the escapes are resolved, since unescaping changes the
      // number of trailing backslashes.
      continuing = takeContinuation(start);
      unescapeString(start);
      text += start;
    } else {
      // Comments go first, so a backslash inside a comment does not continue the line.
      stripComment(start);
      trimWhitespace(start);
      if (start[0] == '\0') continue;
      // Only the first comma separates, so the text may itself contain commas.
      char* comma = strchr(start, ',');
      if (comma == nullptr || comma == start) {
        // recordCount is the number of records finished so far, so the record number in the
        // message counts from 0 while the line number counts from 1.
        error.sprintf("Error parsing dialog database %s record %d on line %d", givenName, recordCount, lineNumber);
        return false;
      }
      *comma = '\0';
      trimWhitespace(start);
      if (start[0] == '\0') {
        error.sprintf("Error parsing dialog database %s record %d on line %d", givenName, recordCount, lineNumber);
        return false;
      }
      removeTagExtension(start);
      tag = start;
      char* body = trimWhitespace(comma + 1);
      continuing = takeContinuation(body);
      unescapeString(body);
      text = body;
    }
    // A record is delivered only once its last line has been read; tag and text live outside the
    // loop so that they survive from line to line.
    if (!continuing) {
      if (records != nullptr) records->push_back({tag, text});
      ++recordCount;
    }
  }
  if (continuing) {
    error.sprintf(
        "Error parsing dialog database %s. Line %d ends in line-continuation escape character, but nothing follows",
        givenName, lineNumber);
    return false;
  }
  return true;
}

}  // namespace

// The old contents are dropped before anything is read, so a failed load leaves the database
// empty. The file is looked up by base name, "guide" for "scripts\guide.mirto", while messages
// quote the name as given.
bool CDialogDatabase::load(const char* name, String& error) {
  clear();
  char baseName[kMaxPath];
  splitPath(name != nullptr ? name : "", nullptr, nullptr, baseName, nullptr);

  int32_t count = 0;
  bool found = false;
  if (!parsePass(baseName, name, nullptr, count, found, error)) return false;
  if (!found || count == 0) return true;

  m_entries = new (std::nothrow) CDialogDatabaseEntry[count];
  if (m_entries == nullptr) {
    error.sprintf("Out of memory");
    return false;
  }
  m_count = count;

  std::vector<SParsedRecord> records;
  records.reserve(static_cast<size_t>(count));
  int32_t filled = 0;
  if (!parsePass(baseName, name, &records, filled, found, error)) {
    clear();
    return false;
  }
  // The file may have changed between the passes; only what both saw is kept.
  if (filled < m_count) m_count = filled;

  // Indices are sorted instead of the records, so no strings move. The comparison must stay the
  // same as in findEntry. Records with equal tags are all kept, side by side in no fixed order,
  // and a lookup answers whichever it meets first.
  std::vector<int32_t> order(static_cast<size_t>(m_count));
  for (int32_t i = 0; i < m_count; ++i) order[static_cast<size_t>(i)] = i;
  std::sort(order.begin(), order.end(), [&records](int32_t a, int32_t b) {
    return strcmpNoCase(records[static_cast<size_t>(a)].tag.c_str(), records[static_cast<size_t>(b)].tag.c_str()) < 0;
  });
  for (int32_t i = 0; i < m_count; ++i) {
    const SParsedRecord& record = records[static_cast<size_t>(order[static_cast<size_t>(i)])];
    m_entries[i].setTexts(String(record.tag.c_str()), String(record.text.c_str()));
  }
  // The outcome is not checked: a tag without a sound definition still keeps its entry and text.
  for (int32_t i = 0; i < m_count; ++i) m_entries[i].getSound().cache(m_entries[i].getTag());
  return true;
}

// Among "hello", "Mid" and "zed", a search for "ZED" probes index 1, moves low to 2 and finds it
// there. An empty database starts with high at -1 and answers null. The pointer is good until the
// next load or clear.
CDialogDatabaseEntry* CDialogDatabase::findEntry(const char* tag) const {
  int32_t low = 0;
  int32_t high = m_count - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const int32_t order = strcmpNoCase(tag, m_entries[middle].getTag());
    if (order == 0) return &m_entries[middle];
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

void CDialogDatabase::clear() {
  if (m_entries != nullptr) {
    for (int32_t i = 0; i < m_count; ++i) {
      // The script machine is told about each entry while its memory still exists, so this has to
      // precede the delete.
      MirtoVirtualMachine::releaseObject(&m_entries[i]);
      m_entries[i].clear();
    }
    delete[] m_entries;
  }
  m_entries = nullptr;
  m_count = 0;
}

namespace {

void entryGetDuration(CMirtoArgs& args) {
  // The result is set before the object is fetched, so a call on a null object still returns 0.
  args.setFloat(0, 0.0f);
  auto* entry = static_cast<CDialogDatabaseEntry*>(args.getObject(4, &g_dialogDatabaseEntryScriptType));
  if (entry == nullptr) {
    setNativeError("CDialogDatabaseEntry::getDuration - called on NULL object", kMirtoNativeErrorCode);
    return;
  }
  args.setFloat(0, entry->getSoundDuration());
}

void entryEstimateDuration(CMirtoArgs& args) {
  args.setFloat(0, 0.0f);
  auto* entry = static_cast<CDialogDatabaseEntry*>(args.getObject(4, &g_dialogDatabaseEntryScriptType));
  if (entry == nullptr) {
    setNativeError("CDialogDatabaseEntry::estimateDurationBasedOnText - called on NULL object",
                   kMirtoNativeErrorCode);
    return;
  }
  args.setFloat(0, entry->estimateDurationBasedOnText());
}

// The machine's view of a program's database (SMirtoDialogDatabaseHooks).
const CDialogDatabase* asDatabase(const void* database) { return static_cast<const CDialogDatabase*>(database); }

// The hooks are matched to the structure by position, so their order must follow its declaration.
// The lambdas capture nothing, which lets them convert to plain function pointers.
const SMirtoDialogDatabaseHooks kProgramDatabaseHooks = {
    []() -> void* { return new CDialogDatabase(); },
    [](void* database) { delete static_cast<CDialogDatabase*>(database); },
    [](void* database, const char* programName, String& error) {
      return static_cast<CDialogDatabase*>(database)->load(programName, error);
    },
    [](void* database) { static_cast<CDialogDatabase*>(database)->clear(); },
    [](const void* database) { return asDatabase(database)->getCount(); },
    [](const void* database, int32_t index) -> void* { return asDatabase(database)->getEntry(index); },
    [](const void* database, const char* tag) -> void* { return asDatabase(database)->findEntry(tag); },
    [](const void* entry) { return static_cast<const CDialogDatabaseEntry*>(entry)->getTag(); },
    [](const void* entry) { return static_cast<const CDialogDatabaseEntry*>(entry)->getText(); },
    kDialogDatabaseEntryScriptSize,
    &g_dialogDatabaseEntryScriptType,
};

}  // namespace

void registerGlobalScriptFunctions() {
  registerDialogDatabaseScriptClass();
  registerScriptBuiltins();
}

void registerDialogDatabaseScriptClass() {
  MirtoVirtualMachine::setDialogDatabaseHooks(&kProgramDatabaseHooks);
  MirtoVirtualMachine::declareClass("CDialogDatabaseEntry", nullptr, kDialogDatabaseEntryScriptSize);
  // Offsets 0 and 4 are those of m_scriptTag and m_scriptText. Putting a field before them, or
  // giving the class a virtual function, would make scripts read the wrong bytes.
  MirtoVirtualMachine::declareMember("CDialogDatabaseEntry", "string tag", 0);
  MirtoVirtualMachine::declareMember("CDialogDatabaseEntry", "string text", 4);
  MirtoVirtualMachine::declareNative("CDialogDatabaseEntry", "float getDuration()", entryGetDuration);
  MirtoVirtualMachine::declareNative("CDialogDatabaseEntry", "float estimateDurationBasedOnText()",
                                     entryEstimateDuration);
}
