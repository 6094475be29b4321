// The automation runner. A command file "autorun.txt" is validated as a
// whole before anything runs, then read one command at a time: each call of
// processAutorun reopens the file, skips the lines already consumed
// (automationLine) and runs commands until one has to wait or hand a level to
// the game. A marker file written at the start says where that start began,
// so that a run that crashes resumes one line later at the next start
// instead of repeating the crashing command forever.

#include "gamebase/automation.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "gamebase/game_base.h"
#include "script/script_vm.h"
#include "tools/var_table.h"

namespace {

// Relative name, as are the log and marker names below. startAutorun and processAutorun both look
// the command file up again, so it must stay in place while a run lasts.
constexpr const char* kCommandFile = "autorun.txt";
constexpr const char* kLogFile = "automation\\autorun.log";
constexpr const char* kRecoveryFile = "automation\\auto_recovery.log";
constexpr const char* kRunnerSource = "automation.cpp";

/// The variable table's lookup (exact category and label).
bool findTableVariable(const char* category, const char* label, SAutomationVariable* out) {
  SVarTableEntry* entry = gVarTable.find(category, label);
  if (entry == nullptr) return false;
  out->type = entry->type;
  out->value = entry->variable;
  return true;
}

// The lookup setGlobalVariable goes through. setAutomationVariableFinder can swap it, and passing
// null there brings the table lookup back.
AutomationVariableFinder g_variableFinder = findTableVariable;

// The thread a "call" started; one automation run per process.
int32_t g_callSlot = -1;
// Kept beside the slot because a slot can pass to another thread once the called one is gone. Only
// a matching handle proves that the slot still holds the thread the command started.
int32_t g_callHandle = 0;

// The format must hold exactly one %s. The time text from asctime_r ends in a newline of its own,
// which is why the fallback text carries one too.
void logTime(const char* format) {
  const time_t now = time(nullptr);
  struct tm local;
  char text[64];
  if (localtime_r(&now, &local) == nullptr || asctime_r(&local, text) == nullptr) strcpy(text, "?\n");
  automationLog(format, text);
}

// A file name that stays inside the "automation" folder: no separator, no
// drive, not "." or "..".
bool isPlainName(const char* name) {
  // An empty name is refused as well. The caller puts the name straight behind "automation\", so a
  // separator or a drive colon could lead the path out of that folder.
  return name[0] != 0 && strpbrk(name, "/\\:") == nullptr && strcmp(name, ".") != 0 &&
         strcmp(name, "..") != 0;
}

bool keyIs(const CStrList& keys, int32_t index, const char* key) {
  return strcmpNoCase(keys.get(index), key) == 0;
}

// Shared argument check of the commands that take an optional file name.
// Answers the file name ("" when none) or null after logging the error.
const char* optionalFileName(const char* command, const CStrList& keys, const CStrList& values) {
  // The name handed back points into the values list and lasts only as long as that list is left
  // unchanged. Callers must keep null (bad arguments, already logged) apart from "" (no name
  // given).
  if (keys.getCount() > 1) {
    automationLog("Expecting no more than 1 parameter for command '%s'.\n", command);
    automationLog("Syntax is %s([filename=<filename>]).\n", command);
    return nullptr;
  }
  if (keys.getCount() == 1 && !keyIs(keys, 0, "filename")) {
    automationLog("Invalid token '%s' in command '%s'.\n", keys.get(0), command);
    automationLog("Syntax is %s([filename=<filename>]).\n", command);
    return nullptr;
  }
  return keys.getCount() == 1 ? values.get(0) : "";
}

// Every path answers kAutomationNext: a misspelt label or a bad value is logged and the run goes
// on, unlike a failing "call", which ends it.
int32_t runSetGlobalVariable(const CStrList& keys, const CStrList& values) {
  static const char* const kSyntax =
      "Syntax is setGlobalVariable(category=<category>, label=<label>, value=<value>).\n";
  if (keys.getCount() != 3) {
    automationLog("%s", kSyntax);
    return kAutomationNext;
  }
  if (!keyIs(keys, 0, "category") || !keyIs(keys, 1, "label") || !keyIs(keys, 2, "value")) {
    automationLog("Parse error. Possibly a spelling mistake.\n");
    automationLog("%s", kSyntax);
    return kAutomationNext;
  }
  // The finder fills in a type and an untyped address. The type alone decides how many bytes are
  // written through that address below, so a finder must report the two consistently.
  SAutomationVariable variable{};
  if (g_variableFinder == nullptr || !g_variableFinder(values.get(0), values.get(1), &variable)) {
    automationLog("Failed to find global variable by name '%s'.\n", values.get(1));
    return kAutomationNext;
  }
  const char* value = values.get(2);
  // Catches text left over behind a number. "12" converts one item and is accepted; "12x", or
  // "1.5" for an int, converts two and is refused; "abc" converts none and is refused too.
  char rest;
  switch (variable.type) {
    case 1: {
      int parsed;
      if (sscanf(value, "%d%c", &parsed, &rest) != 1) {
        automationLog("Failed to parse value parameter %s='%s'. Required to be a int.\n", keys.get(2), value);
      } else {
        *static_cast<int32_t*>(variable.value) = parsed;
      }
      break;
    }
    case 2: {
      float parsed;
      if (sscanf(value, "%f%c", &parsed, &rest) != 1) {
        automationLog("Failed to parse value parameter %s='%s'. Required to be a float.\n", keys.get(2), value);
      } else {
        *static_cast<float*>(variable.value) = parsed;
      }
      break;
    }
    // Only the words "yes" and "no" are taken, in either case; "1" or "true" is logged as an error
    // and leaves the variable as it was.
    case 3:
      if (strcmpNoCase(value, "yes") == 0) {
        *static_cast<bool*>(variable.value) = true;
      } else if (strcmpNoCase(value, "no") == 0) {
        *static_cast<bool*>(variable.value) = false;
      } else {
        automationLog("Failed to parse value parameter %s='%s'. Required to be either 'yes' or 'no'.\n",
                      keys.get(2), value);
      }
      break;
    default:
      automationLog("Undefined global variable type '%s'.\n", values.get(1));
      break;
  }
  return kAutomationNext;
}

// Starts a script function on a thread of its own and leaves it running. processAutorun then asks
// callStillRuns on each call and reads no further command until the thread is done.
int32_t runCall(const CStrList& keys, const CStrList& values, float* argument) {
  static const char* const kSyntax = "Syntax is call(prototype=<function-prototype>).\n";
  // Logs the reason, then the syntax line, and answers the code that ends the run. Each format
  // must take exactly one string, so the prototype message starts with a %s that is given "".
  auto fail = [](const char* format, const char* text) {
    automationLog(format, text);
    automationLog("%s", kSyntax);
    return kAutomationFailed;
  };
  if (keys.getCount() != 1) return fail("Expecting 1 parameter for command '%s'.\n", "call");
  if (!keyIs(keys, 0, "signature")) return fail("Invalid token '%s' in command 'call'.\n", keys.get(0));
  const char* signature = values.get(0);
  if (!simplePatternMatch("void *(@* *)", signature, true)) {
    return fail("%sFunction prototype needs to match 'void *(@* *)'.\n", "");
  }
  const SMirtoExport* entry = MirtoVirtualMachine::findExport(signature);
  if (entry == nullptr) return fail("Failed to function '%s' in script.\n", signature);
  String error;
  // The thread runs in the program that owns the export found above, so the lookup has to come
  // first. A negative slot means that no thread was started.
  const int32_t slot = MirtoVirtualMachine::startThreadByName(
      signature, 0, MirtoVirtualMachine::getProgram(entry->owner), error);
  if (slot < 0) return fail("Failed to start a thread to execute function '%s' in script.\n", signature);
  g_callSlot = slot;
  g_callHandle = MirtoVirtualMachine::getThread(slot).handle;
  *argument = static_cast<float>(slot);
  return kAutomationCall;
}

// The call counts as over once the slot holds another handle or the thread's code address has gone
// negative.
bool callStillRuns() {
  if (g_callSlot < 0) return false;
  const SMirtoThread& thread = MirtoVirtualMachine::getThread(g_callSlot);
  return thread.handle == g_callHandle && thread.codeAddress >= 0;
}

// The handle is compared first so that a thread which has since taken over the slot is not killed.
// Calling this with no call pending does nothing, which lets closeAutorun call it every time.
void endCall() {
  if (g_callSlot >= 0 && MirtoVirtualMachine::getThread(g_callSlot).handle == g_callHandle) {
    MirtoVirtualMachine::killThread(g_callSlot);
  }
  g_callSlot = -1;
  g_callHandle = 0;
}

}  // namespace

