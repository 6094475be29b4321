/*
 * Checks the path, lookup-hook, finder and file functions of the file system layer from a caller's
 * side. The tests of pure path strings need no files; the others work in a temporary working
 * folder, set up files under known spellings and then reach them through logical paths in another
 * letter case. Expected names therefore rest on a file system that tells letter case apart. The
 * hook list, the staging mode and the listing cache outlive a single call, so the order of set-up
 * calls within a test matters. Fatal errors are provoked inside EXPECT_EXIT, whose child process
 * ends in place of the test run.
 */
#include "base/io/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io/file_stream.h"
#include "base/io/temp_folder_test_util.h"

namespace {

// Relative names only work here because the working folder is m_dir: the layer and direct calls
// such as stat("file.bin") must see the same files.
class FileSystemTest : public CTempFolderTest {
 protected:
  // On failure resolveDiskPath leaves an empty string in the buffer, so the returned text is still
  // defined after the expectation has failed.
  static std::string resolved(const char* logical) {
    char out[4096];
    EXPECT_TRUE(resolveDiskPath(logical, out, sizeof out));
    return out;
  }
  // The working folder in logical form ("\tmp\vellicor_test_...").
  std::string logicalDir() const {
    std::string text = m_dir;
    for (char& c : text) c = c == '/' ? '\\' : c;
    return text;
  }

};

// One input and its expected parts. The drive keeps its colon, the folder its last separator and
// the extension its dot, so the four parts put end to end give the path back.
struct SSplitCase {
  const char* path;
  const char* drive;
  const char* folder;
  const char* name;
  const char* extension;
};

TEST(FileSystemPaths, SplitPath) {
  // Only the last dot of the last component starts an extension: "lake.tex.bak" gives ".bak",
  // while the dot in "a.dir\file" belongs to the folder. Both kinds of separator end a folder and
  // are kept as written.
  const SSplitCase cases[] = {
      {"C:\\data\\lake.tex.bak", "C:", "\\data\\", "lake.tex", ".bak"},
      {"lake.tex", "", "", "lake", ".tex"},
      {"art/textures\\a", "", "art/textures\\", "a", ""},
      {"a.dir\\file", "", "a.dir\\", "file", ""},
      {"D:x.y", "D:", "", "x", ".y"},
      {"", "", "", "", ""},
  };
  for (const SSplitCase& c : cases) {
    char drive[kMaxPath], folder[kMaxPath], name[kMaxPath], extension[kMaxPath];
    splitPath(c.path, drive, folder, name, extension);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(extension, c.extension) << c.path;
  }
  char name[kMaxPath];
  // A caller may pass null for the parts it does not want.
  splitPath("x\\only.txt", nullptr, nullptr, name, nullptr);
  EXPECT_STREQ(name, "only");
}

TEST(FileSystemPaths, MakePathFromParts) {
  char out[kMaxPath];
  // Missing punctuation is supplied, but no separator is put between drive and folder: "C" and
  // "data" give "C:data", which stays relative to the drive.
  makePathFromParts(out, "C", "data", "lake", "tex");
  EXPECT_STREQ(out, "C:data\\lake.tex");
  makePathFromParts(out, "C:", "\\data\\", "lake", ".tex");
  EXPECT_STREQ(out, "C:\\data\\lake.tex");
  makePathFromParts(out, nullptr, "", "lake", nullptr);
  EXPECT_STREQ(out, "lake");
  // A folder without a name still ends in a separator. CFileFinder::openItem builds its folder
  // text in this way.
  makePathFromParts(out, "", "art", nullptr, "");
  EXPECT_STREQ(out, "art\\");
}

TEST(FileSystemPaths, JoinPath) {
  // A second path that starts with one separator replaces the folder but keeps the first path's
  // drive, as in "C:\art" + "\x.tex" = "C:\x.tex". One with its own drive or a double separator
  // replaces the first path entirely.
  const char* cases[][3] = {
      {"art", "textures\\a.tex", "art\\textures\\a.tex"},
      {"art\\", "a.tex", "art\\a.tex"},
      {"art", "\\x.tex", "\\x.tex"},
      {"C:\\art", "\\x.tex", "C:\\x.tex"},
      {"art", "D:\\x.tex", "D:\\x.tex"},
      {"art", "\\\\server\\x.tex", "\\\\server\\x.tex"},
      {"", "a.tex", "a.tex"},
  };
  for (const auto& c : cases) {
    char out[kMaxPath];
    joinPath(c[0], c[1], out);
    EXPECT_STREQ(out, c[2]) << c[0] << " + " << c[1];
  }
}

TEST(FileSystemPaths, MakePath) {
  char out[kMaxPath];
  EXPECT_TRUE(makePath(out, "art", "a.tex"));
  EXPECT_STREQ(out, "art\\a.tex");
  EXPECT_TRUE(makePath(out, nullptr, "a.tex"));
  EXPECT_STREQ(out, "a.tex");
  EXPECT_TRUE(makePath(out, "", "a.tex"));
  EXPECT_STREQ(out, "a.tex");
  // Too long a result is reported as false, yet the buffer holds the cut, terminated text. Callers
  // have to test the result, as getFileAttributes does, or they would go on with a wrong name.
  const std::string longName(300, 'x');
  EXPECT_FALSE(makePath(out, "art", longName.c_str()));
  EXPECT_EQ(strlen(out), static_cast<size_t>(kMaxPath - 1));
}

TEST(FileSystemPaths, ExtensionsAndPrefixes) {
  char path[kMaxPath] = "C:\\data\\lake.tex.bak";
  replaceExtension(path, "dds");
  EXPECT_STREQ(path, "C:\\data\\lake.tex.dds");
  removeExtension(path);
  EXPECT_STREQ(path, "C:\\data\\lake.tex");
  // Neither letter case nor a missing leading dot makes two extensions differ.
  EXPECT_EQ(compareExtensions(".TEX", "tex"), 0);
  EXPECT_NE(compareExtensions(".tex", ".dds"), 0);

  struct SCase {
    const char* path;
    const char* prefix;
    bool result;
    const char* after;
  };
  // A prefix matches whole components only, so "dat" and "data" do not match "data/levels" and
  // "database\x". The separator after the prefix goes with it, and a path that does not match is
  // left unchanged.
  const SCase cases[] = {
      {"data/levels/a.lvl", "DATA\\", true, "levels/a.lvl"},
      {"data/levels/a.lvl", "dat", false, "data/levels/a.lvl"},
      {"data\\levels\\a.lvl", "data/levels", true, "a.lvl"},
      {"data", "Data", true, ""},
      {"database\\x", "data", false, "database\\x"},
  };
  for (const SCase& c : cases) {
    char text[kMaxPath];
    strcpy(text, c.path);
    EXPECT_EQ(stripPathPrefix(text, c.prefix), c.result) << c.path << " / " << c.prefix;
    EXPECT_STREQ(text, c.after);
  }
}

TEST(FileSystemPaths, PathLists) {
  char item[kMaxPath];
  // Both ',' and ';' end an item and the blanks around it are dropped. The null returned with the
  // last item is what tells a caller to stop.
  const char* list = "  art\\*.tex , *.dds; data\\*.txt";
  const char* rest = nextPathListItem(list, item);
  EXPECT_STREQ(item, "art\\*.tex");
  rest = nextPathListItem(rest, item);
  EXPECT_STREQ(item, "*.dds");
  rest = nextPathListItem(rest, item);
  EXPECT_STREQ(item, "data\\*.txt");
  EXPECT_EQ(rest, nullptr);

  // After ',' an item without a folder takes over the folder of its group, so "*.dds" becomes
  // "art\*.dds"; ';' begins a new group. Index 3 is past the end and yields false, which is how
  // CFileFinder::openItem knows that the list is finished.
  const char* expected[] = {"art\\*.tex", "art\\*.dds", "data\\*.txt"};
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(getPathListItem("art\\*.tex, *.dds; data\\*.txt", i, item)) << i;
    EXPECT_STREQ(item, expected[i]);
  }
  EXPECT_FALSE(getPathListItem("art\\*.tex, *.dds; data\\*.txt", 3, item));
  // Empty items are skipped: they neither count nor change the group.
  ASSERT_TRUE(getPathListItem("a\\x.y;; b.z", 1, item));
  EXPECT_STREQ(item, "b.z");
  ASSERT_TRUE(getPathListItem("a\\x.y,, b.z", 1, item));
  EXPECT_STREQ(item, "a\\b.z");
}

