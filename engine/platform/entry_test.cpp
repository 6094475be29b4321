/*
 * Exercises the start-up of the program: option parsing, the single-copy lock, the folders, the
 * memory figures and the log rotation. Pure functions are checked in the test process, mostly from
 * tables of cases. Whatever calls winMain runs in a death-test child, where helpers return a count
 * of failed checks that ends up as the exit code, so 0 means success. Running copies of the game
 * are imitated by forked processes whose exit code tells if their game routine ran.
 * XDG_RUNTIME_DIR points at a temporary folder there, which keeps the lock file apart from that of
 * a real game.
 */
#include "platform/entry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sys/win32/message_box.h"

// Everything that runs winMain or changes the working folder runs in a child
// process (a death-test statement), so the lock, the working folder and the
// thread name of the test process stay as they were. Inside a child a failed
// check prints what failed and ends with a non-zero code.

namespace {

// nftw stops its walk at the first non-zero result, so a removal that fails ends the cleanup.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Runs body with a fresh temporary folder, then removes the folder. Returns
// body's result.
int withTempFolder(const std::function<int(const std::string&)>& body) {
  // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not a
  // pointer to a literal.
  char folder[] = "/tmp/entry_test_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    fprintf(stderr, "mkdtemp failed\n");
    // Like the 98 that bodies return for a failed chdir, this is non-zero and so counts as a
    // failure wherever results are summed or used as an exit code.
    return 99;
  }
  int result = body(folder);
  // FTW_DEPTH visits the contents before their folder, since a folder can be removed only when
  // empty. FTW_PHYS keeps the walk from following symbolic links out of the folder. The path is
  // absolute, so it does not matter if body changed the working folder.
  nftw(folder, removeEntry, 8, FTW_DEPTH | FTW_PHYS);
  return result;
}

bool writeText(const std::string& path, const char* text) {
  FILE* file = fopen(path.c_str(), "w");
  if (file == nullptr) {
    return false;
  }
  fputs(text, file);
  fclose(file);
  return true;
}

// The whole file, or "<missing>".
std::string readText(const std::string& path) {
  FILE* file = fopen(path.c_str(), "r");
  if (file == nullptr) {
    return "<missing>";
  }
  std::string text;
  char buffer[256];
  size_t count;
  // The text is built from byte counts, not up to a NUL, so a file longer than the buffer or with
  // zero bytes in it is compared whole.
  while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, count);
  }
  fclose(file);
  return text;
}

// Returns 1 for a failure so that callers can add up results. Joined with +, all the checks run
// and print, where && would stop at the first failure.
int check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "check failed: %s\n", what);
    return 1;
  }
  return 0;
}

// 42 can't be mistaken for the 1 of a refused copy or for the 0 of a normal end, so it proves that
// the game routine ran.
int returns42() { return 42; }