void setAutomationVariableFinder(AutomationVariableFinder finder) {
  g_variableFinder = finder != nullptr ? finder : findTableVariable;
}

// The file is opened, appended to and closed for each message, so what was logged before a crash
// is already in the file. Text beyond 4096 characters is cut off, and a message is dropped if the
// log cannot be opened.
void automationLog(const char* format, ...) {
  char text[4097];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  makeParentDirs(kLogFile);
  COutStreamFile out;
  if (!out.open(kLogFile, "at")) return;
  out.write(text, static_cast<int32_t>(strlen(text)));
  out.close();
}

void CGameBase::writeRecoveryMarker() {
  makeParentDirs(kRecoveryFile);
  COutStreamFile out;
  if (!out.open(kRecoveryFile, "wt")) return;
  COutStream::printf(&out, "Please do not delete this file\n%d", automationLine + 1);
  out.close();
}

// Ends the run on success and failure alike. With automationLine at -1, processAutorun does
// nothing but return automationState, so a caller that wants a state other than 0 to last must set
// it after this call.
void CGameBase::closeAutorun() {
  automationLine = -1;
  automationState = 0;
  endCall();
  logTime("Autorun log closed %s\n");
  makeParentDirs(kRecoveryFile);
  COutStreamFile out;
  // Opening for writing cuts the marker to zero bytes, and startAutorun takes an empty marker for
  // a run that ended in order.
  if (out.open(kRecoveryFile, "wt")) out.close();
}

