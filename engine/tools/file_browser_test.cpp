// Browsing temporary folders and a fixture archive: row formats, archived
// files hiding loose ones, the browser's listing order and its modal loop
// (folders, the parent, "(Change Path)", cancelling), the file-name prompt
// and the staging folders.

#include "tools/file_browser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/file_handle_cache.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/pod_test_writer.h"
#include "base/io/temp_folder_test_util.h"
#include "platform/main_window.h"
#include "render/offscreen_drawing_test_util.h"
#include "sys/win32/window_events.h"
#include "tools/editor_tools.h"
#include "tools/pick_list.h"

namespace {

// A bare name such as "a.txt" has an empty parent path, which create_directories would reject, so
// "." stands in for it. The path cache is dropped after the write, so a lookup that was cached
// before the file existed cannot hide it.
void writeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path().empty()
                                          ? std::filesystem::path(".")
                                          : std::filesystem::path(path).parent_path());
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // cache is invalidated.
  std::ofstream(path, std::ios::binary) << text;
  invalidateDiskPathCache();
}

// Works in a temporary working folder, so the relative paths of the tests land there. The archive
// set belongs to the fixture and is not the global one.
class FileRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("vellicor_file_rows");
    ASSERT_TRUE(folder_->ok());
  }
  void TearDown() override {
    // Archives are dismounted and cached handles shut down before the folder is released, so that
    // neither still refers to a file in it.
    pods_.dismountAll();
    shutdownFileHandleCache();
    folder_.reset();
  }
  std::optional<CTestWorkingFolder> folder_;
  CPod pods_;
};

TEST_F(FileRowsTest, RowsAreSortedUniqueAndUpperCased) {
  writeFile("levels/b.txt", "abc");
  writeFile("levels/a.dat", "hello");
  std::filesystem::create_directories("levels/sub");
  CPickList list;
  gatherFileRows(&list, "levels", "*.*");
  ASSERT_EQ(list.getCount(), 3);
  const std::string first = list.get(0);
  // rfind with position 0 compares only a prefix. The time column after it depends on when the
  // file was written; "hello" accounts for the size 5.
  EXPECT_EQ(first.rfind("A\tDAT\t5\t", 0), 0u) << first;
  EXPECT_EQ(first.back(), '\t');  // no archive
  EXPECT_EQ(std::string(list.get(1)).rfind("B\tTXT\t3\t", 0), 0u);
  // A folder has no extension, so its second field is empty and two TABs follow the name.
  EXPECT_EQ(std::string(list.get(2)).rfind("SUB\t\t", 0), 0u);
  // The time column: "%m/%d/%y %I:%M:%S %p", 20 characters.
  char time[64];
  list.getField(0, 3, time, sizeof(time));
  // Date 8, blank 1, time 8, blank 1 and AM or PM 2 make 20.
  EXPECT_EQ(std::strlen(time), 20u) << time;
}

TEST_F(FileRowsTest, AnArchivedFileHidesTheLooseOneAndNamesItsArchive) {
  writeFile("levels/a.dat", "hi");
  writeFile("levels/c.dat", "loose");
  CPodTestWriter writer(3);
  writer.addFile("levels\\a.dat", std::string("archived"));
  ASSERT_TRUE(writer.writeFile(folder_->path() + "/data.pod"));
  // The archive is written by the pod writer and not by the helper above, so the cache must be
  // invalidated by hand before mounting.
  invalidateDiskPathCache();
  String error;
  ASSERT_TRUE(pods_.mount("data.pod", &error)) << error.c_str();
  // The global archive set is swapped just for the one call and put back before the first
  // assertion; a failed ASSERT returns from the test and would otherwise leave g_pod pointing into
  // a destroyed fixture.
  CPod* saved = g_pod;
  g_pod = &pods_;
  const std::vector<SFileRow> rows = collectFileRows("levels", "*.dat");
  g_pod = saved;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "a");
  // "archived" has 8 bytes and the loose "hi" has 2, so the size shows which of the two files was
  // taken.
  EXPECT_EQ(rows[0].size, 8);
  EXPECT_EQ(rows[0].archive, "data.pod");
  EXPECT_EQ(rows[1].name, "c");
  EXPECT_EQ(rows[1].archive, "");
}

TEST_F(FileRowsTest, ControlBytesInANameShowAsBlanks) {
  // The name holds 16 TABs. Left as they are, they would join the row's own 4 and give 21 pieces,
  // above the 16 that CPickList::layout accepts.
  writeFile("odd/a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn\to\tp\tq.txt", "x");
  CPickList list;
  gatherFileRows(&list, "odd", "*.txt");
  ASSERT_EQ(list.getCount(), 1);
  EXPECT_EQ(std::string(list.get(0)).rfind("A B C D E F G H I J K L M N O P Q\tTXT\t1\t", 0), 0u);
  list.layout();  // five text columns, not seventeen
  EXPECT_EQ(list.textColumns(), 5);
}