TEST_F(FileSystemTest, FullPath) {
  char out[kMaxPath];
  // Dots are worked out on the text alone, so none of these folders need exist: "a" is added and
  // taken off again by "..", and "." is skipped.
  ASSERT_TRUE(getFullPath(out, "a\\..\\b\\.\\c.txt"));
  EXPECT_EQ(std::string(out), logicalDir() + "\\b\\c.txt");
  ASSERT_TRUE(getFullPath(out, "/tmp/x/../y"));
  EXPECT_STREQ(out, "\\tmp\\y");
  EXPECT_FALSE(getFullPath(out, ""));
  const std::string longName(300, 'x');
  // On failure getFullPath still fills the buffer, with the given name cut to fit.
  EXPECT_FALSE(getFullPath(out, longName.c_str()));
}

// Static, so marks from an earlier test in the same process would persist; a test that reads them
// clears them first.
bool s_hookCalls[5];
bool hookA(SFileInfo* info) {
  s_hookCalls[0] = true;
  return false;
}
// Leaves compression alone and reports two sizes that disagree, so the test can tell which fields
// getFileInfo settles itself.
bool hookB(SFileInfo* info) {
  s_hookCalls[1] = true;
  strcpy(info->file, "from B");
  info->size = 7;
  info->uncompressedSize = 99;
  return true;
}
bool hookC(SFileInfo* info) {
  s_hookCalls[2] = true;
  return true;
}
bool hookD(SFileInfo* info) { return false; }
bool hookE(SFileInfo* info) { return false; }

