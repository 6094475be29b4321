// The skeleton and animation file caches: sharing, slots, purges, the full
// cache, shutdown checks and reports.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "anim_test_support.h"
#include "base/io/package.h"
#include "base/io/temp_folder_test_util.h"
#include "package_writer.h"

namespace {

// Exercises both caches through their static functions, with tiny ".skb" and ".ani" images built
// in memory and then written to a working folder, fed through a memory stream or packed as package
// chunks. The tables are shared by the whole process, so entries left by one test would be visible
// to the next. Outside the death tests, a test therefore holds a CAnimCacheGuard or turns the
// caches on and shuts them down itself. The recurring chain is skeleton entry, its animation
// record, then the file entry that record references; reference counts are checked along it as
// skeletons come and go.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  // A fatal assertion in a helper returns only from the helper: the calling test is marked failed
  // but runs on.
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  invalidateDiskPathCache();
}

// One bone and one animation record: alias "run", bound to the given file name. Lookups by alias
// ("run") and by file ("run.ani") therefore use different strings.
SSkbFile skeletonNaming(const char* file) {
  SSkbFile f;
  f.bones = {makeBone("root", -1, -1, 0)};
  SSkbAnimation a;
  a.name = "run";
  a.fileName = file;
  f.animations = {a};
  return f;
}

// `frames` only sets the header's frame count. Each channel gets a single 16-byte translation key
// at frame 0, so the key data grows with `channels`, not with `frames`.
SAniFile smallAnimation(int32_t frames, int32_t channels) {
  SAniFile f;
  f.frameCount = frames;
  for (int32_t i = 0; i < channels; ++i)
    f.channels.push_back({"b" + std::to_string(i), vectorTrack(0, {{0, CVector(1, 2, 3)}})});
  return f;
}

std::string report(void (*reporter)(COutStream*, bool), bool verbose) {
  COutStreamMemory out;
  reporter(&out, verbose);
  // The length is passed explicitly, so the text does not depend on a terminating NUL in the
  // stream's buffer.
  return std::string(reinterpret_cast<const char*>(out.getData()), size_t(out.getLength()));
}

}  // namespace

TEST(SkeletonCache, SharesCountsAndMovesTheLastEntry) {
  CTestWorkingFolder folder("skelcache");
  CAnimCacheGuard caches;
  writeFile("skeletal/a.skb", writeSkeletonFile(skeletonNaming("run.ani")));
  writeFile("skeletal/b.skb", writeSkeletonFile(skeletonNaming("run.ani")));
  // The record built by skeletonNaming sets no frame count, so the 17 checked below can only come
  // from this file.
  writeFile("animations/run.ani", writeAnimationFile(smallAnimation(17, 1)));
  String error;
  CSkeletonCacheEntry* a1 = SkeletonCache::getSkeleton("a", error);
  CSkeletonCacheEntry* a2 = SkeletonCache::getSkeleton("A.skl", error);
  CSkeletonCacheEntry* b = SkeletonCache::getSkeleton("b", error);
  ASSERT_NE(a1, nullptr) << error.c_str();
  ASSERT_NE(b, nullptr);
  // Neither letter case nor the ".skl" extension makes a second entry: "a" and "A.skl" are one
  // skeleton with two references.
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(a1->referenceCount, 2);
  EXPECT_EQ(a1->cacheSlot, 0);
  EXPECT_EQ(b->cacheSlot, 1);
  // Both records share the one cached file.
  CSkeletalAnimationFile* run = CSkeletalAnimationFileCache::find("RUN.ani");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->referenceCount, 2);
  EXPECT_EQ(a1->getAnimation(0).frameCount, 17);
  EXPECT_EQ(SkeletonCache::findAnimation("Run"), &a1->getAnimation(0));

  // The count goes from 2 to 1, so the entry stays and b keeps slot 1.
  SkeletonCache::removeReference(a1);
  EXPECT_EQ(SkeletonCache::getCount(), 2);
  // The last reference deletes the entry, so a1 and a2 must not be used from here on. b moves from
  // slot 1 to slot 0, and run.ani drops from 2 references to 1 because the deleted skeleton's
  // record let go of it.
  SkeletonCache::removeReference(a2);
  EXPECT_EQ(SkeletonCache::getCount(), 1);
  EXPECT_EQ(SkeletonCache::getEntry(0), b);
  EXPECT_EQ(b->cacheSlot, 0);
  EXPECT_EQ(run->referenceCount, 1);
  // Deleting b releases the last record holding run.ani, so the file entry goes too and `run` is
  // no longer valid.
  SkeletonCache::removeReference(b);
  EXPECT_EQ(SkeletonCache::getCount(), 0);
  EXPECT_EQ(CSkeletalAnimationFileCache::getCount(), 0);

  // A failed load must not leave a half-filled entry in the table.
  EXPECT_EQ(SkeletonCache::getSkeleton("missing", error), nullptr);
  EXPECT_STREQ(error.c_str(), "Can't open 'skeletal\\missing.skb'");
  EXPECT_EQ(SkeletonCache::getCount(), 0);
}

