/*
 * Tests the command syntax on its own, then the whole runner inside a game fixture. The runner
 * tests write autorun.txt into the working folder, call startAutorun and step processAutorun by
 * hand, and judge the outcome by the returned states, the engine's globals and the files in the
 * automation folder. Tunable variables are answered by a local finder that is installed for each
 * fixture test and removed after it. Globals, files and the disk path cache outlive a single step,
 * so the tests reset what they depend on.
 */
#include "gamebase/automation.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "game_test_support.h"
#include "gamebase/level_script.h"
#include "script/script_builtins.h"
#include "script/script_vm.h"

namespace {

bool g_speed = false;
int32_t g_count = 0;
float g_scale = 0.0f;

// Takes the place of the variable table; category and label must both match, with case. Label Odd
// carries type 9, outside the documented 1 to 3, to reach the runner's message for an undefined
// type.
bool findTestVariable(const char* category, const char* label, SAutomationVariable* out) {
  if (strcmp(category, "Game") != 0) return false;
  if (strcmp(label, "Speed") == 0) *out = {3, &g_speed};
  else if (strcmp(label, "Count") == 0) *out = {1, &g_count};
  else if (strcmp(label, "Scale") == 0) *out = {2, &g_scale};
  else if (strcmp(label, "Odd") == 0) *out = {9, &g_count};
  else return false;
  return true;
}

// A text file as the engine's text streams read it: CR LF as LF.
std::string readText(const char* path) {
  // A file that cannot be opened reads as empty text, so a comparison with "" also holds when the
  // file is missing.
  std::ifstream in(path, std::ios::binary);
  std::string text;
  for (std::istreambuf_iterator<char> c(in), end; c != end; ++c) {
    if (*c != '\r') text += *c;
  }
  return text;
}

// The log's lines without the two that carry the time or the build.
std::vector<std::string> logLines() {
  std::vector<std::string> lines;
  std::istringstream in(readText("automation/autorun.log"));
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test;
    // the varying rest of the line gives way to a fixed mark.
    if (line.rfind("Autorun log opened ", 0) == 0) {
      lines.push_back("<opened>");
    } else if (line.rfind("Autorun log closed ", 0) == 0) {
      lines.push_back("<closed>");
    } else if (line.rfind("This is an unofficial build. automation.cpp compiled ", 0) == 0) {
      lines.push_back("<build>");
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

class Automation : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    setAutomationVariableFinder(findTestVariable);
    g_nextLevelName[0] = 0;
  }
  void TearDown() override {
    setAutomationVariableFinder(nullptr);
    CGameBaseTest::TearDown();
  }
  void writeCommands(const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the path cache is dropped and the engine looks for it again.
    std::ofstream("autorun.txt", std::ios::binary) << text;
    invalidateDiskPathCache();
  }
  int32_t runLine(const char* line) {
    char name[kAutomationNameSize];
    CStrList keys, values;
    EXPECT_TRUE(parseAutomationArguments(line, name, keys, values)) << line;
    return game->runAutomationCommand(name, keys, values);
  }
};

}  // namespace

TEST(AutomationSyntax, ParsesNamesKeysAndValues) {
  struct Case {
    const char* line;
    bool ok;
    const char* name;
    std::vector<std::string> keys, values;
  };
  // Each is one character too long: 64 k's need 65 bytes with the NUL against a key buffer of 64,
  // and 256 v's need 257 against 256. Both strings must outlive the table, which keeps only their
  // c_str() pointers.
  const std::string longKey = "x(" + std::string(64, 'k') + "=1)";
  const std::string longValue = "x(k=" + std::string(256, 'v') + ")";
  const Case cases[] = {
      {"foo", true, "foo", {}, {}},
      {"exitGame()", true, "exitGame", {}, {}},
      {"loadLevel(levelname = MAINMENU_OUTDOOR.lvl)", true, "loadLevel", {"levelname"}, {"MAINMENU_OUTDOOR.lvl"}},
      {"wait (time=2.5)", true, "wait", {"time"}, {"2.5"}},
      {"d(filename=\"a,b.txt\", flag, k = v w )", true, "d", {"filename", "flag", "k"}, {"a,b.txt", "", "v w"}},
      {"foo bar", false, "", {}, {}},
      {"(x=1)", false, "", {}, {}},
      {"foo(x=1", false, "", {}, {}},
      {"foo(x=\"open)", false, "", {}, {}},
      {"foo(=1)", false, "", {}, {}},
      {"foo x", false, "", {}, {}},
      {longKey.c_str(), false, "", {}, {}},
      {longValue.c_str(), false, "", {}, {}},
  };
  for (const Case& c : cases) {
    char name[kAutomationNameSize];
    CStrList keys, values;
    ASSERT_EQ(parseAutomationArguments(c.line, name, keys, values), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_STREQ(name, c.name);
    ASSERT_EQ(keys.getCount(), static_cast<int32_t>(c.keys.size())) << c.line;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(keys.get(static_cast<int32_t>(i)), c.keys[i]);
      EXPECT_EQ(values.get(static_cast<int32_t>(i)), c.values[i]);
    }
  }
}

