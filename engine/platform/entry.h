#pragma once

// The process entry and the process-wide values it sets up.
//
// winMain runs on the main thread before any other thread of the program
// exists: it names the thread "main", reads the command-line options, allows
// a single running copy, commits stack, seeds the random generator, makes the
// executable's folder the working folder, records the memory figures, rotates
// the debug log and then runs the game's main routine.
//
// Single running copy: a second copy started without "-d" or "-t" ends at
// once with exit code 1. The running copy holds an exclusive flock on
// "vellicor.lock" in $XDG_RUNTIME_DIR (or "/tmp/vellicor-<uid>.lock" when that
// is unset) for its whole lifetime; the kernel drops the lock when the process
// ends, however it ends. A copy started with "-d" or "-t" also takes the lock
// when it is free, as its window would mark it as the running copy. There is
// no cross-process way to bring the running copy's window to the front, so
// the second copy only leaves.

#include <cstdint>

/// Capacity of the executable folder text (characters including the NUL).
constexpr int32_t kExecutableFolderCapacity = 4096;

/// 1 when the first argument was "-windowed": the game's start-up then makes
/// the display mode windowed before the main window is created. Set by winMain.
extern uint8_t g_windowedFlag;

/// The executable's folder without a trailing '/', empty until winMain ran or
/// when it could not be found. It is also the working folder from then on.
extern char g_executableFolder[kExecutableFolderCapacity];

/// Total physical memory and free swap in bytes as clampMemoryFigure gives
/// them; 0 until winMain ran.
extern int32_t g_totalPhysicalMemory;
extern int32_t g_availablePageFile;

/// The process entry: prepares the process, then runs the game's main routine
/// and returns its result as the process exit code (0 after a normal end).
/// A second running copy says so (tellAlreadyRunning) and ends the process
/// with exit code 1 before anything else is set up; the option "-refrast" is the fatal error "Illegal command line
/// option -refrast". Main thread only, once.
int winMain(int argc, char** argv, int (*gameMainRoutine)());

/// Reads the options. Only argv[1] counts: "-refrast" in any letter case is
/// the fatal error "Illegal command line option -refrast"; exactly "-d" or
/// "-t" sets *allowSecondCopy to 1 (else it is left unchanged); exactly
/// "-windowed" sets g_windowedFlag.
void parseCommandLineOptions(int argc, char** argv, uint8_t* allowSecondCopy);

/// Path of the single-instance lock file (see above) into out; false when it
/// does not fit in size characters.
bool getSingleInstanceLockPath(char* out, int32_t size);

/// Takes the single-instance lock and keeps it until the process ends. False
/// only when another process holds it; true also when the lock file can't be
/// opened, because then the copies can't be told apart and the game should
/// still start. Calls after a successful one in the same process answer true.
bool acquireSingleInstanceLock();

/// What a second copy tells the player before it ends.
constexpr const char* kAlreadyRunningText =
    "Vellicor is already running. Only one copy plays at a time: switch to its window.";
/// Writes kAlreadyRunningText to standard error and shows it in a message
/// box captioned with the game's title (where a box can be shown).
void tellAlreadyRunning();

/// A memory size in bytes as a signed 32-bit figure: sizes beyond
/// 0x7fffffff, and sizes below 1024 (which the original memory status only
/// reported for sizes it could not express), read as 0x7fffffff.
int32_t clampMemoryFigure(uint64_t bytes);

/// The folder of a program path: the path cut at its last '/', without the
/// '/' (a program in the root folder gives "/"); a path without '/' is
/// returned unchanged. False, with out empty, when the folder does not fit in
/// size characters: a cut path would name another folder.
bool folderOfProgramPath(const char* path, char* out, int32_t size);

/// In the working folder: deletes "previous_debuglog.txt", then renames
/// "debuglog.txt" to "previous_debuglog.txt". Missing files and failures are
/// ignored.
void rotateDebugLog();