// Starts another copy of the program as a forked process running winMain with
// the arguments, whose game routine answers 42; returns that copy's exit code.
int runCopy(std::initializer_list<const char*> arguments) {
  // The zeroed array keeps a null after the last argument, as a real argv has, for up to seven
  // arguments.
  char* argv[8] = {};
  int argc = 0;
  for (const char* argument : arguments) {
    argv[argc++] = const_cast<char*>(argument);
  }
  // Text still waiting in stdio buffers would be copied into the child by fork and could be
  // printed twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // _exit skips the exit handlers and buffers inherited from the parent. A refused copy does not
    // get this far: winMain itself ends it with exit(1).
    _exit(winMain(argc, argv, returns42));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A copy killed by a signal gives 128 plus the signal's number, for example 134 for SIGABRT (6),
  // which differs from the codes the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(EntryOptions, OnlyTheFirstArgumentCountsAndMatchesExactly) {
  struct SCase {
    std::initializer_list<const char*> arguments;
    uint8_t allowSecondCopy;
    uint8_t windowed;
  };
  // Each row gives the arguments, then the expected allowSecondCopy and windowed flag. The last
  // row would end the test process with the fatal error if "-refrast" were looked for beyond
  // argv[1].
  const SCase cases[] = {
      {{"vellicor"}, 0, 0},
      {{"vellicor", "-d"}, 1, 0},
      {{"vellicor", "-t"}, 1, 0},
      {{"vellicor", "-windowed"}, 0, 1},
      {{"vellicor", "-D"}, 0, 0},
      {{"vellicor", "-T"}, 0, 0},
      {{"vellicor", "-Windowed"}, 0, 0},
      {{"vellicor", "-WINDOWED"}, 0, 0},
      {{"vellicor", "-dx"}, 0, 0},
      {{"vellicor", "-windowedx"}, 0, 0},
      {{"vellicor", "-window"}, 0, 0},
      {{"vellicor", "d"}, 0, 0},
      {{"vellicor", ""}, 0, 0},
      {{"vellicor", "-x", "-windowed"}, 0, 0},
      {{"vellicor", "-x", "-d"}, 0, 0},
      {{"vellicor", "-windowed", "-d"}, 0, 1},
      {{"vellicor", "-x", "-refrast"}, 0, 0},
  };
  for (const SCase& c : cases) {
    char* argv[4] = {};
    int argc = 0;
    std::string shown;
    for (const char* argument : c.arguments) {
      argv[argc++] = const_cast<char*>(argument);
      shown += std::string(" '") + argument + "'";
    }
    // The parser sets the flag but does not clear it, so a 1 left by an earlier row would show up
    // in the next.
    g_windowedFlag = 0;
    uint8_t allowSecondCopy = 0;
    parseCommandLineOptions(argc, argv, &allowSecondCopy);
    EXPECT_EQ(allowSecondCopy, c.allowSecondCopy) << shown;
    EXPECT_EQ(g_windowedFlag, c.windowed) << shown;
  }
  // The flag is a global of the test process, so it is put back for the tests that follow.
  g_windowedFlag = 0;
}

TEST(EntryOptions, AllowSecondCopyIsLeftUnchangedWithoutAMatch) {
  char* argv[] = {const_cast<char*>("vellicor"), const_cast<char*>("-x")};
  // Starting from 1 shows a stray write of 0, which a start from 0 would hide.
  uint8_t allowSecondCopy = 1;
  parseCommandLineOptions(2, argv, &allowSecondCopy);
  EXPECT_EQ(allowSecondCopy, 1);
}

TEST(EntryOptionsDeathTest, RefrastIsRefusedInAnyLetterCase) {
  // In this style the child starts the test program afresh and runs just this test up to the
  // statement, instead of going on from a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* option : {"-refrast", "-REFRAST", "-ReFrAsT"}) {
    char* argv[] = {const_cast<char*>("vellicor"), const_cast<char*>(option)};
    uint8_t allowSecondCopy = 0;
    EXPECT_EXIT(parseCommandLineOptions(2, argv, &allowSecondCopy), ::testing::ExitedWithCode(1),
                "Illegal command line option -refrast")
        << option;
  }
}

namespace {

void runWinMainWithRefrast() {
  // A runtime folder that does not exist: no lock is taken, even if the
  // option were let through.
  setenv("XDG_RUNTIME_DIR", "/nonexistent-entry-test", 1);
  char* argv[] = {const_cast<char*>("vellicor"), const_cast<char*>("-Refrast")};
  winMain(2, argv, returns42);
  // Reached only if winMain returns, that is if the option was let through; 42 then fails the
  // expected exit code of 1.
  exit(42);
}

}  // namespace

TEST(EntryDeathTest, RefrastEndsWinMainBeforeTheGameRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runWinMainWithRefrast(), ::testing::ExitedWithCode(1),
              "Illegal command line option -refrast");
}