// Answers true only when a run is ready for processAutorun. Without a command file it returns
// before changing any state; the later failures go through closeAutorun, which also empties the
// marker so that they are not mistaken for a crash.
bool CGameBase::startAutorun() {
  SFileInfo info{};
  strcpy(info.name, kCommandFile);
  if (!getDiskFileInfo(&info)) return false;
  automationLine = -1;

  SFileInfo marker{};
  strcpy(marker.name, kRecoveryFile);
  // A marker with content means the previous run never reached closeAutorun. Its log is then kept
  // and continued; otherwise the log is emptied for the new run.
  if (getDiskFileInfo(&marker) && marker.size > 0) {
    automationLog("\n\nRecovering from possible crash: %s %s %s\n", kRunnerSource, __DATE__, __TIME__);
  } else {
    makeParentDirs(kLogFile);
    COutStreamFile out;
    if (out.open(kLogFile, "wt")) out.close();
  }
  logTime("Autorun log opened %s\n");
  automationLog("This is an unofficial build. %s compiled %s %s\n", kRunnerSource, __DATE__, __TIME__);

  CInStreamFile in;
  if (!in.openInfo(info, false)) {
    automationLog("Failed to open file '%s' for reading", kCommandFile);
    closeAutorun();
    return false;
  }
  int32_t lineCount = 0;
  const int32_t check = validateAutomationCommands(&in, &lineCount);
  if (check != kAutomationFileOk) {
    // Indexed by the validation result, so the order of the texts must follow the order of the
    // codes.
    static const char* const kFailures[] = {"", "%s(%d) : Failed to read from file.\n", "%s(%d) : Syntax error.\n",
                                            "%s(%d) : Tag-value count mismatch.\n"};
    automationLog(kFailures[check], kCommandFile, lineCount);
    closeAutorun();
    return false;
  }
  in.close();

  automationLine = 0;
  automationState = 0;
  CInStreamFile markerIn;
  if (getDiskFileInfo(&marker) && markerIn.openInfo(marker, false)) {
    char text[64];
    if (markerIn.readLine(text, sizeof text) >= 0 && markerIn.readLine(text, sizeof text) >= 0) {
      int resume;
      if (sscanf(text, "%d", &resume) == 1) automationLine = resume;
    }
    markerIn.close();
  }
  // The marker can point past the end when the command file has become shorter since the crash.
  if (automationLine > lineCount) {
    automationLog("%s(%d) : Failed to recover. Skipping autorun.\n", kCommandFile, automationLine);
    closeAutorun();
    return false;
  }
  if (automationLine == lineCount) {
    automationLog("%s(%d) : Failed to execute autorun file.\n", kCommandFile, automationLine);
    closeAutorun();
    return false;
  }
  // Must come after the old marker was read and before any command runs; otherwise a crash in the
  // first command would resume at the same line again.
  writeRecoveryMarker();
  return true;
}

