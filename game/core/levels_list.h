#pragma once

// The game's lakes and invitational events, read once at start-up from the
// text file "Levels.txt" in the data area. A block's position in the file is
// the level's index: the profile's unlock flags, the front end's level
// selection and the career table all use it, so the first ten level blocks
// are the career lakes in career order.
//
// Format: whitespace-separated tokens; '#' starts a comment to the end of
// the line; braces are tokens of their own; a double-quoted token runs to the
// next quote, a backslash-quote pair inside it being dropped.
//
//   level AMISTAD { name "Lake Amistad" filename AMISTAD.lvl
//                   tfilename AMISTAD_TOURNAMENT.lvl unlocked }
//   level_inv BASS_CLASSIC { name "Bass Classic" filename CLASSIC.lvl }
//
// Every fault is fatal: the game cannot run on a partial list.

#include <cstddef>
#include <cstdint>

constexpr int32_t kMaxLevels = 16;
constexpr int32_t kMaxInvitationals = 16;
/// Every text field holds at most 255 characters and its terminator.
constexpr int32_t kLevelFieldSize = 256;
/// The whole file must be shorter than this.
constexpr int32_t kLevelsFileBufferSize = 32768;

/// One career lake.
struct SLevelRecord {
  char key[kLevelFieldSize];        ///< the word after `level`
  char name[kLevelFieldSize];       ///< display name
  char filename[kLevelFieldSize];   ///< the lake's level file
  char tfilename[kLevelFieldSize];  ///< the lake's tournament level file
  uint8_t unlocked;                 ///< the block held `unlocked`
};

/// One invitational event.
struct SInvitationalRecord {
  char key[kLevelFieldSize];
  char name[kLevelFieldSize];
  char filename[kLevelFieldSize];
};

/// Filled only by the loader; unchanged for the rest of the run.
extern SLevelRecord gLevels[kMaxLevels];
extern int32_t gLevelCount;
extern SInvitationalRecord gInvitationals[kMaxInvitationals];
extern int32_t gInvitationalCount;

/// Reads "Levels.txt" from the data area into the tables. Fatal when the
/// file cannot be opened ("Can't open Levels.txt - you probably need to
/// rebuild COMMON.POD"), is 32,768 bytes or longer, or does not parse.
void loadLevelsList();

/// Parses a whole file's text (size bytes; a NUL inside ends it) into the
/// tables, emptying them first. Fatal on any fault with the loader's
/// messages: "bad token "%s" in levels file", "exceeded max number of levels
/// (16)", "exceeded max number of inv levels (16)", "bad token "%s" in level
/// block", "bad token "%s" in inv level block" and "failed to parsed
/// Levels.txt" (a missing token, brace or end, a value of 256 characters or
/// more, or a text of 32,768 bytes or more).
void parseLevelsList(const char* text, size_t size);

/// Empties both tables.
void clearLevelsList();