namespace {

// Counted in the child that runs winMain, to show that the routine is called exactly once.
int g_gameMainCalls = 0;

// Looks at the process from inside the game routine, the point at which winMain must have finished
// its preparations.
int checkingGameMain() {
  ++g_gameMainCalls;
  int failures = 0;
  char expectedFolder[4096];
  // readlink adds no NUL, so one byte is held back for it.
  ssize_t length = readlink("/proc/self/exe", expectedFolder, sizeof expectedFolder - 1);
  expectedFolder[length > 0 ? length : 0] = '\0';
  *strrchr(expectedFolder, '/') = '\0';
  char workingFolder[4096];
  failures += check(getcwd(workingFolder, sizeof workingFolder) != nullptr, "getcwd");
  failures += check(strcmp(g_executableFolder, expectedFolder) == 0, "executable folder");
  // The test moves to a temporary folder before winMain, so equality here shows that winMain
  // changed the working folder itself.
  failures += check(strcmp(workingFolder, expectedFolder) == 0, "working folder");
  failures += check(g_windowedFlag == 1, "windowed flag");
  // 0 is the value from before winMain. clampMemoryFigure gives at least 1024, so any recorded
  // figure is non-zero, even on a machine without swap.
  failures += check(g_totalPhysicalMemory != 0, "total physical memory recorded");
  failures += check(g_availablePageFile != 0, "available page file recorded");
  char threadName[16] = {};
  pthread_getname_np(pthread_self(), threadName, sizeof threadName);
  // The main thread keeps the program's name (as the kernel keeps it, at
  // most 15 characters), so the process is found by that name.
  const std::string programName = std::string(program_invocation_short_name).substr(0, 15);
  failures += check(programName == threadName, "main thread named");
  // 5 is neither 0 nor 1, so the caller can tell that winMain passes on the routine's own result.
  return failures == 0 ? 5 : 100;
}

}  // namespace

TEST(EntryDeathTest, WinMainPreparesTheProcessAndReturnsTheGameResult) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int result = withTempFolder([](const std::string& folder) {
          setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
          if (chdir(folder.c_str()) != 0) {
            return 98;
          }
          char* argv[] = {const_cast<char*>("vellicor"), const_cast<char*>("-windowed")};
          // winMain moves on to the executable's folder before it rotates the logs, so the
          // rotation acts beside the test program and not in the temporary folder.
          int code = winMain(2, argv, checkingGameMain);
          return check(code == 5, "winMain returns the game's result") +
                 check(g_gameMainCalls == 1, "game routine called once");
        });
        exit(result);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(EntryDeathTest, NormalEndGivesExitCodeZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int result = withTempFolder([](const std::string& folder) {
          setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
          char* argv[] = {const_cast<char*>("vellicor")};
          // The routine's 0 passes through winMain and withTempFolder to exit; a refused start
          // would give 1 instead.
          return winMain(1, argv, [] { return 0; });
        });
        exit(result);
      },
      ::testing::ExitedWithCode(0), "");
}

namespace {

// Runs while its own process holds the lock. The copies it forks inherit the lock's descriptor but
// have another process id, so acquireSingleInstanceLock opens the file anew in them and flock
// refuses the second open.
int firstCopyGameMain() {
  // Running copy: ordinary starts leave with 1 without running the game;
  // "-d" and "-t" run beside it; the options match exactly.
  return check(runCopy({"vellicor"}) == 1, "second ordinary copy exits 1") +
         check(runCopy({"vellicor", "-windowed"}) == 1, "second windowed copy exits 1") +
         check(runCopy({"vellicor", "-D"}) == 1, "-D does not allow a second copy") +
         check(runCopy({"vellicor", "-d"}) == 42, "-d runs a second copy") +
         check(runCopy({"vellicor", "-t"}) == 42, "-t runs a second copy");
}

// Runs in a copy started with "-d" while the lock was free; the ordinary copy is refused only if
// that copy took the lock.
int debugCopyGameMain() {
  return check(runCopy({"vellicor"}) == 1, "a -d copy counts as the running copy");
}

// Differs from runCopy in that the caller chooses the game routine, whose count of failures comes
// back as the exit code. A null option starts the copy without arguments.
int runFirstCopy(int (*gameMainRoutine)(), const char* option) {
  char* argv[] = {const_cast<char*>("vellicor"), const_cast<char*>(option)};
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    _exit(winMain(option ? 2 : 1, argv, gameMainRoutine));
  }
  int status = 0;
  // Waiting matters for the lock as well: once the copy has ended, the kernel has dropped its lock
  // and the next start finds it free.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(EntryDeathTest, SingleRunningCopy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int result = withTempFolder([](const std::string& folder) {
          setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
          char lockPath[4096];
          int failures = check(getSingleInstanceLockPath(lockPath, sizeof lockPath), "lock path");
          failures += check(lockPath == folder + "/vellicor.lock", "lock in the runtime folder");
          failures += check(runFirstCopy(firstCopyGameMain, nullptr) == 0, "first copy");
          // The first copy has ended, so its lock is gone.
          failures += check(runCopy({"vellicor"}) == 42, "start after the first copy ended");
          // The lock is free again at this point, since the copies before it have all been waited
          // for.
          failures += check(runFirstCopy(debugCopyGameMain, "-d") == 0, "-d copy first");
          return failures;
        });
        exit(result);
      },
      ::testing::ExitedWithCode(0), "");
}