TEST_F(FileRowsTest, TheBrowserListsFilesThenFoldersThenChangePath) {
  writeFile("root/z.txt", "1");
  writeFile("root/a.txt", "22");
  std::filesystem::create_directories("root/beta");
  std::filesystem::create_directories("root/alpha");
  char full[kMaxPath];
  ASSERT_TRUE(getFullPath(full, (folder_->path() + "/root").c_str()));
  std::vector<std::string> rows;
  std::vector<SBrowseEntry> entries;
  listBrowseFolder(full, "*.*", false, &rows, &entries);
  // Two files, the parent, two folders and the path entry make six rows.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].rfind("A\tTXT\t2\t", 0), 0u);
  EXPECT_EQ(rows[1].rfind("Z\tTXT\t1\t", 0), 0u);
  EXPECT_EQ(rows[2], "..\t\t(DIR)");
  EXPECT_EQ(rows[3], "ALPHA\t\t(DIR)");
  EXPECT_EQ(rows[4], "BETA\t\t(DIR)");
  EXPECT_EQ(rows[5], "(Change Path)");
  // Rows and entries run in parallel: row 3 shows "ALPHA" while entry 3 keeps the name as it is on
  // disk.
  EXPECT_EQ(entries[3].name, "alpha");
}

TEST_F(FileRowsTest, StagingFoldersOnlyWhileStagingIsInUse) {
  writeFile("editData/staging/common/levels/one.lvl", "1");
  writeFile("editData/staging/w32/levels/two.lvl", "2");
  writeFile("editData/staging/common/levels/TWO.lvl", "2");
  CStrList names;
  // The same call is made without and with the hook, so the difference comes from the hook alone.
  // It is removed again before the assertions, which may leave the test early.
  gatherFileNames(&names, "levels", "*.lvl");
  EXPECT_EQ(names.getCount(), 0);
  addGetFileInfoHook(stagingFileInfoHook);
  gatherFileNames(&names, "levels", "*.lvl");
  removeGetFileInfoHook(stagingFileInfoHook);
  // "two.lvl" of the platform folder repeats "TWO.lvl" of the common one.
  ASSERT_EQ(names.getCount(), 2);
  EXPECT_GE(names.find("one.lvl"), 0);
  EXPECT_GE(names.find("two.lvl"), 0);
}

// "b.TXT" matches "*.txt" in spite of its case and keeps its spelling, "c.bin" is filtered out,
// and the result joins folders with a backslash although the files were made with slashes.
TEST_F(FileRowsTest, RecursiveCollectionIsDepthFirstAndRelative) {
  writeFile("tree/a.txt", "1");
  writeFile("tree/sub/b.TXT", "1");
  writeFile("tree/sub/c.bin", "1");
  CStrList list;
  addFilesRecursive(&list, "tree", "*.txt");
  ASSERT_EQ(list.getCount(), 2);
  EXPECT_STREQ(list.get(0), "a.txt");
  EXPECT_STREQ(list.get(1), "sub\\b.TXT");
}

// The modal browser, driven per frame.
using SStep = std::function<void()>;
// One step runs per editor frame; a null step lets a frame pass without input. Once the script is
// used up each further frame asks to quit, so a dialog still waiting for input does not hang the
// test.
std::deque<SStep> g_script;
void scriptStep(int32_t) {
  if (g_script.empty()) {
    pushSyntheticQuit();
    return;
  }
  // The step is copied out first because pop_front destroys the stored function.
  SStep step = g_script.front();
  g_script.pop_front();
  if (step) step();
}
void key(int32_t scancode) {
  pushSyntheticKey(g_mainWindowHandle, scancode, true);
  pushSyntheticKey(g_mainWindowHandle, scancode, false);
}
void text(const char* t) { pushSyntheticText(g_mainWindowHandle, t); }
constexpr int32_t kScancodeEnd = 77;  // SDL's End key

// Runs the real modal loops on an offscreen screen with scripted input. The start folder is
// remembered so that tests can check that browsing leaves the process's working folder alone.
class BrowserRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("vellicor_browser");
    ASSERT_TRUE(folder_->ok());
    startOffscreenDrawing(1024, 768);
    // A fatal failure inside the helper returns only from the helper, so it has to be checked for
    // here.
    ASSERT_FALSE(HasFatalFailure());
    // A quit left over from an earlier script would make CPickList::update cancel the first list
    // at once.
    quitRequested = 0;
    savedQuiet_ = g_toolQuietMode;
    g_toolQuietMode = 1;  // error boxes log
    g_script.clear();
    setEditorFrameHook(scriptStep);
    writeFile("a.txt", "1");
    writeFile("sub/inner.txt", "22");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    start_ = cwd;
  }
  void TearDown() override {
    setEditorFrameHook(nullptr);
    g_toolQuietMode = savedQuiet_;
    quitRequested = 0;
    stopOffscreenDrawing();
    folder_.reset();
  }
  std::optional<CTestWorkingFolder> folder_;
  uint8_t savedQuiet_ = 0;
  std::string start_;
};