// A model names its skeleton in its own file; a name the skeleton cannot
// keep whole with its extension is refused, not written past its buffer.
TEST(SkeletonCache, RefusesNamesTooLongToKeep) {
  CTestWorkingFolder folder("skelname");
  CAnimCacheGuard caches;
  // 123 characters plus ".skl" make 127, the longest name that is kept.
  const std::string longest(123, 'k');
  writeFile("skeletal/" + longest + ".skb", writeSkeletonFile(skeletonNaming("run.ani")));
  writeFile("animations/run.ani", writeAnimationFile(smallAnimation(5, 1)));
  String error;
  CSkeletonCacheEntry* kept = SkeletonCache::getSkeleton(longest.c_str(), error);
  ASSERT_NE(kept, nullptr) << error.c_str();
  EXPECT_EQ(std::string(kept->getName()), longest + ".skl");
  SkeletonCache::removeReference(kept);
  // 124 is the first length refused. The error text repeats the whole name even at 300 characters,
  // and no slot stays taken.
  for (const size_t length : {size_t(124), size_t(127), size_t(300)}) {
    const std::string name(length, 'k');
    EXPECT_EQ(SkeletonCache::getSkeleton(name.c_str(), error), nullptr) << length;
    EXPECT_EQ(std::string(error.c_str()), "Skeleton name '" + name + "' is too long") << length;
    EXPECT_EQ(SkeletonCache::getCount(), 0) << length;
  }
}

TEST(AnimationCache, UnclaimedChunkGoesAtTheNextPurge) {
  CAnimCacheGuard caches;
  const std::vector<uint8_t> bytes = writeAnimationFile(smallAnimation(3, 1));
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  CSkeletalAnimationFileCache::packageHandlerAni("lonely.ani", &stream);
  ASSERT_NE(CSkeletalAnimationFileCache::find("lonely.ani"), nullptr);
  // find sees entries whatever their count, while getFirst skips those at 0; that difference shows
  // the chunk handler took no reference.
  EXPECT_EQ(CSkeletalAnimationFileCache::getFirst(), nullptr);  // count 0
  CSkeletalAnimationFileCache::purgeUnreferenced();
  EXPECT_EQ(CSkeletalAnimationFileCache::find("lonely.ani"), nullptr);
}

TEST(AnimationCache, FullCacheGivesTheText) {
  CAnimCacheGuard caches;
  String error;
  // Fills all 500 slots with named entries, f0 to f499, none of them referenced.
  for (int32_t i = 0; i < CSkeletalAnimationFileCache::kCapacity; ++i) {
    CSkeletalAnimationFile* file = CSkeletalAnimationFileCache::newEntry(error);
    ASSERT_NE(file, nullptr);
    file->setName(("f" + std::to_string(i)).c_str());
  }
  // No new.ani exists, yet the cache-full text is expected rather than "Can't open": the lack of a
  // slot is what gets reported.
  EXPECT_EQ(CSkeletalAnimationFileCache::getAnimationFile("new.ani", error), nullptr);
  EXPECT_STREQ(error.c_str(), "Animation file cache full. The cache can store a maximum of 500 files.\n");
}

TEST(AnimationCache, MissingFileCachesNothing) {
  CTestWorkingFolder folder("anicache");
  CAnimCacheGuard caches;
  String error;
  EXPECT_EQ(CSkeletalAnimationFileCache::getAnimationFile("gone.ani", error), nullptr);
  EXPECT_STREQ(error.c_str(), "Can't open 'animations\\gone.ani'");
  EXPECT_EQ(CSkeletalAnimationFileCache::getCount(), 0);
}

