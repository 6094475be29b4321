/*
 * Exercises the terminal error reporter, the assertion dialog and the name and banner helpers with
 * GoogleTest. Scenarios that raise an error or open a dialog run in a forked child, because they
 * end the process or change hooks, flags and the ignore table. The child enters a temporary folder
 * where the log matters, installs fake hooks and raises the error; the parent then judges the exit
 * status, the stderr text and the files left behind. Debugger scenarios use a small ptrace loop
 * instead of a death test. Log entries are compared byte for byte once the time is masked.
 */
#include "base/core/fatal_error.h"

#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/io/memory_stream.h"

namespace {

// Must equal the separator the reporter writes: splitEntries cuts the log at it, and the length
// check of the cut report counts its 78 characters.
const std::string kSeparator(78, '-');

// ---- Helpers ----------------------------------------------------------------

// A fresh folder for one test's error log; removed when the test ends. Death
// tests chdir into it inside the child, so the parent's working folder stays.
class TempFolder {
 public:
  // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy of
  // the pattern. On failure the path stays empty, and file() would then name entries in the root
  // folder.
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fatal_error_XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    const char* made = mkdtemp(buffer.data());
    if (made != nullptr) m_path = made;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor. A child
  // process ends without unwinding, so its copy of the object does not delete the folder before
  // the parent has read it.
  ~TempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }
  std::string file(const char* name) const { return m_path + "/" + name; }
  std::string log() const { return file("errorlog.txt"); }

 private:
  std::string m_path;
};

// Binary mode keeps CR LF pairs visible to the comparisons. A file that can't be opened reads as
// an empty string, so a missing log shows up as a failed comparison.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces existing content. A relative path lands in the working folder, which recordingBox
// relies on to leave its marker in the test's folder.
void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Exit code 90 differs from the reporter's 1, so a failed chdir can't pass for a reported error,
// and no log is written into the folder the tests were started from.
void enterFolder(const std::string& path) {
  if (chdir(path.c_str()) != 0) _exit(90);
}

// The text is taken by the stream's length rather than up to a terminating zero.
std::string bannerText() {
  char buffer[1024];
  COutStreamMemory stream(buffer, sizeof buffer);
  printBuildBanner(&stream);
  return std::string(buffer, static_cast<size_t>(stream.getLength()));
}

// Turns "a\nb" into "a\r\nb". The input must hold plain line feeds, since an existing CR LF would
// come out as CR CR LF.
std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Checks the "Time: " line of an entry and replaces the time by "<time>", so
// the rest of the entry can be compared byte for byte.
std::string maskTime(const std::string& entry) {
  // The day of the month is padded with a space, as in "Mon Jan  5 09:03:07 2024", hence the blank
  // in its first class. A time line of another shape is left in place, which makes the later
  // comparison fail.
  static const std::regex timeLine(
      "Time: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] "
      "[0-9]{4}\r\n");
  return std::regex_replace(entry, timeLine, "Time: <time>\r\n");
}

// Builds an entry up to the end of the banner, with the time already masked; a call stack has to
// be added by the caller. Pass the file name as it is reported, without folders. The names are
// looked up in the parent, which shares user and host with the child.
std::string expectedEntryHead(const std::string& message, const char* file, int32_t line) {
  char names[kUserAndComputerNameSize];
  getUserAndComputerName(names);
  return withCrLf(kSeparator + "\nMsg: " + message + "\nFile: " + file +
                  "\nLine: " + std::to_string(line) + "\nTime: <time>\nUser: " + names +
                  "\nComputer: " + (names + kUserAndComputerNameSize / 2) + "\n" + bannerText());
}