TEST_F(FileSystemTest, HooksAskedInOrderUntilOneAnswers) {
  addGetFileInfoHook(hookA);
  addGetFileInfoHook(hookB);
  addGetFileInfoHook(hookC);
  memset(s_hookCalls, 0, sizeof s_hookCalls);
  SFileInfo info{};
  strcpy(info.name, "anything");
  // A stale value that none of the hooks overwrites. It has to come back as 0, and the
  // uncompressed size then has to equal the size: 7, not the 99 from hookB.
  info.compression = 5;
  ASSERT_TRUE(getFileInfo(&info));
  EXPECT_TRUE(s_hookCalls[0]);
  EXPECT_TRUE(s_hookCalls[1]);
  EXPECT_FALSE(s_hookCalls[2]);
  EXPECT_STREQ(info.file, "from B");
  EXPECT_EQ(info.compression, 0);
  EXPECT_EQ(info.uncompressedSize, 7);

  removeGetFileInfoHook(hookB);
  removeGetFileInfoHook(hookD);  // not installed: ignored
  // Removal closes the gap and keeps the order: hookC moves from index 2 to 1.
  ASSERT_EQ(getFileInfoHookCount(), 2);
  EXPECT_EQ(getFileInfoHookAt(0), &hookA);
  EXPECT_EQ(getFileInfoHookAt(1), &hookC);
  removeGetFileInfoHook(hookC);
  EXPECT_FALSE(getFileInfo(&info));
}

TEST_F(FileSystemTest, SixthHookIsFatal) {
  addGetFileInfoHook(hookA);
  addGetFileInfoHook(hookB);
  addGetFileInfoHook(hookC);
  addGetFileInfoHook(hookD);
  addGetFileInfoHook(hookE);
  // Five hooks fill the list, so the sixth call must end the process.
  EXPECT_EXIT(addGetFileInfoHook(getDiskFileInfo), ::testing::ExitedWithCode(1),
              "addGetFileInfoHook - too many!");
}

TEST_F(FileSystemTest, NoHooksMeansDisk) {
  writeRaw("file.bin", "12345");
  SFileInfo info{};
  strcpy(info.name, "FILE.BIN");
  ASSERT_TRUE(getFileInfo(&info));
  EXPECT_EQ(info.size, 5);
  EXPECT_EQ(info.uncompressedSize, 5);
  EXPECT_EQ(info.offset, 0);
  EXPECT_EQ(info.location, kFileLocationDisk);
  // The name is made absolute before the search, and the result carries the on-disk spelling
  // instead of the one asked for.
  EXPECT_EQ(std::string(info.file), logicalDir() + "\\file.bin");
  struct stat status;
  ASSERT_EQ(stat("file.bin", &status), 0);
  EXPECT_EQ(info.time, static_cast<int32_t>(status.st_mtime));
  EXPECT_EQ(info.containerTime, info.time);
  EXPECT_EQ(getFileSize(nullptr, "file.bin"), 5);
  EXPECT_EQ(getFileSize("", "missing.bin"), -1);

  std::filesystem::create_directory("folder");
  strcpy(info.name, "folder");
  EXPECT_FALSE(getDiskFileInfo(&info));
  info.name[0] = '\0';
  EXPECT_FALSE(getDiskFileInfo(&info));
}