// EXPECT_DEATH runs its statement in a child process, so the caches turned on and the entries left
// there never reach this process. The expected texts are regular expressions, hence the escaped
// parentheses and asterisks.
TEST(AnimCacheDeathTest, ShutdownAndNullTexts) {
  EXPECT_DEATH(CSkeletalAnimationFileCache::addReference(nullptr),
               "CSkeletalAnimationFileCache::addReference - can't add reference to NULL animation!");
  EXPECT_DEATH(SkeletonCache::addReference(nullptr),
               "SkeletonCache::addReference - can't add reference to NULL skeleton!");
  // newEntry gives count 0, which the purge inside shutdownCheck would delete. The added
  // references keep both entries alive, so the message counts 2.
  EXPECT_DEATH(
      {
        CSkeletalAnimationFileCache::setActive(true);
        String error;
        for (int32_t i = 0; i < 2; ++i) CSkeletalAnimationFileCache::addReference(CSkeletalAnimationFileCache::newEntry(error));
        CSkeletalAnimationFileCache::shutdownCheck();
      },
      "2 animation\\(s\\) left in the animation file cache.  See debug output for more info.");
  EXPECT_DEATH(
      {
        SkeletonCache::setActive(true);
        String error;
        SkeletonCache::addReference(SkeletonCache::newEntry(error));
        SkeletonCache::shutdownCheck();
      },
      "1 skeleton\\(s\\) left in the cache.  See debug output for more info.");
  // Four bytes hold just the version word. The next read, the skipped word present from version 5
  // on, is the one that runs short and is named in the text.
  EXPECT_DEATH(
      {
        const std::vector<uint8_t> bytes = writeAnimationFile(smallAnimation(3, 1));
        CInStreamMemory stream(bytes.data(), 4);
        CSkeletalAnimationFileCache::packageHandlerAni("cut.ani", &stream);
      },
      "\\*\\*ERROR\\*\\* Failed to load animation cut.ani from package.  Short file reading skipped word");
}

TEST(AnimationCache, ReportsAsTheFormats) {
  CAnimCacheGuard caches;
  String error;
  // "b" has 2 channels and 64 bytes of keys (overhead 168 + 24 = 192);
  // "a" has 1 channel and 32 bytes (overhead 180).
  CSkeletalAnimationFile* b = CSkeletalAnimationFileCache::newEntry(error);
  // Created after b but expected first in the report, so the rows must be sorted by name rather
  // than follow slot order.
  CSkeletalAnimationFile* a = CSkeletalAnimationFileCache::newEntry(error);
  const std::vector<uint8_t> bb = writeAnimationFile(smallAnimation(2, 4));
  SAniFile two = smallAnimation(2, 2);
  // Two translation keys of 16 bytes give 32 bytes per channel: 64 for b, 32 for a.
  two.channels[0].track = vectorTrack(0, {{0, CVector(0, 0, 0)}, {1, CVector(0, 0, 0)}});
  two.channels[1].track = two.channels[0].track;
  SAniFile one = smallAnimation(2, 1);
  one.channels[0].track = two.channels[0].track;
  ASSERT_TRUE(loadAnimationBytes(*b, writeAnimationFile(two), error));
  ASSERT_TRUE(loadAnimationBytes(*a, writeAnimationFile(one), error));
  b->setName("b.ani");
  a->setName("a.ani");
  // These references are what the removeReference calls at the end take back, deleting both
  // entries.
  CSkeletalAnimationFileCache::addReference(a);
  CSkeletalAnimationFileCache::addReference(b);
  char line[256];
  std::string want;
  std::snprintf(line, sizeof line, "%-45s%11s%11s%11s\n", "Animation", "total", "data", "overhead");
  want += line;
  std::snprintf(line, sizeof line, "%-45s%11s%11s%11s\n", "---------", "--------", "----", "-----");
  want += line;
  // Total is data plus overhead: 32 + 180 = 212. The number takes 10 columns and the "K" one more,
  // matching the 11-column headings.
  std::snprintf(line, sizeof line, "%-45s%10.2fK%10.2fK%10.2fK\n", "a.ani", 212 / 1024.0, 32 / 1024.0, 180 / 1024.0);
  want += line;
  std::snprintf(line, sizeof line, "%-45s%10.2fK%10.2fK%10.2fK\n", "b.ani", 256 / 1024.0, 64 / 1024.0, 192 / 1024.0);
  want += line;
  want += "--------------\n";
  // Sums of the two rows: 212 + 256 = 468, 32 + 64 = 96 and 180 + 192 = 372. This row has one
  // decimal where the rows above have two.
  std::snprintf(line, sizeof line, "%-45s%10.1fK%10.1fK%10.1fK\n\n", "TOTAL for 2 animations", 468 / 1024.0,
                96 / 1024.0, 372 / 1024.0);
  want += line;
  EXPECT_EQ(report(&CSkeletalAnimationFileCache::report, true), want);
  // The short form is a single line: 468 / 1024 prints as "0.5K".
  std::snprintf(line, sizeof line, "%d animations: %.1fK\n", 2, 468 / 1024.0);
  EXPECT_EQ(report(&CSkeletalAnimationFileCache::report, false), line);
  CSkeletalAnimationFileCache::removeReference(a);
  CSkeletalAnimationFileCache::removeReference(b);
}