// The entries of a log, each starting at its separator line.
std::vector<std::string> splitEntries(const std::string& log) {
  // Text before the first separator is dropped, so a test that cares about it must check the start
  // of the log itself.
  std::vector<std::string> entries;
  const std::string marker = kSeparator + "\r\n";
  size_t at = log.find(marker);
  while (at != std::string::npos) {
    // The search starts past the current marker, otherwise it would find the same one again. With
    // markers at 0 and 300 the entries are [0, 300) and [300, end); finding no further marker ends
    // the loop.
    const size_t next = log.find(marker, at + marker.size());
    entries.push_back(log.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return entries;
}

// Fake platform services: the box reports what it was given on stderr (the
// only channel a death test's parent sees besides files) and drops a marker
// file; the call stack writes a recognisable block.
int32_t g_boxAnswer = 0;
// The style is printed in decimal, so the exclamation style 0x30 appears as 48 in the patterns
// below. The text goes to a file in the working folder, where the parent can compare it exactly.
int32_t recordingBox(const char* text, const char* caption, uint32_t style) {
  fprintf(stderr, "BOX[%s|%u]\n", caption, style);
  fflush(stderr);
  writeFile("box_shown", text);
  return g_boxAnswer;
}

// Echoes the arguments it was given, so a test can pin the skip and count values the reporter
// passes. It writes plain line feeds; the log shows them as CR LF.
void fakeCallStack(COutStream* stream, int32_t skip, int32_t count) {
  COutStream::printf(stream, "\nCall stack:\nskip %d count %d\n", skip, count);
}

// Installed as the call-stack hook, it raises an error while the first report is still being put
// together.
void raiseSecondError(COutStream*, int32_t, int32_t) { FATAL_ERROR("second error"); }

// A null argument puts that hook's default back. It is called in child processes only, so the
// parent's hooks stay untouched.
void useHooks(int32_t (*box)(const char*, const char*, uint32_t),
              void (*stack)(COutStream*, int32_t, int32_t)) {
  SFatalErrorHooks hooks = {};
  hooks.showMessageBox = box;
  hooks.printCallStack = stack;
  setFatalErrorHooks(hooks);
}

// Runs a fatal error as the reporter's caller would: file and line set, then
// the report. Never returns (no debugger in these tests).
void failAt(const char* file, int32_t line, const char* message) {
  // Only the pointer is stored, so the path must stay valid until the report has been made.
  fatalErrorFile = file;
  fatalErrorLine = line;
  // Passing the message through "%s" keeps a percent sign in it from being read as a format.
  fatalError("%s", message);
}

class FatalErrorTest : public ::testing::Test {
 protected:
  // The fast style forks and runs the statement right away, so the child sees the same TempFolder
  // path as the parent. The threadsafe style would run the test again from its start in a new
  // process, creating another folder and leaving the parent's empty.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

// ---- Terminal error reports -------------------------------------------------

TEST_F(FatalErrorTest, LogEntryHoldsEveryFieldWithCrLfLineEnds) {
  TempFolder folder;
  // Stops before the child starts, since an empty path would send the later file accesses to the
  // root folder.
  ASSERT_FALSE(folder.path().empty());
  // The last argument is a regular expression matched against the child's stderr, hence the
  // escaped parentheses.
  EXPECT_EXIT(
      {
        enterFolder(folder.path());
        useHooks(recordingBox, nullptr);
        fatalErrorFile = "C:\\dev\\vellicor\\engine\\base\\loader.cpp";
        fatalErrorLine = 1234;
        fatalError("Can't open '%s' (code %d)", "level.lvl", -2);
      },
      ::testing::ExitedWithCode(1), "Msg: Can't open 'level.lvl' \\(code -2\\)");

  const std::string log = readFile(folder.log());
  // Compares the whole log, so anything before the separator or after the banner would fail as
  // well.
  EXPECT_EQ(maskTime(log),
            expectedEntryHead("Can't open 'level.lvl' (code -2)", "loader.cpp", 1234));
}

TEST_F(FatalErrorTest, MessageBoxShowsTheReportCaptionedWithTheTitle) {
  TempFolder folder;
  EXPECT_EXIT(
      {
        enterFolder(folder.path());
        useHooks(recordingBox, nullptr);
        failAt("game/core/level.cpp", 7, "box text");
      },
      ::testing::ExitedWithCode(1), "BOX\\[Vellicor\\|48\\]");
  // The box gets the report without the log's separator and with plain LF.
  const std::string shown = readFile(folder.file("box_shown"));
  // rfind with position 0 is a "starts with" test: it can match only at the very beginning. The
  // comparison stops before the time, which varies.
  EXPECT_EQ(shown.rfind("Msg: box text\nFile: level.cpp\nLine: 7\nTime: ", 0), 0u) << shown;
  EXPECT_EQ(shown.find('\r'), std::string::npos);
}

TEST_F(FatalErrorTest, FileLineKeepsOnlyTheNameAfterTheLastSeparator) {
  struct Case {
    const char* path;
    const char* reported;
  };
  // Both slash kinds count as separators and the last of either wins: "engine/base\\mixed.cpp"
  // gives "mixed.cpp". A path that ends in a separator gives an empty name.
  const Case cases[] = {
      {"C:\\dev\\vellicor\\game\\core\\actor.cpp", "actor.cpp"},
      {".\\core\\hud_fishfinder", "hud_fishfinder"},
      {"/work/main/engine/base/pod.cpp", "pod.cpp"},
      {"engine/base\\mixed.cpp", "mixed.cpp"},
      {"engine\\base/mixed2.cpp", "mixed2.cpp"},
      {"plain.cpp", "plain.cpp"},
      {"folder\\", ""},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    // Every child appends to the same log, so the entries end up in the order of the cases and can
    // be matched by index.
    EXPECT_EXIT(
        {
          enterFolder(folder.path());
          failAt(c.path, 1, "name test");
        },
        ::testing::ExitedWithCode(1), "");
  }
  const std::vector<std::string> entries = splitEntries(readFile(folder.log()));
  // Must stop the test on a mismatch, because the loop below uses the entry index for the case
  // table too.
  ASSERT_EQ(entries.size(), std::size(cases));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_NE(entries[i].find(std::string("\r\nFile: ") + cases[i].reported + "\r\nLine: 1\r\n"),
              std::string::npos)
        << cases[i].path << "\n"
        << entries[i];
  }
}

TEST_F(FatalErrorTest, MessageEndingInALineFeedLeavesABlankLine) {
  TempFolder folder;
  EXPECT_EXIT(
      {
        enterFolder(folder.path());
        failAt("a.cpp", 3, "ends with a line feed\n");
      },
      ::testing::ExitedWithCode(1), "");
  // The message's own line feed is followed by the one that ends the Msg line, which gives two CR
  // LF pairs in a row.
  EXPECT_NE(
      readFile(folder.log()).find("Msg: ends with a line feed\r\n\r\nFile: a.cpp\r\nLine: 3\r\n"),
      std::string::npos);
}

TEST_F(FatalErrorTest, TwoReportsAppendTwoEntries) {
  TempFolder folder;
  EXPECT_EXIT(
      {
        enterFolder(folder.path());
        failAt("first.cpp", 10, "first");
      },
      ::testing::ExitedWithCode(1), "first");
  EXPECT_EXIT(
      {
        enterFolder(folder.path());
        failAt("second.cpp", 20, "second");
      },
      ::testing::ExitedWithCode(1), "second");

  const std::string log = readFile(folder.log());
  const std::vector<std::string> entries = splitEntries(log);
  ASSERT_EQ(entries.size(), 2u);
  // Shows that nothing precedes the first separator, which splitEntries would silently drop.
  EXPECT_EQ(log.rfind(kSeparator + "\r\n", 0), 0u);
  EXPECT_EQ(maskTime(entries[0]), expectedEntryHead("first", "first.cpp", 10));
  EXPECT_EQ(maskTime(entries[1]), expectedEntryHead("second", "second.cpp", 20));
}

TEST_F(FatalErrorTest, CallStackFollowsTheBannerOnlyWhileStackTraceIsSet) {
  TempFolder withStack;
  TempFolder withoutStack;
  EXPECT_EXIT(
      {
        enterFolder(withStack.path());
        useHooks(nullptr, fakeCallStack);
        failAt("s.cpp", 5, "with stack");
      },
      ::testing::ExitedWithCode(1), "");
  // The flag is cleared in this child only, so it doesn't carry over to the parent or to later
  // tests.
  EXPECT_EXIT(
      {
        enterFolder(withoutStack.path());
        useHooks(nullptr, fakeCallStack);
        fatalStackTrace = 0;
        failAt("s.cpp", 5, "without stack");
      },
      ::testing::ExitedWithCode(1), "");

  // The fake block starts with its own line feed, which gives the blank line after the banner. The
  // numbers are the arguments the reporter hands to the hook: skip 0, count 32.
  EXPECT_EQ(maskTime(readFile(withStack.log())),
            expectedEntryHead("with stack", "s.cpp", 5) + "\r\nCall stack:\r\nskip 0 count 32\r\n");
  EXPECT_EQ(maskTime(readFile(withoutStack.log())), expectedEntryHead("without stack", "s.cpp", 5));
}

TEST_F(FatalErrorTest, ReportLongerThanTheBufferIsCut) {
  TempFolder folder;
  // Seven parts of 2000 make 14000 characters, more than the 12287 that fit beside the terminating
  // zero.
  const std::string part(2000, 'x');
  EXPECT_EXIT(
      {
        enterFolder(folder.path());
        fatalErrorFile = "long.cpp";
        fatalErrorLine = 1;
        fatalError("%s%s%s%s%s%s%s", part.c_str(), part.c_str(), part.c_str(), part.c_str(),
                   part.c_str(), part.c_str(), part.c_str());
      },
      ::testing::ExitedWithCode(1), "");
  const std::string log = readFile(folder.log());
  // 78 dashes, CR LF and 12287 report characters give 12367 bytes. The cut falls inside the
  // message, so no line feed is left that would grow into CR LF.
  ASSERT_EQ(log.size(), kSeparator.size() + 2 + (kFatalReportBufferSize - 1));
  // "Msg: " takes 5 of the 12287 characters, which leaves 12282 for the x run; the file, line and
  // banner fields are lost to the cut.
  EXPECT_EQ(log.substr(kSeparator.size() + 2),
            "Msg: " + std::string(kFatalReportBufferSize - 1 - 5, 'x'));
}

TEST_F(FatalErrorTest, LogThatCannotBeOpenedIsSkippedButTheBoxStillShows) {
  TempFolder folder;
  // A folder can't be opened for writing, whatever rights the test runs with.
  ASSERT_EQ(mkdir(folder.log().c_str(), 0755), 0);  // a folder in the log's place
  EXPECT_EXIT(
      {
        enterFolder(folder.path());
        useHooks(recordingBox, nullptr);
        failAt("x.cpp", 9, "no log");
      },
      ::testing::ExitedWithCode(1), "BOX\\[Vellicor\\|48\\]");
  EXPECT_TRUE(fileExists(folder.file("box_shown")));
}

TEST_F(FatalErrorTest, ReadOnlyLogKeepsItsContent) {
  TempFolder folder;
  writeFile(folder.log(), "kept\r\n");
  ASSERT_EQ(chmod(folder.log().c_str(), 0444), 0);
  EXPECT_EXIT(
      {
        enterFolder(folder.path());
        useHooks(recordingBox, nullptr);
        failAt("x.cpp", 9, "read-only log");
      },
      ::testing::ExitedWithCode(1), "BOX\\[Vellicor\\|48\\]");
  // The earlier text must be neither truncated nor extended, while the pattern above shows that
  // the box still came up.
  EXPECT_EQ(readFile(folder.log()), "kept\r\n");
}

TEST_F(FatalErrorTest, ErrorWhileReportingAppendsOneLineAndAborts) {
  TempFolder folder;
  writeFile(folder.log(), "earlier entry\r\n");
  EXPECT_EXIT(
      {
        enterFolder(folder.path());
        useHooks(recordingBox, raiseSecondError);
        failAt("first.cpp", 1, "first error");
      },
      ::testing::KilledBySignal(SIGABRT), "");
  // The first error leaves no entry, because the call-stack hook runs before the report reaches
  // the log. The single line is appended after the earlier content.
  EXPECT_EQ(readFile(folder.log()), "earlier entry\r\nRecursive Terminal Error!\r\n");
  EXPECT_FALSE(fileExists(folder.file("box_shown")));
}

TEST_F(FatalErrorTest, ErrorWhileAnAssertionDialogIsUpTakesTheRecursivePath) {
  TempFolder folder;
  // Setting the flag by hand stands for an open dialog; the reporter sees only the flag, so no
  // real dialog is needed.
  EXPECT_EXIT(
      {
        enterFolder(folder.path());
        fatalErrorActive = 1;
        failAt("second.cpp", 2, "during dialog");
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EQ(readFile(folder.log()), "Recursive Terminal Error!\r\n");
}

// ---- Debugger ----------------------------------------------------------------

struct STraceResult {
  bool traced;    // false: this system does not let the test trace its child
  int exitCode;   // the child's exit code, or -signal
  int trapStops;  // SIGTRAP stops seen by the tracer
};

// Runs body in a child process that this process traces, as a debugger
// would: every stop is resumed, a SIGTRAP without passing it on.
STraceResult runTraced(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    // Exit code 100 is reserved for "tracing refused", so a body must not return it.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(100);
    // Stops the child so that the parent gets control first; the loop below resumes it without
    // passing the signal on.
    raise(SIGSTOP);
    // _exit keeps the child from returning into the test runner and from destroying its copies of
    // the test's objects, which would delete the temporary folder.
    _exit(body());
  }
  // Exit code -1 is what remains when waitpid doesn't give back the child.
  STraceResult result = {true, -1, 0};
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return result;
    if (WIFEXITED(status)) {
      result.exitCode = WEXITSTATUS(status);
      result.traced = result.exitCode != 100;
      return result;
    }
    // Death by a signal becomes a negative code, for example -6 for SIGABRT on Linux, so it can't
    // be mistaken for a normal exit.
    if (WIFSIGNALED(status)) {
      result.exitCode = -WTERMSIG(status);
      return result;
    }
    // SIGTRAP and SIGSTOP are swallowed: delivered, the first would kill the child by default and
    // the second would stop it again. Other signals are passed on, so a crash really ends the
    // child and the loop with it.
    int deliver = 0;
    if (WSTOPSIG(status) == SIGTRAP) {
      ++result.trapStops;
    } else if (WSTOPSIG(status) != SIGSTOP) {
      deliver = WSTOPSIG(status);
    }
    // PTRACE_CONT takes the signal to deliver in its data argument; 0 resumes the child without
    // one.
    ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(deliver)));
  }
}

