#pragma once

// The dialog database of a script: one record per spoken line, a tag and the
// subtitle text, read from "world\<language code>\<base name>.txt" (English
// when the current language has no such file). The voice of a line is the
// sound definition named by its tag.
//
// File rules: text lines of at most kDialogDatabaseMaxLine characters; a
// UTF-8 byte-order mark at the start is dropped; "//" starts a comment;
// white space around what is left is removed and empty lines are skipped; a
// record is "tag, text" (the tag loses its extension, the text its
// surrounding white space and its backslash escapes); a line ending with an
// odd number of backslashes continues on the next line, which is appended
// directly (trimmed, escapes resolved, never searched for comments, and
// refused when it begins with "//").
//
// Each entry is also the script class "CDialogDatabaseEntry": scripts see the
// members "string tag" (offset 0) and "string text" (offset 4), which are
// the string values of the entry's texts.
//
// Threads: main thread only.

#include <cstdint>

#include "script/script_value.h"
#include "sound/sound_handle.h"

/// Longest text line of a dialog database file, in characters.
constexpr int32_t kDialogDatabaseMaxLine = 2056;

class CDialogDatabaseEntry {
 public:
  CDialogDatabaseEntry() = default;
  CDialogDatabaseEntry(const CDialogDatabaseEntry&) = delete;
  CDialogDatabaseEntry& operator=(const CDialogDatabaseEntry&) = delete;

  void setTexts(const String& tag, const String& text);
  const char* getTag() const { return m_tag.c_str(); }
  const char* getText() const { return m_text.c_str(); }
  HSound& getSound() { return m_sound; }

  /// Duration of the entry's sound in seconds; 0 without a sound.
  float getSoundDuration() const;
  /// 1.0 + 0.04 x the number of characters of the text; 0 without a text.
  float estimateDurationBasedOnText() const;
  /// Releases the sound reference and both texts.
  void clear();

 private:
  // The script's view comes first: string values of the two texts.
  uint32_t m_scriptTag = 0;
  uint32_t m_scriptText = 0;
  CMirtoString m_tag;
  CMirtoString m_text;
  HSound m_sound;
};

/// Bytes of an entry that scripts reach (the two string values).
constexpr int32_t kDialogDatabaseEntryScriptSize = 8;

class CDialogDatabase {
 public:
  CDialogDatabase() = default;
  ~CDialogDatabase() { clear(); }
  CDialogDatabase(const CDialogDatabase&) = delete;
  CDialogDatabase& operator=(const CDialogDatabase&) = delete;

  /// Loads the database of name (its folder and extension are ignored). A
  /// missing file in both languages gives an empty database and true. A
  /// syntax error, or a line longer than kDialogDatabaseMaxLine, answers
  /// false with the message in error.
  bool load(const char* name, String& error);
  /// Entry by tag without regard to case, or null.
  CDialogDatabaseEntry* findEntry(const char* tag) const;
  /// Releases every entry and the array.
  void clear();

  int32_t getCount() const { return m_count; }
  CDialogDatabaseEntry* getEntry(int32_t index) const { return &m_entries[index]; }

 private:
  int32_t m_count = 0;
  CDialogDatabaseEntry* m_entries = nullptr;
};

/// The script type of entries handed to scripts (MirtoVirtualMachine::getObjectRef).
extern const SMirtoObjectType g_dialogDatabaseEntryScriptType;

/// Declares the script class "CDialogDatabaseEntry", its members and its
/// natives "float getDuration()" and "float estimateDurationBasedOnText()",
/// and gives every script program added from then on its own
/// CDialogDatabase (MirtoVirtualMachine::setDialogDatabaseHooks).
void registerDialogDatabaseScriptClass();

/// The script language's global functions, as the game's start-up declares
/// them after the engine's registrations: registerDialogDatabaseScriptClass,
/// then registerScriptBuiltins (script/script_builtins.h).
void registerGlobalScriptFunctions();