// A package delivers a skeleton whose packaged record binds the animation
// chunk that follows it; shutdown then finds both caches empty.
TEST(AnimPackage, ChunksFillTheCaches) {
  freePackageHandlers();
  registerAnimPackageHandlers();
  CSkeletalAnimationFileCache::setActive(true);
  SkeletonCache::setActive(true);
  SSkbFile skb = skeletonNaming("run.ani");
  skb.animations[0].flags = kAnimPackaged;
  // Differs on purpose from the 9 frames of the chunk below: once the file is bound, its own count
  // must replace the packaged one.
  skb.animations[0].frameCount = 5;
  CPackageWriter package;
  package.addChunk("_skl", "hero.skl", writeSkeletonFile(skb));
  package.addChunk("_ani", "run.ani", writeAnimationFile(smallAnimation(9, 1)));
  package.addEnd();
  CInStreamMemory stream(package.bytes.data(), int32_t(package.bytes.size()));
  String error;
  ASSERT_TRUE(readPackageChunks(&stream, &error)) << error.c_str();
  CSkeletonCacheEntry* hero = SkeletonCache::find("hero.skl");
  ASSERT_NE(hero, nullptr);
  // The chunk handler adds no reference for the skeleton, but the skeleton's record does hold one
  // on run.ani, hence 0 here and 1 for the file.
  EXPECT_EQ(hero->referenceCount, 0);
  EXPECT_EQ(hero->getAnimation(0).frameCount, 9);
  EXPECT_EQ(CSkeletalAnimationFileCache::find("run.ani")->referenceCount, 1);
  // Works only because unreferenced skeletons are purged first. hero's record still holds run.ani,
  // so checking the animation file cache before that would find one file left and be fatal.
  shutdownAnimCaches();
  EXPECT_EQ(SkeletonCache::getCount(), 0);
  EXPECT_EQ(CSkeletalAnimationFileCache::getCount(), 0);
  EXPECT_FALSE(SkeletonCache::isActive());
  freePackageHandlers();
}

// What the game base reaches: the skeleton that lists an animation, caching a
// file by name (kept only while a record holds it), the chunk handlers by tag
// and the skeletal part of the memory report.
TEST(AnimationCache, GameBaseEntryPoints) {
  CTestWorkingFolder folder("animhooks");
  CAnimCacheGuard caches;
  writeFile("skeletal/hero.skb", writeSkeletonFile(skeletonNaming("run.ani")));
  writeFile("animations/run.ani", writeAnimationFile(smallAnimation(9, 2)));
  writeFile("animations/idle.ani", writeAnimationFile(smallAnimation(4, 1)));
  String error;
  CSkeletonCacheEntry* hero = SkeletonCache::getSkeleton("hero", error);
  ASSERT_NE(hero, nullptr) << error.c_str();
  // The search goes by the record's alias, not by the file name, and ignores case.
  EXPECT_EQ(SkeletonCache::findByAnimation("RUN"), hero);
  EXPECT_EQ(SkeletonCache::findByAnimation("walk"), nullptr);

  // No record names idle.ani: dropping the reference deletes it at once.
  EXPECT_TRUE(cacheSkeletalAnimation("idle.ani", error)) << error.c_str();
  EXPECT_EQ(CSkeletalAnimationFileCache::find("idle.ani"), nullptr);
  // hero already holds this file, so its count goes from 1 to 2 and back to 1, and the entry
  // survives.
  EXPECT_TRUE(cacheSkeletalAnimation("run.ani", error));
  ASSERT_NE(CSkeletalAnimationFileCache::find("run.ani"), nullptr);
  EXPECT_EQ(CSkeletalAnimationFileCache::find("run.ani")->referenceCount, 1);
  EXPECT_FALSE(cacheSkeletalAnimation("gone.ani", error));
  EXPECT_STREQ(error.c_str(), "Can't open 'animations\\gone.ani'");

  EXPECT_NE(getAnimPackageHandler("_skl"), nullptr);
  EXPECT_NE(getAnimPackageHandler("_ani"), nullptr);
  EXPECT_NE(getAnimPackageHandler("_skl"), getAnimPackageHandler("_ani"));
  EXPECT_EQ(getAnimPackageHandler("_dfm"), nullptr);

  const std::string summary = report(reportSkeletalMemory, false);
  // Position 0 means the skeleton line opens the report; the leading newline in the next search
  // means the animation count starts a line of its own.
  EXPECT_EQ(summary.find("1 skeletons: "), 0u) << summary;
  EXPECT_NE(summary.find("\n1 animations: "), std::string::npos) << summary;
  SkeletonCache::removeReference(hero);
}