// The death tests depend on this: under a debugger fatalError returns instead of ending the child.
TEST(FatalErrorDebugger, NoDebuggerIsAttachedToTheTestRun) { EXPECT_FALSE(isDebuggerAttached()); }

TEST(FatalErrorDebugger, ReportBreaksIntoTheDebuggerAndReturnsWithoutALogEntry) {
  TempFolder folder;
  // The body's codes tell the failures apart: 2 for an undetected tracer, 3 for a flag left set. A
  // report that ended the process would show as 1.
  const STraceResult result = runTraced([&] {
    enterFolder(folder.path());
    if (!isDebuggerAttached()) return 2;
    useHooks(recordingBox, nullptr);
    // Returns here, unlike in the death tests, because the parent acts as the debugger and resumes
    // the child after the trap.
    failAt("debug.cpp", 1, "under a debugger");
    if (fatalErrorActive != 0) return 3;
    return 0;
  });
  // Has to come before the expectations, which make no sense when the body never ran.
  if (!result.traced) GTEST_SKIP() << "tracing is not permitted here";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.trapStops, 1);
  EXPECT_FALSE(fileExists(folder.log()));
  EXPECT_FALSE(fileExists(folder.file("box_shown")));
}

TEST(FatalErrorDebugger, AssertionBreaksIntoTheDebuggerInsteadOfTheDialog) {
  TempFolder folder;
  const STraceResult result = runTraced([&] {
    enterFolder(folder.path());
    // Abort makes a wrongly shown dialog noticeable: the process would end with code 1 instead of
    // reaching the return.
    g_boxAnswer = kFatalBoxAnswerAbort;
    useHooks(recordingBox, nullptr);
    assertDialog("checked", "assert.cpp", 3);
    return fatalErrorActive != 0 ? 3 : 0;
  });
  if (!result.traced) GTEST_SKIP() << "tracing is not permitted here";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.trapStops, 1);
  EXPECT_FALSE(fileExists(folder.file("box_shown")));
}