TEST_F(FileSystemTest, CaseBlindResolution) {
  writeRaw("art/lake.tex", "lake");
  EXPECT_EQ(resolved("Art\\Lake.TEX"), "art/lake.tex");
  EXPECT_EQ(getFileSize("ART", "lake.Tex"), 4);
  EXPECT_EQ(resolved("art\\Lake.TEX"), "art/lake.tex");
  // Names that do not exist keep their spelling from the first missing part on.
  EXPECT_EQ(resolved("ART\\New\\File.txt"), "art/New/File.txt");
  // The walk starts at "/" and reads the listing of each folder on the way; at a folder that
  // cannot be read, the rest would keep its spelling.
  EXPECT_EQ(resolved((logicalDir() + "\\ART\\LAKE.tex").c_str()), m_dir + "/art/lake.tex");
  // The drive is dropped and the remainder starts at the root.
  EXPECT_EQ(resolved("C:\\tmp"), "/tmp");
}

TEST_F(FileSystemTest, NamesDifferingOnlyByCase) {
  writeRaw("dup/Name.txt", "upper");
  writeRaw("dup/name.txt", "lower");
  writeRaw("dup/NAME.txt", "caps");
  EXPECT_EQ(resolved("dup\\name.txt"), "dup/name.txt");
  EXPECT_EQ(resolved("dup\\Name.txt"), "dup/Name.txt");
  // No exact match: the first of the three in byte order ("NAME" < "Name" < "name").
  EXPECT_EQ(resolved("DUP\\nAmE.txt"), "dup/NAME.txt");
  CFileFinder finder;
  // Without a wildcard the finder looks up a single name, so it reports one of the three files,
  // not each that matches when case is ignored.
  ASSERT_TRUE(finder.open("dup\\name.TXT"));
  EXPECT_STREQ(finder.name(), "NAME.txt");
  EXPECT_FALSE(finder.findNext());
}

TEST_F(FileSystemTest, ListingCacheFollowsChangesThroughTheLayer) {
  // Caches a listing of the working folder in which "data" does not exist yet; the next lookup
  // must not answer from it.
  EXPECT_EQ(resolved("Data\\Notes.TXT"), "Data/Notes.TXT");
  writeRaw("data/notes.txt", "x");
  EXPECT_EQ(resolved("Data\\Notes.TXT"), "data/notes.txt");
  ASSERT_TRUE(renameFile("DATA\\NOTES.TXT", "Data\\Other.txt"));
  EXPECT_EQ(resolved("data\\other.TXT"), "data/Other.txt");
  // A stale listing would still give "data/notes.txt". After the rename only the folder matches,
  // so the last part keeps the spelling asked for.
  EXPECT_EQ(resolved("Data\\Notes.TXT"), "data/Notes.TXT");
  ASSERT_TRUE(deleteFile("DATA\\OTHER.TXT"));
  EXPECT_FALSE(exists("data/Other.txt"));
  EXPECT_FALSE(deleteFile("DATA\\OTHER.TXT"));
  COutStreamFile out("data\\Fresh.bin", "wb");
  out.close();
  EXPECT_EQ(resolved("DATA\\fresh.BIN"), "data/Fresh.bin");
}

TEST_F(FileSystemTest, RenameNeverReplaces) {
  writeRaw("a.txt", "A");
  writeRaw("b.txt", "B");
  EXPECT_FALSE(renameFile("a.txt", "b.txt"));
  // "B.TXT" is free as an exact name but resolves to b.txt, a different file from the source, so
  // the rename is refused.
  EXPECT_FALSE(renameFile("a.txt", "B.TXT"));
  EXPECT_EQ(readRaw("a.txt"), "A");
  EXPECT_EQ(readRaw("b.txt"), "B");
  EXPECT_FALSE(renameFile("missing.txt", "c.txt"));
  ASSERT_TRUE(renameFile("A.TXT", "c.txt"));
  EXPECT_FALSE(exists("a.txt"));
  EXPECT_EQ(readRaw("c.txt"), "A");
  // A change of letter case only is a rename of the file onto itself.
  ASSERT_TRUE(renameFile("c.txt", "C.txt"));
  EXPECT_EQ(readRaw("C.txt"), "A");
  EXPECT_FALSE(exists("c.txt"));
}