namespace {

// Stands in for a real box. An installed hook also satisfies the condition in tellAlreadyRunning,
// so the box text appears on a machine without a display.
int32_t printBox(const char* text, const char* caption, uint32_t) {
  fprintf(stderr, "box %s: %s\n", caption, text);
  return IDOK;
}

int tellingCopyGameMain() {
  // Set before the fork in runCopy, so that the second copy inherits the hook.
  setMessageBoxHook(printBox);
  return check(runCopy({"vellicor"}) == 1, "second ordinary copy exits 1");
}

}  // namespace

// A second copy the player starts does not end without a word: it says so
// on standard error and in a box, since it cannot raise the running copy's
// window.
TEST(EntryDeathTest, ASecondCopySaysTheGameIsAlreadyRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern asks for the plain line first and the box line, with its caption, after it. Both
  // come from the second copy, which shares the standard error of this child.
  EXPECT_EXIT(
      {
        int result = withTempFolder([](const std::string& folder) {
          setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
          return check(runFirstCopy(tellingCopyGameMain, nullptr) == 0, "first copy");
        });
        exit(result);
      },
      ::testing::ExitedWithCode(0),
      "Vellicor is already running\\..*box Vellicor: Vellicor is already running\\. Only one copy plays at a time");
}

TEST(Entry, LockPathWithoutRuntimeFolderNamesTheUser) {
  const char* saved = getenv("XDG_RUNTIME_DIR");
  // A copy is needed, because the pointer from getenv need not stay valid once the variable is
  // changed. This test runs in the test process, so the old value, or its absence, is restored at
  // the end.
  std::string savedValue = saved ? saved : "";
  unsetenv("XDG_RUNTIME_DIR");
  char path[4096];
  ASSERT_TRUE(getSingleInstanceLockPath(path, sizeof path));
  EXPECT_EQ(std::string(path), "/tmp/vellicor-" + std::to_string(getuid()) + ".lock");
  // An empty value counts as unset; otherwise the path would become "/vellicor.lock" in the root
  // folder.
  setenv("XDG_RUNTIME_DIR", "", 1);
  ASSERT_TRUE(getSingleInstanceLockPath(path, sizeof path));
  EXPECT_EQ(std::string(path), "/tmp/vellicor-" + std::to_string(getuid()) + ".lock");
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  // The whole path, "/run/user/1000/vellicor.lock", has 28 characters, so snprintf reports 28 and
  // the size of 10 is refused.
  EXPECT_FALSE(getSingleInstanceLockPath(path, 10));
  if (saved) {
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

namespace {

// A null log text means that the file is not created. expectedPrevious must not be null;
// "<missing>" stands for no file.
int rotateInTempFolder(const char* debugLog, const char* previousLog, const char* expectedPrevious) {
  return withTempFolder([&](const std::string& folder) {
    // rotateDebugLog uses relative names, so the working folder decides which logs it touches.
    if (chdir(folder.c_str()) != 0) {
      return 98;
    }
    if (debugLog) {
      writeText(folder + "/debuglog.txt", debugLog);
    }
    if (previousLog) {
      writeText(folder + "/previous_debuglog.txt", previousLog);
    }
    rotateDebugLog();
    int result = check(readText(folder + "/previous_debuglog.txt") == expectedPrevious,
                       "previous log content") +
                 check(readText(folder + "/debuglog.txt") == "<missing>", "debug log moved away");
    // Steps out before withTempFolder deletes the folder, so the next case does not start in a
    // folder that is gone.
    return chdir("/") == 0 ? result : result + 1;
  });
}

int rotationCases() {
  struct SCase {
    const char* debugLog;     // content, or null: absent
    const char* previousLog;  // content, or null: absent
    const char* expectedPrevious;
  };
  // In the third row the old log is lost although no new one replaces it: the deletion comes first
  // and does not depend on the rename.
  const SCase cases[] = {
      {"new", "old", "new"},
      {"new", nullptr, "new"},
      {nullptr, "old", "<missing>"},
      {nullptr, nullptr, "<missing>"},
  };
  int failures = 0;
  for (const SCase& c : cases) {
    failures += rotateInTempFolder(c.debugLog, c.previousLog, c.expectedPrevious);
  }
  // A previous log that can't be deleted (a folder stands in its place) makes
  // the rename fail too; the failure is ignored.
  failures += withTempFolder([](const std::string& folder) {
    if (chdir(folder.c_str()) != 0) {
      return 98;
    }
    writeText(folder + "/debuglog.txt", "new");
    mkdir((folder + "/previous_debuglog.txt").c_str(), 0700);
    // The file inside keeps the folder from being removed as an empty one could be.
    writeText(folder + "/previous_debuglog.txt/keep", "x");
    rotateDebugLog();
    int result = check(readText(folder + "/debuglog.txt") == "new", "debug log kept");
    return chdir("/") == 0 ? result : result + 1;
  });
  return failures;
}

}  // namespace

TEST(EntryDeathTest, DebugLogRotation) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(rotationCases()), ::testing::ExitedWithCode(0), "");
}