// Rows of the working folder: A.TXT, "..", SUB, "(Change Path)"; one key
// per frame, since a key pressed twice within one input step reads once.
TEST_F(BrowserRun, ChoosingAFolderThenAFileGivesItsFullPath) {
  // Two Downs move from A.TXT over ".." to SUB and Enter opens it. The idle frame lets the choice
  // be returned, then Enter takes INNER.TXT, the first row of the new list.
  char path[kMaxPath] = {};
  g_script = {[] { key(kScancodeDown); }, [] { key(kScancodeDown); },
              [] { key(kScancodeReturn); }, nullptr, [] { key(kScancodeReturn); }, nullptr};
  ASSERT_EQ(CEditorTools::browseFile("Open", "*.txt", path, sizeof(path), 0), 1);
  const std::string result = path;
  // "\sub\inner.txt" is 4 + 10 = 14 characters; the part before it depends on the temporary
  // folder.
  EXPECT_EQ(result.substr(result.size() - 14), "\\sub\\inner.txt") << result;
  char cwd[4096];
  EXPECT_EQ(std::string(getcwd(cwd, sizeof(cwd))), start_);
}

TEST_F(BrowserRun, CancelInASubfolderLeavesTheWorkingFolder) {
  char path[kMaxPath] = "unchanged";
  g_script = {[] { key(kScancodeDown); }, [] { key(kScancodeDown); },
              [] { key(kScancodeReturn); }, nullptr, [] { key(kScancodeEscape); }};
  // Cancelling answers 0 and leaves the caller's buffer as it was, even after a folder has been
  // entered.
  EXPECT_EQ(CEditorTools::browseFile("Open", "*.txt", path, sizeof(path), 0), 0);
  EXPECT_STREQ(path, "unchanged");
  char cwd[4096];
  EXPECT_EQ(std::string(getcwd(cwd, sizeof(cwd))), start_);
}

TEST_F(BrowserRun, AFailedPathChangeSaysSoAndAsksAgain) {
  char path[kMaxPath] = {};
  // A list's choice is returned one frame after its Enter: a step of slack.
  g_script = {[] { key(kScancodeEnd); }, [] { key(kScancodeReturn); }, nullptr,
              [] { text("nowhere"); key(kScancodeReturn); },
              [] { text("sub"); key(kScancodeReturn); },
              nullptr,
              [] { key(kScancodeReturn); },  // inner.txt is the first row
              nullptr};
  testing::internal::CaptureStderr();
  ASSERT_EQ(CEditorTools::browseFile("Open", "*.txt", path, sizeof(path), 0), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Can't change to nowhere"), std::string::npos) << "[" << err << "]";
  EXPECT_NE(std::string(path).find("\\sub\\inner.txt"), std::string::npos) << path;
}

// Enter picks a.txt at once, but its full path cannot fit into 8 bytes, so the call answers 0 and
// does not report a cut path as success.
TEST_F(BrowserRun, AResultLongerThanTheBufferIsAnError) {
  char path[8] = {};
  g_script = {[] { key(kScancodeReturn); }, nullptr};
  testing::internal::CaptureStderr();
  EXPECT_EQ(CEditorTools::browseFile("Open", "*.txt", path, sizeof(path), 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("too long"), std::string::npos);
}

TEST_F(BrowserRun, TheNamePromptRefusesSeparatorsAndAddsTheExtension) {
  // The checks below are EXPECT, not ASSERT, so a failure still reaches the line that restores
  // displayMode.
  const int32_t savedMode = displayMode;
  displayMode = 0;
  char name[kMaxPath] = {};
  // The backslash and the colon are dropped from what is typed, leaving "mylake", which comes back
  // in upper case with the extension added.
  g_script = {[] { text("my\\:lake"); }, [] { key(kScancodeReturn); }, nullptr};
  EXPECT_EQ(CEditorTools::enterFileName("Save", "levels", "lvl", name, sizeof(name), 0), 1);
  EXPECT_STREQ(name, "MYLAKE.LVL");
  g_script = {[] { text("pond"); key(kScancodeReturn); }, nullptr};
  EXPECT_EQ(CEditorTools::enterFileName("Save", nullptr, "", name, sizeof(name), 0), 1);
  // An empty extension still leaves the dot.
  EXPECT_STREQ(name, "POND.");
  g_script = {[] { text("x"); key(kScancodeEscape); }};
  EXPECT_EQ(CEditorTools::enterFileName("Save", nullptr, "lvl", name, sizeof(name), 0), 0);
  // Unlike browseFile, a cancelled prompt empties the buffer, which held "POND." from the call
  // before.
  EXPECT_STREQ(name, "");
  displayMode = savedMode;
}

}  // namespace