TEST_F(FileSystemTest, MakeDirs) {
  EXPECT_TRUE(makeDirs("one\\two/three"));
  EXPECT_TRUE(std::filesystem::is_directory("one/two/three"));
  // False here means that the last folder was not newly made, even though it exists. Creating only
  // missing parents would also give false.
  EXPECT_FALSE(makeDirs("ONE\\Two\\THREE"));
  // Existing parents are matched without regard to case, so only "four" is created and no second
  // tree appears beside "one".
  EXPECT_TRUE(makeDirs("One\\TWO\\four"));
  EXPECT_TRUE(std::filesystem::is_directory("one/two/four"));
}

TEST_F(FileSystemTest, FinderWalksPatternList) {
  writeRaw("dir/a.tex", "1");
  writeRaw("dir/b.TEX", "22");
  writeRaw("dir/c.dds", "333");
  writeRaw("dir/d.txt", "4444");
  std::filesystem::create_directory("dir/sub.tex");

  CFileFinder finder;
  std::vector<std::string> names;
  for (bool more = finder.open("DIR\\*.tex, *.dds"); more; more = finder.findNext()) {
    names.push_back(finder.name());
  }
  // Results follow the order of the list first and byte order within an item, so c.dds comes after
  // sub.tex. Folders are reported like files.
  EXPECT_EQ(names, (std::vector<std::string>{"a.tex", "b.TEX", "sub.tex", "c.dds"}));
  // An exhausted search stays open and keeps answering false; only a finder that is not open makes
  // findNext fatal.
  EXPECT_FALSE(finder.findNext());

  // An item whose folder is missing is passed over, and open succeeds on the second one.
  ASSERT_TRUE(finder.open("nothing\\*.x; dir\\c.*"));
  EXPECT_STREQ(finder.name(), "c.dds");
  EXPECT_EQ(finder.size(), 3);
  EXPECT_EQ(finder.attributes(), kFileAttributeArchive);
  EXPECT_STREQ(finder.folder(), "dir\\");

  ASSERT_TRUE(finder.open("dir\\sub.tex"));
  EXPECT_EQ(finder.attributes() & kFileAttributeFolder, kFileAttributeFolder);

  names.clear();
  // "*.*" is treated as "*". The listing leaves out "." and "..", so the search tests them
  // separately and puts them first.
  for (bool more = finder.open("dir\\*.*"); more; more = finder.findNext())
    names.push_back(finder.name());
  EXPECT_EQ(names,
            (std::vector<std::string>{".", "..", "a.tex", "b.TEX", "c.dds", "d.txt", "sub.tex"}));

  finder.close();
  EXPECT_EQ(finder.name()[0], '\0');
  EXPECT_FALSE(finder.open("dir\\*.zzz"));
}

TEST_F(FileSystemTest, FindNextWithoutSearchIsFatal) {
  CFileFinder finder;
  EXPECT_EXIT(finder.findNext(), ::testing::ExitedWithCode(1),
              "CFileFinder::open - search not opened!");
}

TEST_F(FileSystemTest, LargeFileSizes) {
  // Sparse files: no disk space is used.
  FILE* file = fopen("big", "wb");
  ASSERT_NE(file, nullptr);
  fclose(file);
  // 3 << 30 is 3221225472, above the largest int32_t, so the record's size is held at 2147483647.
  // The int64_t operand keeps the shift itself from overflowing.
  ASSERT_EQ(truncate("big", int64_t{3} << 30), 0);
  CFileFinder finder;
  ASSERT_TRUE(finder.open("BIG"));
  EXPECT_EQ(finder.size(), 2147483647);
  // 4 << 30 is exactly 2^32, the first size that convertStruct refuses. The finder sees the change
  // at once because cached listings hold names only; sizes come from a fresh stat for each match.
  ASSERT_EQ(truncate("big", int64_t{4} << 30), 0);
  EXPECT_EXIT(finder.open("big"), ::testing::ExitedWithCode(1),
              "CFileFinder::convertStruct - file too big!");
}