// ---- Assertion dialog ----------------------------------------------------------

// The dialog's ignore table lives for the whole process, so every scenario runs
// in its own child process; a failed check prints why and exits with 1.
std::vector<int32_t> g_scriptedAnswers;
// Counts the boxes shown and is also the index of the next scripted answer.
int32_t g_boxCalls = 0;
std::string g_lastText;
std::string g_lastCaption;
uint32_t g_lastStyle = 0;

// Copies text and caption so the checks can read them after the dialog has returned.
int32_t scriptedBox(const char* text, const char* caption, uint32_t style) {
  g_lastText = text;
  g_lastCaption = caption;
  g_lastStyle = style;
  const size_t index = static_cast<size_t>(g_boxCalls++);
  // Past the end of the script the answer is Retry, which neither ends the process nor fills an
  // ignore slot.
  return index < g_scriptedAnswers.size() ? g_scriptedAnswers[index] : kFatalBoxAnswerRetry;
}

// Resets the count so the first box gets the first answer; the last text, caption and style are
// not cleared.
void startScript(std::vector<int32_t> answers) {
  g_scriptedAnswers = std::move(answers);
  g_boxCalls = 0;
  useHooks(scriptedBox, nullptr);
}

// For use in a child, where a failed GoogleTest expectation would not reach the parent. Code 1 is
// also what Abort gives, so use it in scenarios that must end with code 0.
#define CHILD_CHECK(condition)                                                \
  do {                                                                        \
    if (!(condition)) {                                                       \
      fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition); \
      _exit(1);                                                               \
    }                                                                         \
  } while (0)

