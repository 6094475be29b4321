/*
 * Checks reading and writing of settings files through the free functions and through CIniFile, on
 * real files in the working folder that the base fixture makes fresh for each test. The usual
 * pattern seeds a file byte for byte, calls the function and compares the raw bytes afterwards, so
 * line endings, blank lines and key order count as well as values. Modification times, inode
 * numbers and a replacement counter tell a file left alone from one rewritten with the same text.
 * Fatal exits are checked in child processes.
 */
#include "base/text/ini_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/io/file_system.h"
#include "base/io/replacement_test_util.h"
#include "base/io/temp_folder_test_util.h"

namespace {

class IniFileTest : public CTempFolderTest {
 protected:
  // Reads with a default of "def" into a 64-byte buffer.
  static std::string read(const char* section, const char* key, bool* found = nullptr,
                          const char* file = "settings.ini") {
    // A missing key leaves "def" here, so a caller that must tell it from a key really holding
    // "def" has to ask for found.
    char buffer[64];
    const bool result = iniReadString(section, key, "def", buffer, sizeof buffer, file);
    if (found != nullptr) *found = result;
    return buffer;
  }
};

TEST_F(IniFileTest, ReadsKeysOfTheirSectionOnly) {
  writeRaw("settings.ini",
           "; comment\r\n[GRAPHICS]\r\nwidth=640\r\nkey = spaced\r\nempty=\r\nbare\r\n"
           "eq=a=b\r\n\r\n[Sound]\r\nvolume=7\r\n");
  bool found;
  // Header and key both match without regard to case: "Graphics" finds [GRAPHICS] and "WIDTH"
  // finds width.
  EXPECT_EQ(read("Graphics", "WIDTH", &found), "640");
  EXPECT_TRUE(found);
  // Only the first '=' splits the line, so "eq=a=b" is key "eq" with value "a=b".
  EXPECT_EQ(read("graphics", "eq"), "a=b");
  // A key with nothing after its '=' counts as found, and its empty value replaces the default.
  EXPECT_EQ(read("graphics", "empty", &found), "");
  EXPECT_TRUE(found);
  // Blanks around '=' belong to the key and the value.
  EXPECT_EQ(read("graphics", "key", &found), "def");
  EXPECT_FALSE(found);
  EXPECT_EQ(read("graphics", "key ", &found), " spaced");
  EXPECT_TRUE(found);
  // A line without '=' is no key line.
  EXPECT_EQ(read("graphics", "bare", &found), "def");
  EXPECT_FALSE(found);
  // A key of a later section is not found in an earlier one.
  EXPECT_EQ(read("graphics", "volume", &found), "def");
  EXPECT_FALSE(found);
  EXPECT_EQ(read("sound", "volume"), "7");
  EXPECT_EQ(read("Missing", "width", &found), "def");
  EXPECT_FALSE(found);
  // A file that cannot be opened answers like a missing key: the default and false.
  EXPECT_EQ(read("graphics", "width", &found, "nofile.ini"), "def");
  EXPECT_FALSE(found);
  // The section header must be the whole line.
  EXPECT_EQ(read(" graphics", "width", &found), "def");
  EXPECT_FALSE(found);
}

TEST_F(IniFileTest, ReadCutsToTheBuffer) {
  writeRaw("settings.ini", "[s]\nk=abcdefgh\n");
  // Four bytes leave room for three characters and the NUL, so the value "abcdefgh" becomes "abc"
  // and the default "long default" becomes "lon".
  char buffer[4];
  EXPECT_TRUE(iniReadString("s", "k", "zz", buffer, sizeof buffer, "settings.ini"));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_FALSE(iniReadString("s", "other", "long default", buffer, sizeof buffer, "settings.ini"));
  EXPECT_STREQ(buffer, "lon");
  // The buffer may be the default itself.
  strcpy(buffer, "xy");
  // CIniFile::getString relies on this form: it passes its caller's buffer as both default and
  // target.
  EXPECT_FALSE(iniReadString("s", "other", buffer, buffer, sizeof buffer, "settings.ini"));
  EXPECT_STREQ(buffer, "xy");
}

TEST_F(IniFileTest, LongLinesStayWhole) {
  const std::string longValue(1000, 'v');
  const std::string longComment = "#" + std::string(600, 'c');
  writeRaw("settings.ini", "[s]\r\n" + longComment + "\r\nbig=" + longValue + "\r\nk=1\r\n");
  char buffer[2000];
  ASSERT_TRUE(iniReadString("s", "big", "", buffer, sizeof buffer, "settings.ini"));
  EXPECT_EQ(std::string(buffer), longValue);
  // Changing the short key after the long lines forces a rewrite of the whole file, so a line cut
  // or split while being copied would show in the bytes.
  ASSERT_TRUE(iniWriteString("s", "k", "2", "settings.ini"));
  EXPECT_EQ(readRaw("settings.ini"),
            "[s]\r\n" + longComment + "\r\nbig=" + longValue + "\r\nk=2\r\n");
}

TEST_F(IniFileTest, WriteCreatesMissingFile) {
  // The missing folder is created along with the file, and the backslash path ends up as
  // Sys/Settings.ini on disk.
  EXPECT_TRUE(iniWriteString("Window", "x", "12", "Sys\\Settings.ini"));
  EXPECT_EQ(readRaw("Sys/Settings.ini"), "[Window]\r\nx=12\r\n");
  EXPECT_EQ(read("window", "X", nullptr, "sys\\settings.INI"), "12");
}

TEST_F(IniFileTest, WriteReplacesValueAndCopiesTheRest) {
  writeRaw("settings.ini", "top\r\n[A]\r\nx=1\r\n; note\r\ny=2\r\n[B]\r\nx=9\r\n");
  // The whole key line is replaced, so the key takes the caller's spelling (y=2 becomes Y=3),
  // while the header found by "a" stays [A].
  ASSERT_TRUE(iniWriteString("a", "Y", "3", "settings.ini"));
  EXPECT_EQ(readRaw("settings.ini"), "top\r\n[A]\r\nx=1\r\n; note\r\nY=3\r\n[B]\r\nx=9\r\n");
  // A null value is stored as an empty one, and the x of section A is not touched.
  ASSERT_TRUE(iniWriteString("b", "x", nullptr, "settings.ini"));
  EXPECT_EQ(readRaw("settings.ini"), "top\r\n[A]\r\nx=1\r\n; note\r\nY=3\r\n[B]\r\nx=\r\n");
}

TEST_F(IniFileTest, NewKeyGoesAfterTheLastKeyLine) {
  writeRaw("settings.ini", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  // The scan stops at [B], line index 3, with one empty line held, so the new key is inserted at
  // index 2, before that empty line.
  ASSERT_TRUE(iniWriteString("A", "z", "3", "settings.ini"));
  EXPECT_EQ(readRaw("settings.ini"), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
  // At the end of the file the held empty lines follow the new key.
  writeRaw("settings.ini", "[A]\r\nx=1\r\n\r\n");
  ASSERT_TRUE(iniWriteString("A", "z", "3", "settings.ini"));
  EXPECT_EQ(readRaw("settings.ini"), "[A]\r\nx=1\r\nz=3\r\n\r\n");
  // Empty lines between key lines stay where they were.
  writeRaw("settings.ini", "[A]\r\nx=1\r\n\r\ny=2\r\n");
  // The line y=2 resets the count of held empty lines, so z goes to the very end and the inner gap
  // stays.
  ASSERT_TRUE(iniWriteString("A", "z", "3", "settings.ini"));
  EXPECT_EQ(readRaw("settings.ini"), "[A]\r\nx=1\r\n\r\ny=2\r\nz=3\r\n");
}

TEST_F(IniFileTest, MissingSectionIsAppended) {
  writeRaw("settings.ini", "[A]\nx=1");
  // The last line has no line feed but is still read as a line; an empty line is then added to set
  // the new section apart.
  ASSERT_TRUE(iniWriteString("B", "y", "2", "settings.ini"));
  EXPECT_EQ(readRaw("settings.ini"), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  writeRaw("settings.ini", "[A]\nx=1\n\n");
  // The file already ends with an empty line, so no second one is added and the result is the same
  // as above.
  ASSERT_TRUE(iniWriteString("B", "y", "2", "settings.ini"));
  EXPECT_EQ(readRaw("settings.ini"), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  writeRaw("settings.ini", "");
  ASSERT_TRUE(iniWriteString("B", "y", "2", "settings.ini"));
  EXPECT_EQ(readRaw("settings.ini"), "[B]\r\ny=2\r\n");
}

TEST_F(IniFileTest, SameValueLeavesFileUntouched) {
  writeRaw("settings.ini", "[A]\nx=1\n");
  // Back-date the file so that any rewrite would show in its time.
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "settings.ini", old, 0), 0);
  struct stat before;
  ASSERT_EQ(stat("settings.ini", &before), 0);
  // Section and key differ from the file only by case and the value is equal, so the call succeeds
  // without writing; the bare line feeds checked below survive for the same reason.
  ASSERT_TRUE(iniWriteString("a", "X", "1", "settings.ini"));
  struct stat after;
  ASSERT_EQ(stat("settings.ini", &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(readRaw("settings.ini"), "[A]\nx=1\n");
  // A value differing only by case is a change.
  ASSERT_TRUE(iniWriteString("a", "x", "1 ", "settings.ini"));
  // Values are compared byte for byte, so the trailing blank in "1 " forces a rewrite, which also
  // turns the line feeds into CR LF.
  EXPECT_EQ(readRaw("settings.ini"), "[A]\r\nx=1 \r\n");
}

TEST_F(IniFileTest, ReplaceIsAtomicAndLeavesNoTemporaryFile) {
  writeRaw("settings.ini", "[A]\nx=1\n");
  ASSERT_EQ(chmod("settings.ini", 0640), 0);
  struct stat before;
  ASSERT_EQ(stat("settings.ini", &before), 0);
  // The upper-case name must reach the existing file; a second file beside it would fail the
  // folder count below.
  ASSERT_TRUE(iniWriteString("A", "x", "2", "SETTINGS.INI"));
  struct stat after;
  ASSERT_EQ(stat("settings.ini", &after), 0);
  // A new inode shows that another file was renamed into place instead of the old one being
  // overwritten; its mode must carry over.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  int32_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    EXPECT_EQ(entry.path().filename(), "settings.ini");
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(IniFileTest, RefusedWrites) {
  writeRaw("settings.ini", "[A]\nx=1\n");
  ASSERT_EQ(chmod("settings.ini", 0444), 0);
  // A rename needs write permission on the folder, not on the file, so the refusal comes from the
  // explicit read-only check.
  EXPECT_FALSE(iniWriteString("A", "x", "2", "settings.ini"));
  EXPECT_EQ(readRaw("settings.ini"), "[A]\nx=1\n");
  // Writable again, so the refusals that follow can only come from the key or the value.
  ASSERT_EQ(chmod("settings.ini", 0644), 0);
  EXPECT_FALSE(iniWriteString("A", "", "2", "settings.ini"));
  EXPECT_FALSE(iniWriteString("A", nullptr, "2", "settings.ini"));
  EXPECT_FALSE(iniWriteString("A", "a=b", "2", "settings.ini"));
  EXPECT_FALSE(iniWriteString("A", "x", "two\nlines", "settings.ini"));
  EXPECT_EQ(readRaw("settings.ini"), "[A]\nx=1\n");
  std::filesystem::create_directory("folder.ini");
  EXPECT_FALSE(iniWriteString("A", "x", "2", "folder.ini"));
  EXPECT_TRUE(std::filesystem::is_directory("folder.ini"));
}

// Many keys set at once make the file the same keys set one by one would,
// in one replacement of it where one by one makes one a changed key; none
// when no key changes.
TEST_F(IniFileTest, ManyKeysAreSetInOneReplacement) {
  CReplacementCounter replacements(".");
  ASSERT_TRUE(replacements.ok());
  const std::string start = "top\n[A]\nx=1\n; note\n\n[B]\ny=2\n";
  const SIniSetting settings[] = {{"a", "X", "5"},  {"A", "z", "6"},  {"C", "new", ""},     {"b", "y", "2"},
                                  {"B", "w", "7"},  {"c", "new", "8"}, {"A", "bad=key", "1"}, {"A", "v", "two\nlines"},
                                  {"", "nameless", "9"}};
  const int32_t count = static_cast<int32_t>(sizeof settings / sizeof settings[0]);
  writeRaw("one_by_one.ini", start);
  for (const SIniSetting& setting : settings) iniWriteString(setting.section, setting.key, setting.value, "one_by_one.ini");
  // Six of the nine settings change the file: X, z, new (first empty, then 8), w and nameless. y
  // already holds 2, and two settings are refused.
  EXPECT_EQ(replacements.take("one_by_one.ini"), 6);
  writeRaw("at_once.ini", start);
  // Two keys are refused: the answer says so, the others are set.
  EXPECT_FALSE(iniWriteStrings(settings, count, "at_once.ini"));
  EXPECT_EQ(replacements.take("at_once.ini"), 1);
  EXPECT_EQ(readRaw("at_once.ini"), readRaw("one_by_one.ini"));
  // z follows "; note" because a line without '=' still counts as section content, and the empty
  // section name gives the header "[]".
  EXPECT_EQ(readRaw("at_once.ini"),
            "top\r\n[A]\r\nX=5\r\n; note\r\nz=6\r\n\r\n[B]\r\ny=2\r\nw=7\r\n\r\n[C]\r\nnew=8\r\n\r\n[]\r\n"
            "nameless=9\r\n");
  // The same keys again change nothing.
  const SIniSetting same[] = {{"A", "x", "5"}, {"C", "NEW", "8"}};
  EXPECT_TRUE(iniWriteStrings(same, 2, "at_once.ini"));
  EXPECT_EQ(replacements.take("at_once.ini"), 0);
  // A file that can't be written is refused as a whole.
  ASSERT_EQ(chmod("at_once.ini", 0444), 0);
  const SIniSetting change[] = {{"A", "x", "9"}, {"D", "k", "1"}};
  EXPECT_FALSE(iniWriteStrings(change, 2, "at_once.ini"));
  // The new section D is missing too: a refused file takes none of the changes.
  EXPECT_EQ(readRaw("at_once.ini"), readRaw("one_by_one.ini"));
}

TEST_F(IniFileTest, IniFileObject) {
  CIniFile ini("settings.ini", "Video");
  int32_t width = 640;
  // No file exists yet, yet the count is 1: the default 640 is printed into the buffer, left there
  // by the failed read and parsed back.
  EXPECT_EQ(ini.getInt("width", &width), 1);
  EXPECT_EQ(width, 640);
  EXPECT_TRUE(ini.setInt("width", 1024));
  EXPECT_TRUE(ini.setFloat("gamma", 1.5f));
  ini.setSection("Other");
  EXPECT_TRUE(ini.setString("name", "bass"));
  ini.setSection("video");
  // Cleared so that 1024 can only come from the file.
  width = 0;
  EXPECT_EQ(ini.getInt("WIDTH", &width), 1);
  EXPECT_EQ(width, 1024);
  float gamma = 0.0f;
  EXPECT_EQ(ini.getFloat("gamma", &gamma), 1);
  EXPECT_EQ(gamma, 1.5f);
  char name[16] = "none";
  // name was stored under Other, while the current section is video again.
  EXPECT_FALSE(ini.getString("name", name, sizeof name));
  EXPECT_STREQ(name, "none");
  EXPECT_TRUE(ini.setString("mode", "windowed"));
  int32_t mode = 7;
  // "windowed" does not parse as a number, so the count is 0 and mode keeps its 7.
  EXPECT_EQ(ini.getInt("mode", &mode), 0);
  EXPECT_EQ(mode, 7);
  EXPECT_EQ(readRaw("settings.ini"),
            "[Video]\r\nwidth=1024\r\ngamma=1.5\r\nmode=windowed\r\n\r\n[Other]\r\nname=bass\r\n");
}

TEST_F(IniFileTest, IniFileNeedsFileAndSection) {
  char buffer[8] = "";
  CIniFile noFile(nullptr, "s");
  CIniFile noSection("settings.ini", nullptr);
  // EXPECT_EXIT runs the call in a child process, so the fatal error ends only that child, and
  // matches the text against its error output.
  EXPECT_EXIT(noFile.getString("k", buffer, sizeof buffer), ::testing::ExitedWithCode(1),
              "CIniFile::getString - filename not set!");
  EXPECT_EXIT(noSection.getString("k", buffer, sizeof buffer), ::testing::ExitedWithCode(1),
              "CIniFile::getString - section not set!");
  EXPECT_EXIT(noFile.setString("k", "v"), ::testing::ExitedWithCode(1),
              "CIniFile::setString - filename not set!");
  EXPECT_EXIT(noSection.setString("k", "v"), ::testing::ExitedWithCode(1),
              "CIniFile::setString - section not set!");
}

}  // namespace