TEST_F(FileSystemTest, AttributesAndFreeSpace) {
  writeRaw("plain.txt", "x");
  writeRaw("locked.txt", "x");
  writeRaw(".hidden", "x");
  // Read-only is derived from the owner's write bit in the mode, not from trying to write, so the
  // result does not depend on the user running the test.
  ASSERT_EQ(chmod("locked.txt", 0444), 0);
  std::filesystem::create_directory("Folder");
  EXPECT_EQ(getFileAttributes(nullptr, "PLAIN.TXT"), kFileAttributeArchive);
  EXPECT_EQ(getFileAttributes("", "locked.txt"), kFileAttributeArchive | kFileAttributeReadOnly);
  EXPECT_EQ(getFileAttributes(nullptr, ".hidden"), kFileAttributeArchive | kFileAttributeHidden);
  EXPECT_EQ(getFileAttributes(".", "folder") & kFileAttributeFolder, kFileAttributeFolder);
  EXPECT_EQ(getFileAttributes(nullptr, "missing"), -1);
  EXPECT_GT(getDiskFreeKB("."), 0);
  EXPECT_EQ(getDiskFreeKB("no\\such\\folder"), -1);
}

TEST_F(FileSystemTest, StagingLookupOrder) {
  // The three contents are 3, 7 and 9 bytes long, so the size alone shows which copy answered.
  writeRaw("editData/staging/W32/art/lake.tex", "w32");
  writeRaw("editData/staging/common/Art/Lake.tex", "common!");
  writeRaw("Art/Lake.TEX", "disk file");
  setStagingMode(true);
  addGetFileInfoHook(getDiskFileInfo);
  EXPECT_FALSE(archivesInUse());

  // The lookup must hand the guard back with the value it found, here 1.
  g_syncOpenGuard = 1;
  SFileInfo info{};
  strcpy(info.name, "Art\\Lake.TEX");
  ASSERT_TRUE(getFileInfo(&info));
  EXPECT_EQ(g_syncOpenGuard, 1);
  g_syncOpenGuard = 0;
  // The staging folders are tried without altering the requested name, which lets the same record
  // be used for the next two lookups.
  EXPECT_STREQ(info.name, "Art\\Lake.TEX");
  EXPECT_EQ(std::string(info.file), logicalDir() + "\\editData\\staging\\W32\\art\\lake.tex");
  EXPECT_EQ(info.size, 3);

  // Deleting through the layer also drops the cached listings, so the next lookup falls through to
  // the common folder.
  ASSERT_TRUE(deleteFile("editdata\\staging\\w32\\art\\lake.tex"));
  ASSERT_TRUE(getFileInfo(&info));
  EXPECT_EQ(std::string(info.file), logicalDir() + "\\editData\\staging\\common\\Art\\Lake.tex");
  EXPECT_EQ(info.size, 7);

  ASSERT_TRUE(deleteFile("editdata\\staging\\common\\art\\lake.tex"));
  ASSERT_TRUE(getFileInfo(&info));
  EXPECT_EQ(std::string(info.file), logicalDir() + "\\Art\\Lake.TEX");
  EXPECT_EQ(info.size, 9);
}

// Serves only as a recognisable address; the test compares hook pointers and looks up no file.
bool archiveHook(SFileInfo* info) { return false; }

TEST_F(FileSystemTest, StagingModeSwitchKeepsDiskLast) {
  // The archive hook is registered before the mode is set, and the disk hook is added last. Each
  // later switch must exchange entry 0 and leave the disk at entry 1, or disk files would be asked
  // before archives or staging.
  setArchiveFileInfoHook(archiveHook);
  setStagingMode(false);
  addGetFileInfoHook(getDiskFileInfo);
  EXPECT_TRUE(archivesInUse());
  ASSERT_EQ(getFileInfoHookCount(), 2);
  EXPECT_EQ(getFileInfoHookAt(0), &archiveHook);
  setStagingMode(true);
  EXPECT_FALSE(archivesInUse());
  ASSERT_EQ(getFileInfoHookCount(), 2);
  EXPECT_EQ(getFileInfoHookAt(0), &stagingFileInfoHook);
  EXPECT_EQ(getFileInfoHookAt(1), &getDiskFileInfo);
  setStagingMode(false);
  EXPECT_EQ(getFileInfoHookAt(0), &archiveHook);
  EXPECT_EQ(getFileInfoHookAt(1), &getDiskFileInfo);
  // Takes the test's hook out of the shared setting, so that a later mode switch in this process
  // does not install it.
  setArchiveFileInfoHook(nullptr);
}

}  // namespace