// Unlike the report, the dialog shows the path in full, folders included. The scenario leaves
// through _exit(0), because a death-test statement that simply returns counts as a failure.
TEST_F(FatalErrorTest, AssertionDialogTextCaptionAndButtons) {
  EXPECT_EXIT(
      {
        startScript({kFatalBoxAnswerRetry});
        CHILD_CHECK(assertDialog("Tried to look for GPS Map material", ".\\core\\hud_fishfinder",
                                 772) == 0);
        CHILD_CHECK(g_boxCalls == 1);
        CHILD_CHECK(g_lastCaption == "Assertion failed");
        CHILD_CHECK(g_lastStyle ==
                    (kFatalBoxStyleAbortRetryIgnore | kFatalBoxStyleIconExclamation));
        CHILD_CHECK(
            g_lastText ==
            "File: .\\core\\hud_fishfinder\nLine: 772\n\nTried to look for GPS Map material\n\n"
            "Press ABORT to terminate the application.\n"
            "Press RETRY to ignore this assertion this one time.\n"
            "Press IGNORE to ignore this assertion, now and for the remainder of this session");
        CHILD_CHECK(fatalErrorActive == 0);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The text holds 511 characters. The heading "File: f.cpp\nLine: 1\n\n" takes 21, so 490 of the
// 1000 m characters fit and the button help is cut off.
TEST_F(FatalErrorTest, AssertionTextIsCutToItsBuffer) {
  EXPECT_EXIT(
      {
        startScript({kFatalBoxAnswerRetry});
        const std::string message(1000, 'm');
        assertDialog(message.c_str(), "f.cpp", 1);
        CHILD_CHECK(g_lastText.size() == static_cast<size_t>(kAssertTextBufferSize - 1));
        CHILD_CHECK(g_lastText.rfind("File: f.cpp\nLine: 1\n\nmmm", 0) == 0);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Two separate arrays are used because they have distinct addresses, while equal string literals
// may share one. The answers are used up in step with the count: two Retry, one Ignore, then a
// Retry each for the other line and the other pointer.
TEST_F(FatalErrorTest, RetryAsksAgainAndIgnoreSilencesOnlyThatFileAndLine) {
  EXPECT_EXIT(
      {
        static const char fileA[] = "hud.cpp";
        static const char fileB[] = "hud.cpp";  // same text, another pointer
        startScript({kFatalBoxAnswerRetry, kFatalBoxAnswerRetry, kFatalBoxAnswerIgnore,
                     kFatalBoxAnswerRetry, kFatalBoxAnswerRetry});
        assertDialog("m", fileA, 10);
        assertDialog("m", fileA, 10);
        CHILD_CHECK(g_boxCalls == 2);  // Retry shows the dialog again next time
        assertDialog("m", fileA, 10);  // Ignore
        CHILD_CHECK(g_boxCalls == 3);
        assertDialog("m", fileA, 10);
        assertDialog("another message", fileA, 10);
        CHILD_CHECK(g_boxCalls == 3);  // silenced by file pointer and line
        assertDialog("m", fileA, 11);
        CHILD_CHECK(g_boxCalls == 4);  // another line still asks
        assertDialog("m", fileB, 10);
        CHILD_CHECK(g_boxCalls == 5);  // files are compared by pointer, not text
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FatalErrorTest, IgnoreIsForgottenOnceAllSlotsAreTaken) {
  EXPECT_EXIT(
      {
        static const char file[] = "many.cpp";
        startScript(std::vector<int32_t>(kAssertIgnoreSlots + 2, kFatalBoxAnswerIgnore));
        for (int32_t line = 1; line <= kAssertIgnoreSlots; ++line) assertDialog("m", file, line);
        CHILD_CHECK(g_boxCalls == kAssertIgnoreSlots);
        for (int32_t line = 1; line <= kAssertIgnoreSlots; ++line) assertDialog("m", file, line);
        CHILD_CHECK(g_boxCalls == kAssertIgnoreSlots);  // all 64 remembered
        assertDialog("m", file, 1000);                  // Ignore with no free slot
        assertDialog("m", file, 1000);
        CHILD_CHECK(g_boxCalls == kAssertIgnoreSlots + 2);  // behaved like Retry
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The scripted Abort would end the child with code 1 if the dialog were shown despite the flag.
TEST_F(FatalErrorTest, AssertionIsSilentWhileAReportOrDialogIsUp) {
  EXPECT_EXIT(
      {
        startScript({kFatalBoxAnswerAbort});
        fatalErrorActive = 1;
        CHILD_CHECK(assertDialog("m", "busy.cpp", 1) == 0);
        CHILD_CHECK(g_boxCalls == 0);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The pattern is matched on stderr, where the dialog's text goes besides the box.
TEST_F(FatalErrorTest, AbortEndsTheProcessWithCodeOne) {
  EXPECT_EXIT(
      {
        startScript({kFatalBoxAnswerAbort});
        assertDialog("stop here", "abort.cpp", 42);
      },
      ::testing::ExitedWithCode(1), "File: abort.cpp\nLine: 42\n\nstop here");
}

// Answer 0 is what the default hook gives, so a failed check on a machine without a display ends
// the process instead of going on.
TEST_F(FatalErrorTest, NoBoxAnswerEndsTheProcessWithCodeOne) {
  EXPECT_EXIT(
      {
        startScript({0});
        assertDialog("no display", "headless.cpp", 5);
      },
      ::testing::ExitedWithCode(1), "no display");
}

// ---- Names and banner ------------------------------------------------------------

TEST(FatalErrorNames, UserAndComputerNamesFillTheirHalves) {
  char record[kUserAndComputerNameSize];
  // Filling the record first exposes a missing terminating zero: strnlen would then run over the z
  // characters to 256 and fail the limits below.
  memset(record, 'z', sizeof record);
  getUserAndComputerName(record);
  const char* user = record;
  const char* computer = record + kUserAndComputerNameSize / 2;
  EXPECT_LT(strnlen(user, 256), 256u);
  EXPECT_LT(strnlen(computer, 256), 256u);

  char host[256] = {};
  // The last byte is held back from gethostname, so the zeroed buffer stays terminated even if the
  // name is cut.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_STREQ(computer, host);
  EXPECT_NE(user[0], 0);
}

TEST(FatalErrorNames, BuildBannerNamesItsSourceAndBuildTime) {
  const std::string banner = bannerText();
  // regex_match has to cover the whole banner, so extra text before or after it fails; only the
  // folder part of the source path is left open.
  EXPECT_TRUE(std::regex_match(
      banner, std::regex("This is an unofficial build\\.  .*fatal_error\\.cpp compiled "
                         "[A-Z][a-z]{2} [ 123][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n")))
      << banner;
}

}  // namespace