// The state left by the previous call decides first whether the run may go on; only then is the
// file reopened. The result tells the caller what to do: a level to load or leave is reported
// once, while a wait, a running call or an exit is reported on each call as long as it lasts.
int32_t CGameBase::processAutorun() {
  if (automationLine < 0) return automationState;
  switch (automationState) {
    case kAutomationNext:
    case 7:
      break;
    case kAutomationWait:
      // Time counts only while a level runs; without one the wait ends at once. With 0.05 seconds
      // left and steps of 1/30, the first call leaves about 0.017 and still waits, the second
      // falls below zero and goes on.
      if (levelRunning) {
        automationArgument -= frameStep;
        if (automationArgument > 0.0f) return kAutomationWait;
      }
      break;
    case kAutomationCall:
      if (callStillRuns()) return kAutomationCall;
      endCall();
      break;
    case kAutomationExit:
      return kAutomationExit;
    default:
      automationLog("Unexpected order of operations. Internal error.");
      closeAutorun();
      return kAutomationFailed;
  }

  // Cleared so that the name from an earlier loadLevel does not linger; a loadLevel reached
  // further down fills it again.
  g_nextLevelName[0] = 0;
  CInStreamFile in;
  SFileInfo info{};
  strcpy(info.name, kCommandFile);
  if (!getDiskFileInfo(&info) || !in.openInfo(info, false)) {
    automationLog("%s(%d) : Failed to open file", kCommandFile, -1);
    closeAutorun();
    return kAutomationFailed;
  }
  char line[kAutomationLineSize];
  // automationLine counts lines of the file, not commands, so blank lines are skipped here one by
  // one as well.
  for (int32_t skipped = 0; skipped < automationLine; ++skipped) {
    const int32_t got = in.readLine(line, sizeof line);
    if (got == -1) break;  // fewer lines than consumed: the end below
    if (got < 0) {
      automationLog("%s(%d) : Failed to read from file", kCommandFile, skipped);
      in.close();
      closeAutorun();
      return kAutomationFailed;
    }
  }
  char name[kAutomationNameSize];
  CStrList keys, values;
  for (;;) {
    if (in.eof() != 0 || in.peekChar() < 0) {
      in.close();
      closeAutorun();
      return kAutomationNext;
    }
    // Raised before the line is read, so log messages number lines from 1 and a command that makes
    // the run pause already counts as consumed. The next call resumes behind it.
    ++automationLine;
    if (in.readLine(line, sizeof line) < 0) {
      automationLog("%s(%d) : Failed to read next command.\n", kCommandFile, automationLine);
      in.close();
      closeAutorun();
      return kAutomationFailed;
    }
    cleanAutomationLine(line);
    if (line[0] == 0) continue;
    parseAutomationArguments(line, name, keys, values);
    automationLog("%s(%d) : Processing command '%s'\n", kCommandFile, automationLine, name);
    automationState = runAutomationCommand(name, keys, values);
    switch (automationState) {
      case kAutomationNext:
        continue;
      case kAutomationWait:
        // A wait of zero or less, or one with no level running, is passed over within this same
        // call.
        if (levelRunning && automationArgument > 0.0f) {
          in.close();
          return kAutomationWait;
        }
        automationState = kAutomationNext;
        continue;
      case kAutomationLoadLevel:
      case kAutomationLeaveLevel: {
        // The state is put back before returning so that the next call reads on with the following
        // line, once the caller has dealt with the level.
        const int32_t result = automationState;
        automationState = kAutomationNext;
        in.close();
        return result;
      }
      case kAutomationCall:
        in.close();
        return kAutomationCall;
      case kAutomationExit:
        in.close();
        closeAutorun();
        // Set again because closeAutorun has just reset the state to 0. From here on every call
        // finds the line at -1 and keeps answering kAutomationExit.
        automationState = kAutomationExit;
        return kAutomationExit;
      default:
        in.close();
        closeAutorun();
        return kAutomationFailed;
    }
  }
}

