#include "platform/entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include "base/core/fatal_error.h"
#include "base/io/file_system.h"
#include "base/math/random.h"
#include "base/core/string_utils.h"
#include "base/core/threads.h"
#include "platform/crash_report.h"
#include "platform/main_window.h"
#include "sys/win32/message_box.h"

uint8_t g_windowedFlag = 0;
char g_executableFolder[kExecutableFolderCapacity] = {};
int32_t g_totalPhysicalMemory = 0;
int32_t g_availablePageFile = 0;

namespace {

// Open for the whole process lifetime: closing it would drop the lock. A
// forked child inherits the descriptor but is another copy, so the holder's
// process id is kept beside it.
int g_singleInstanceLockFile = -1;
pid_t g_singleInstanceLockOwner = 0;

// Pages of the main thread's stack that the game will use are touched once
// up front, so that the first deep call chain in the game does not fault
// them in one by one. The block lies above the stack pointer while it is
// written, which is what makes the access valid.
__attribute__((noinline)) void commitStack() {
  constexpr size_t kCommitBytes = 256 * 1024;
  constexpr size_t kStep = 128;
  [[maybe_unused]] volatile unsigned char block[kCommitBytes];
  for (size_t offset = kCommitBytes; offset >= kStep; offset -= kStep) {
    block[offset - kStep] = 0;
  }
}

uint32_t millisecondClock() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void findExecutableFolder() {
  g_executableFolder[0] = '\0';
  char path[kExecutableFolderCapacity];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) {
    return;
  }
  path[length] = '\0';
  folderOfProgramPath(path, g_executableFolder, kExecutableFolderCapacity);
}

void readMemoryFigures() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  uint64_t physical = pages > 0 && pageSize > 0
                          ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)
                          : 0;
  g_totalPhysicalMemory = clampMemoryFigure(physical);

  struct sysinfo info;
  uint64_t freeSwap = 0;
  if (sysinfo(&info) == 0) {
    freeSwap = static_cast<uint64_t>(info.freeswap) * info.mem_unit;
  }
  g_availablePageFile = clampMemoryFigure(freeSwap);
}

}  // namespace

void parseCommandLineOptions(int argc, char** argv, uint8_t* allowSecondCopy) {
  if (argc < 2 || argv[1] == nullptr) {
    return;
  }
  const char* option = argv[1];
  if (strcmpNoCase(option, "-refrast") == 0) {
    FATAL_ERROR("Illegal command line option -refrast");
  }
  if (strcmp(option, "-d") == 0 || strcmp(option, "-t") == 0) {
    *allowSecondCopy = 1;
  }
  if (strcmp(option, "-windowed") == 0) {
    g_windowedFlag = 1;
  }
}

bool getSingleInstanceLockPath(char* out, int32_t size) {
  const char* runtimeFolder = getenv("XDG_RUNTIME_DIR");
  int written;
  if (runtimeFolder != nullptr && runtimeFolder[0] != '\0') {
    written = snprintf(out, static_cast<size_t>(size), "%s/vellicor.lock", runtimeFolder);
  } else {
    // /tmp is shared by every user: the uid keeps one user's copy from
    // blocking another's.
    written = snprintf(out, static_cast<size_t>(size), "/tmp/vellicor-%u.lock",
                       static_cast<unsigned>(getuid()));
  }
  return written >= 0 && written < size;
}

bool acquireSingleInstanceLock() {
  if (g_singleInstanceLockFile >= 0 && g_singleInstanceLockOwner == getpid()) {
    return true;
  }
  char path[kExecutableFolderCapacity];
  if (!getSingleInstanceLockPath(path, sizeof path)) {
    return true;
  }
  int file = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0) {
    return true;
  }
  if (flock(file, LOCK_EX | LOCK_NB) != 0) {
    close(file);
    return false;
  }
  g_singleInstanceLockFile = file;
  g_singleInstanceLockOwner = getpid();
  return true;
}

void tellAlreadyRunning() {
  // Another process's window cannot be raised from here: the player is
  // told where the game is instead of seeing nothing happen.
  fprintf(stderr, "%s\n", kAlreadyRunningText);
  if (messageBoxHookInstalled() || messageBoxHasDisplay()) {
    messageBox(kAlreadyRunningText, kMainWindowTitle, MB_OK | MB_ICONINFORMATION);
  }
}

int32_t clampMemoryFigure(uint64_t bytes) {
  if (bytes < 1024 || bytes > 0x7fffffffu) {
    return 0x7fffffff;
  }
  return static_cast<int32_t>(bytes);
}

bool folderOfProgramPath(const char* path, char* out, int32_t size) {
  out[0] = '\0';
  size_t length = strlen(path);
  const char* cut = strrchr(path, '/');
  if (cut != nullptr) {
    length = cut == path ? 1 : static_cast<size_t>(cut - path);
  }
  if (length >= static_cast<size_t>(size)) {
    return false;
  }
  memcpy(out, path, length);
  out[length] = '\0';
  return true;
}

void rotateDebugLog() {
  deleteFile("previous_debuglog.txt");
  renameFile("debuglog.txt", "previous_debuglog.txt");
}

int winMain(int argc, char** argv, int (*gameMainRoutine)()) {
  installPlatformErrorHooks();
  nameMainThread();

  uint8_t allowSecondCopy = 0;
  parseCommandLineOptions(argc, argv, &allowSecondCopy);

  // A copy allowed to run beside another still takes the lock when it is
  // free, so that a later ordinary start sees it as the running copy.
  if (!acquireSingleInstanceLock() && !allowSecondCopy) {
    tellAlreadyRunning();
    exit(1);
  }

  commitStack();

  randomSeed = millisecondClock();
  installMessageHook();

  findExecutableFolder();
  if (g_executableFolder[0] != '\0') {
    // A failure shows later, when relative content paths do not open.
    int changed = chdir(g_executableFolder);
    (void)changed;
  }

  registerMainWindowClass();
  readMemoryFigures();
  rotateDebugLog();

  const int exitCode = gameMainRoutine();
  shutdownMainWindow();
  return exitCode;
}
