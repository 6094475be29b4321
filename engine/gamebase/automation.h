#pragma once

// The automation runner's free parts: the command-line syntax, the log and
// the seam through which setGlobalVariable reaches the tunable variables.
// The runner itself is CGameBase::startAutorun / processAutorun (game_base.h,
// automation.cpp); it drives the game unattended from "autorun.txt" in the
// working folder and logs to "automation\autorun.log". Main thread only.

#include <cstdint>

class CInStream;
class CStrList;

constexpr int32_t kAutomationLineSize = 1024;  ///< line buffer, NUL included
constexpr int32_t kAutomationNameSize = 64;    ///< command names and keys, NUL included
constexpr int32_t kAutomationValueSize = 256;  ///< values, NUL included

/// Results of a command (CGameBase::runAutomationCommand).
enum : int32_t {
  kAutomationFailed = -1,  ///< failure or unknown command: the run ends
  kAutomationNext = 0,     ///< go on with the next line at once
  kAutomationWait = 1,     ///< wait while the level runs
  kAutomationLoadLevel = 2,
  kAutomationLeaveLevel = 3,
  kAutomationCall = 4,     ///< a script thread runs; wait until it ends
  kAutomationExit = 8,     ///< end the game
};

/// Splits a command line (comment already cut, trimmed) into its name and
/// parallel key and value lists: name, or name(key=value, key="a, b", key).
/// False on a syntax error. `name` holds kAutomationNameSize characters.
bool parseAutomationArguments(const char* line, char* name, CStrList& keys, CStrList& values);

/// Cuts everything from the first "//" and the white space around the rest.
void cleanAutomationLine(char* line);

/// Results of validateAutomationCommands.
enum : int32_t {
  kAutomationFileOk = 0,
  kAutomationFileReadError = 1,
  kAutomationFileSyntaxError = 2,
  kAutomationFileCountMismatch = 3,
};

/// Reads a command file to its end and checks every line (comment cut,
/// trimmed, empty lines skipped). Answers kAutomationFileOk with the number
/// of lines in lineCount, or the failure with the failing line's number.
int32_t validateAutomationCommands(CInStream* in, int32_t* lineCount);

/// Appends the formatted text (at most 4096 characters) to the log, creating
/// the "automation" folder when needed; the file is closed again at once.
void automationLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// A tunable variable as setGlobalVariable sees it.
struct SAutomationVariable {
  int32_t type;  ///< 1 int32_t, 2 float, 3 bool (yes/no)
  void* value;   ///< points to the variable's storage
};

/// Finds a tunable variable by category and label; true when found. The
/// variable table (gVarTable) answers unless a test installs its own; null
/// restores the table.
using AutomationVariableFinder = bool (*)(const char* category, const char* label,
                                          SAutomationVariable* out);
void setAutomationVariableFinder(AutomationVariableFinder finder);