// Command names and keys are matched without regard to case. The answer becomes the new
// automationState, and kAutomationFailed closes the whole run. Each command checks its parameter
// count before it reads a key or value by index.
int32_t CGameBase::runAutomationCommand(const char* command, const CStrList& keys, const CStrList& values) {
  const int32_t count = keys.getCount();
  if (strcmpNoCase(command, "loadLevel") == 0) {
    if (count != 1) {
      automationLog("Expecting 1 parameter for command 'loadLevel'.\n");
      return kAutomationFailed;
    }
    if (!keyIs(keys, 0, "levelname")) {
      automationLog("Invalid tag. Syntax is 'loadLevel(levelname=<filename>'.\n");
      return kAutomationFailed;
    }
    snprintf(g_nextLevelName, sizeof g_nextLevelName, "%s", values.get(0));
    automationLog("\tLoading level->%s\n", g_nextLevelName);
    return kAutomationLoadLevel;
  }
  if (strcmpNoCase(command, "unloadLevel") == 0) {
    if (count != 0) {
      automationLog("Expecting no parameter for command 'unloadLevel'.\n");
      return kAutomationFailed;
    }
    automationLog("\tLevel Unloaded\n\n");
    return kAutomationLeaveLevel;
  }
  if (strcmpNoCase(command, "wait") == 0) {
    if (count != 1) {
      automationLog("Expecting 1 parameter for command 'wait'.\n");
      return kAutomationFailed;
    }
    if (!keyIs(keys, 0, "time")) {
      automationLog("Invalid tag. Syntax is 'wait(time=<seconds>'.\n");
      return kAutomationFailed;
    }
    float seconds;
    if (sscanf(values.get(0), "%f", &seconds) != 1) {
      automationLog("Invalid value parameter. Syntax is 'wait(time=<seconds>'.\n");
      return kAutomationFailed;
    }
    // Only stored here; processAutorun takes frameStep off it on later calls.
    automationArgument = seconds;
    return kAutomationWait;
  }
  if (strcmpNoCase(command, "skipFirstMIP") == 0) {
    if (count != 1) {
      automationLog("Expecting 1 parameter for command 'skipFirstMIP'.\n");
      return kAutomationFailed;
    }
    if (!keyIs(keys, 0, "value")) {
      automationLog("Invalid tag. Syntax is 'skipFirstMIP(value=<0|1>)'.\n");
      return kAutomationFailed;
    }
    int value;
    if (sscanf(values.get(0), "%d", &value) != 1) {
      automationLog("Invalid value parameter. Syntax is 'skipFirstMIP(value=<0|1>)'.\n");
      return kAutomationFailed;
    }
    g_skipFirstMip = value != 0;
    return kAutomationNext;
  }
  if (strcmpNoCase(command, "call") == 0) return runCall(keys, values, &automationArgument);
  if (strcmpNoCase(command, "dumpProfile") == 0) {
    // Called only for its messages: wrong parameters are still logged, and the run goes on either
    // way.
    optionalFileName("dumpProfile", keys, values);
    return kAutomationNext;  // there is no profiler to dump
  }
  if (strcmpNoCase(command, "setGlobalVariable") == 0) return runSetGlobalVariable(keys, values);
  // Parameters are complained about but do not stop the exit.
  if (strcmpNoCase(command, "exitGame") == 0) {
    if (count != 0) {
      automationLog("Expecting no parameters for command 'exitGame'.\n");
      automationLog("Syntax is exitGame().\n");
    }
    return kAutomationExit;
  }
  if (strcmpNoCase(command, "dumpMemoryReport") == 0) {
    const char* fileName = optionalFileName("dumpMemoryReport", keys, values);
    if (fileName == nullptr) return kAutomationNext;
    char path[kMaxPath];
    if (fileName[0] != 0) {
      if (!isPlainName(fileName)) {
        automationLog("Invalid file name '%s' in command 'dumpMemoryReport'.\n", fileName);
        automationLog("Syntax is dumpMemoryReport([filename=<filename>]).\n");
        return kAutomationNext;
      }
      snprintf(path, sizeof path, "automation\\%s", fileName);
    } else {
      // The level name may carry a folder; the report stays in "automation".
      char level[kGameNameSize];
      // Works on a copy because the separators are replaced in place and levelName itself must
      // stay intact. A level "maps/dock" gives "automation\mem_maps_dock.txt".
      snprintf(level, sizeof level, "%s", levelName);
      for (char* c = level; *c; ++c) {
        if (*c == '/' || *c == '\\' || *c == ':') *c = '_';
      }
      snprintf(path, sizeof path, "automation\\mem_%s.txt", level);
    }
    makeParentDirs(path);
    COutStreamFile out;
    if (out.open(path, "wt")) {
      reportMemory(&out, false);
      reportMemory(&out, true);
      out.close();
    }
    return kAutomationNext;
  }
  // Both names share one answer. The message prints the spelling from this list, not the one in
  // the command file.
  for (const char* kind : {"dumpMemoryUsageSummary", "dumpMemoryUsageDetail"}) {
    if (strcmpNoCase(command, kind) != 0) continue;
    if (optionalFileName(kind, keys, values) != nullptr) {
      automationLog("%s command is only supported when __MEMDBG__ is defined. Command ignored.\n", kind);
    }
    return kAutomationNext;
  }
  // An unknown command ends the run rather than being skipped.
  return kAutomationFailed;
}