TEST_F(Automation, DrivesTheGameThroughACommandFile) {
  writeCommands(
      "// automation test\n"
      "loadLevel(levelname = MAINMENU_OUTDOOR.lvl) // menu\n"
      "wait(time=2.5)\n"
      "\n"
      "setGlobalVariable(category=Game, label=Speed, value=YES)\n"
      "dumpMemoryReport(filename=\"a,b.txt\")\n"
      "exitGame()\n");
  g_speed = false;
  ASSERT_TRUE(game->startAutorun());
  EXPECT_TRUE(game->isAutomationActive());
  EXPECT_EQ(readText("automation/auto_recovery.log"), "Please do not delete this file\n1");

  EXPECT_EQ(game->processAutorun(), kAutomationLoadLevel);
  EXPECT_STREQ(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
  // Without a game loop the test itself marks the level as running and fixes the frame time, so
  // that the wait counts down by one second a call.
  game->levelRunning = true;
  game->frameStep = 1.0f;
  EXPECT_EQ(game->processAutorun(), kAutomationWait);  // 2.5 s set
  EXPECT_EQ(game->processAutorun(), kAutomationWait);  // 1.5 left
  EXPECT_EQ(game->processAutorun(), kAutomationWait);  // 0.5 left
  EXPECT_EQ(game->processAutorun(), kAutomationExit);
  EXPECT_TRUE(g_speed);
  EXPECT_FALSE(game->isAutomationActive());
  EXPECT_EQ(game->processAutorun(), kAutomationExit);  // inactive: the last state, nothing runs
  // A finished run empties the recovery file; text left in it would make the next start resume as
  // after a crash.
  EXPECT_EQ(readText("automation/auto_recovery.log"), "");
  EXPECT_FALSE(readText("automation/a,b.txt").empty());

  const std::vector<std::string> expected = {
      "<opened>",
      "",  // the local time ends with its own line feed
      "<build>",
      "autorun.txt(2) : Processing command 'loadLevel'",
      "\tLoading level->MAINMENU_OUTDOOR.lvl",
      "autorun.txt(3) : Processing command 'wait'",
      "autorun.txt(5) : Processing command 'setGlobalVariable'",
      "autorun.txt(6) : Processing command 'dumpMemoryReport'",
      "autorun.txt(7) : Processing command 'exitGame'",
      "<closed>",
      "",
  };
  EXPECT_EQ(logLines(), expected);
}

TEST_F(Automation, ValidationFailureStopsBeforeAnyCommand) {
  // The bad line is the second, after a valid loadLevel. The whole file is checked before the
  // first command runs, so g_nextLevelName stays empty.
  writeCommands("loadLevel(levelname=a)\nbad(line\nexitGame()\n");
  EXPECT_FALSE(game->startAutorun());
  EXPECT_FALSE(game->isAutomationActive());
  EXPECT_STREQ(g_nextLevelName, "");
  const std::string log = readText("automation/autorun.log");
  EXPECT_NE(log.find("autorun.txt(2) : Syntax error.\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Processing"), std::string::npos);
  EXPECT_EQ(readText("automation/auto_recovery.log"), "");

  // An empty file has no syntax error and a line count of 0, yet there is nothing to run, hence
  // the 0 in the message.
  writeCommands("");
  EXPECT_FALSE(game->startAutorun());
  EXPECT_NE(readText("automation/autorun.log").find("autorun.txt(0) : Failed to execute autorun file.\n"),
            std::string::npos);

  std::remove("autorun.txt");
  invalidateDiskPathCache();
  EXPECT_FALSE(game->startAutorun());
}

TEST_F(Automation, CommandResultsAndLogLines) {
  struct Case {
    const char* line;
    int32_t result;
    std::vector<std::string> log;
  };
  // Result and log are independent: a wrong setGlobalVariable or dump command logs its complaint
  // but answers 0, so the run would go on, while exitGame(now) complains and still answers 8 to
  // end the game.
  const Case cases[] = {
      {"foo", -1, {}},
      {"loadLevel()", -1, {"Expecting 1 parameter for command 'loadLevel'."}},
      {"loadLevel(name=x)", -1, {"Invalid tag. Syntax is 'loadLevel(levelname=<filename>'."}},
      {"unloadLevel()", 3, {"\tLevel Unloaded", ""}},
      {"unloadLevel(x)", -1, {"Expecting no parameter for command 'unloadLevel'."}},
      {"wait(time=soon)", -1, {"Invalid value parameter. Syntax is 'wait(time=<seconds>'."}},
      {"skipFirstMIP(value=1)", 0, {}},
      {"skipFirstMIP(v=1)", -1, {"Invalid tag. Syntax is 'skipFirstMIP(value=<0|1>)'."}},
      {"call(signature=int f())", -1,
       {"Function prototype needs to match 'void *(@* *)'.", "Syntax is call(prototype=<function-prototype>)."}},
      {"call(prototype=void f())", -1,
       {"Invalid token 'prototype' in command 'call'.", "Syntax is call(prototype=<function-prototype>)."}},
      {"call(signature=void nowhere(@void _))", -1,
       {"Failed to function 'void nowhere(@void _)' in script.",
        "Syntax is call(prototype=<function-prototype>)."}},
      {"dumpProfile(filename=x, y)", 0,
       {"Expecting no more than 1 parameter for command 'dumpProfile'.",
        "Syntax is dumpProfile([filename=<filename>])."}},
      {"setGlobalVariable(label=Speed, category=Game, value=yes)", 0,
       {"Parse error. Possibly a spelling mistake.",
        "Syntax is setGlobalVariable(category=<category>, label=<label>, value=<value>)."}},
      {"setGlobalVariable(category=Game, label=Count, value=12)", 0, {}},
      {"setGlobalVariable(category=Game, label=Count, value=x12)", 0,
       {"Failed to parse value parameter value='x12'. Required to be a int."}},
      {"setGlobalVariable(category=Game, label=Scale, value=0.25)", 0, {}},
      {"setGlobalVariable(category=Game, label=Speed, value=maybe)", 0,
       {"Failed to parse value parameter value='maybe'. Required to be either 'yes' or 'no'."}},
      {"setGlobalVariable(category=Game, label=Odd, value=1)", 0, {"Undefined global variable type 'Odd'."}},
      {"setGlobalVariable(category=Game, label=Nope, value=1)", 0,
       {"Failed to find global variable by name 'Nope'."}},
      {"exitGame(now)", 8, {"Expecting no parameters for command 'exitGame'.", "Syntax is exitGame()."}},
      {"dumpMemoryReport(filename=..\\up.txt)", 0,
       {"Invalid file name '..\\up.txt' in command 'dumpMemoryReport'.",
        "Syntax is dumpMemoryReport([filename=<filename>])."}},
      {"dumpMemoryReport(name=x)", 0,
       {"Invalid token 'name' in command 'dumpMemoryReport'.",
        "Syntax is dumpMemoryReport([filename=<filename>])."}},
      {"dumpMemoryUsageDetail()", 0,
       {"dumpMemoryUsageDetail command is only supported when __MEMDBG__ is defined. Command ignored."}},
  };
  for (const Case& c : cases) {
    // The log is appended to, so it is deleted before each case; what is read afterwards comes
    // from this command alone.
    std::remove("automation/autorun.log");
    invalidateDiskPathCache();
    EXPECT_EQ(runLine(c.line), c.result) << c.line;
    EXPECT_EQ(logLines(), c.log) << c.line;
  }
  // Still 12 from the valid assignment: the later value x12 was refused without touching the
  // variable.
  EXPECT_EQ(g_count, 12);
  EXPECT_EQ(g_scale, 0.25f);
  EXPECT_TRUE(g_skipFirstMip);
  g_skipFirstMip = false;
}

// A run killed in a child process resumes one line later at the next start.
TEST_F(Automation, KilledRunResumesOneLineLater) {
  writeCommands("loadLevel(levelname=one)\nloadLevel(levelname=two)\nloadLevel(levelname=three)\n");
  // The child gets a copy of the process memory but shares the folder on disk. What it does to
  // game and g_nextLevelName is lost to the parent, and only the files it wrote carry over, just
  // as after a real crash.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool started = game->startAutorun();
    const int32_t result = game->processAutorun();
    // Dies without closing the run, as a crash in the level would.
    _exit(started && result == kAutomationLoadLevel && strcmp(g_nextLevelName, "one") == 0 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Exit status 0 is the child's way to report that its start, result and level name were right;
  // the 3 it uses otherwise fails the next check.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readText("automation/auto_recovery.log"), "Please do not delete this file\n1");

  ASSERT_TRUE(game->startAutorun());
  const std::string log = readText("automation/autorun.log");
  EXPECT_NE(log.find("\n\nRecovering from possible crash: automation.cpp "), std::string::npos) << log;
  EXPECT_NE(log.find("Autorun log opened", log.find("Recovering")), std::string::npos);
  EXPECT_EQ(readText("automation/auto_recovery.log"), "Please do not delete this file\n2");
  EXPECT_EQ(game->processAutorun(), kAutomationLoadLevel);
  EXPECT_STREQ(g_nextLevelName, "two");

  // Another unclean end moves the start one more line on; past the last line
  // the run gives up.
  ASSERT_TRUE(game->startAutorun());
  EXPECT_EQ(game->processAutorun(), kAutomationLoadLevel);
  EXPECT_STREQ(g_nextLevelName, "three");
  EXPECT_FALSE(game->startAutorun());
  EXPECT_NE(readText("automation/autorun.log").find("autorun.txt(3) : Failed to execute autorun file.\n"),
            std::string::npos);
}

namespace {

// A level program whose exported function idles twice, counting, and ends.
const char* kCallProgram = R"asm(
.data 8
.export C "void setupLevel()" setup
.export C "void autoTest(@void unused)" autotest
setup:
  RET
autotest:
  CALL %N"void idle()", z, #-1
  ADDI @D"__lake_data"+0, @D"__lake_data"+0, one
  CALL %N"void idle()", z, #-1
  ADDI @D"__lake_data"+0, @D"__lake_data"+0, one
  RET
)asm";

uint32_t lakeWord() {
  const MirtoProgram* p = MirtoVirtualMachine::getProgram(MirtoVirtualMachine::findProgram("lake"));
  uint32_t v;
  memcpy(&v, MirtoVirtualMachine::dataSpace() + p->getDataBase(), 4);
  return v;
}

}  // namespace

TEST_F(Automation, CallWaitsForItsScriptThread) {
  registerScriptBuiltins();
  registerGameBaseNatives();
  SLevelDescription level;
  level.setName = "lake";
  writeWorldFile("lake.lvl", level);
  writeProgram("global", "");
  writeProgram("lake", kCallProgram);
  FastString error;
  ASSERT_TRUE(game->openWorld("lake.lvl", error)) << error.c_str();
  CStrList errors, warnings;
  ASSERT_TRUE(game->loadLevelScript(errors, warnings)) << (errors.getCount() ? errors.get(0) : "");

  writeCommands("call(signature=void autoTest(@void unused))\nexitGame()\n");
  ASSERT_TRUE(game->startAutorun());
  EXPECT_EQ(game->processAutorun(), kAutomationCall);
  int32_t result = kAutomationCall;
  int32_t frames = 0;
  // One turn stands for a frame: scripts advance first, then the runner looks whether the thread
  // has ended. The limit of 10 makes a thread that does not end fail the test instead of hanging
  // it.
  while (result == kAutomationCall && frames < 10) {
    game->updateScripts();
    result = game->processAutorun();
    ++frames;
  }
  EXPECT_EQ(result, kAutomationExit);
  // The program adds one after each of its two idles, so 1 would mean that exitGame ran while the
  // thread was still halfway.
  EXPECT_EQ(lakeWord(), 2u);  // the function ran to its end before the next command
  EXPECT_GE(frames, 2);
  const std::vector<std::string> lines = logLines();
  // Entries 0 to 2 are the opening mark, the empty line after the time and the build mark.
  EXPECT_EQ(lines[3], "autorun.txt(1) : Processing command 'call'");
  EXPECT_EQ(lines[4], "autorun.txt(2) : Processing command 'exitGame'");
}