TEST(Entry, MemoryFigureClamp) {
  struct SCase {
    uint64_t bytes;
    int32_t figure;
  };
  // The rows stand on both sides of each limit: 1023 and 1024, 0x7fffffff and 0x80000000. Plain
  // truncation to 32 bits would turn 16ull << 30 into 0.
  const SCase cases[] = {
      {0, 0x7fffffff},           // no swap at all reads as plenty
      {1023, 0x7fffffff},
      {1024, 1024},
      {60u << 20, 60 << 20},
      {0x7fffffffu, 0x7fffffff},
      {0x80000000u, 0x7fffffff},  // 2 GB
      {0xffffffffu, 0x7fffffff},
      {16ull << 30, 0x7fffffff},  // 16 GB
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(clampMemoryFigure(c.bytes), c.figure) << c.bytes;
  }
}

TEST(Entry, FolderOfProgramPath) {
  struct SCase {
    const char* path;
    const char* folder;
  };
  // "/vellicor" has its only '/' at the start, where cutting before it would leave nothing, so the
  // '/' itself is kept.
  const SCase cases[] = {
      {"/usr/games/vellicor/vellicor", "/usr/games/vellicor"},
      {"/opt/a b/vellicor", "/opt/a b"},
      {"/vellicor", "/"},
      {"vellicor", "vellicor"},
      {"games/vellicor", "games"},
  };
  for (const SCase& c : cases) {
    char folder[64];
    EXPECT_TRUE(folderOfProgramPath(c.path, folder, sizeof folder)) << c.path;
    EXPECT_STREQ(folder, c.folder) << c.path;
  }
  // Eight bytes hold seven characters and the NUL: "/123456" just fits, while "/1234567" has eight
  // characters and is refused.
  char small[8];
  EXPECT_TRUE(folderOfProgramPath("/123456/x", small, sizeof small));
  EXPECT_STREQ(small, "/123456");
  EXPECT_FALSE(folderOfProgramPath("/1234567/x", small, sizeof small));
  // The buffer held "/123456" from the call before, so this shows that a refusal empties it.
  EXPECT_STREQ(small, "");
}
