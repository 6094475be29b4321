/*
 * Tests the sample cache through the global g_sampleCache, from loading and name lookup to
 * flushing, reports and packages. Each test builds a CSoundTestWorld, starts its engine on an
 * empty bank with startEmpty, and then feeds the cache samples made in memory, either written out
 * as files of the world or passed as a stream. Results are read back from the entry, the error
 * text and the notes. The hooks g_soundDiskGuard and g_soundDiskAccessLog are globals too, so a
 * test that sets one clears it before it ends.
 */
#include "sound/sample_cache.h"

#include <gtest/gtest.h>

#include "base/io/memory_stream.h"
#include "base/core/str_list.h"
#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"

namespace {

// A world whose engine runs on an empty bank, for the cache alone.
void startEmpty(CSoundTestWorld& world) {
  world.writeBinary(CSoundBinaryTestWriter());
  // A failed ASSERT returns from this helper alone, so the calling test would still run on.
  ASSERT_TRUE(world.startEngine());
}

}  // namespace

// The extension is replaced by ".smp" before the lookup, so "Splash.wav" and "SPLASH" both reach
// the entry, which keeps the spelling it was first loaded with.
TEST(SampleCache, ANameWithAnotherExtensionAndCaseFindsTheSameEntry) {
  CSoundTestWorld world;
  startEmpty(world);
  world.writeSample("splash.smp", makeTestPcmSample(500));
  String error;
  const int32_t first = g_sampleCache.get("splash.smp", 0, error, nullptr);
  ASSERT_GE(first, 0);
  EXPECT_EQ(g_sampleCache.get("Splash.wav", 0, error, nullptr), first);
  EXPECT_EQ(g_sampleCache.find("SPLASH"), first);
  EXPECT_EQ(g_sampleCache.usedCount(), 1);
  const SSampleEntry& entry = g_sampleCache.entry(first);
  EXPECT_STREQ(entry.name.c_str(), "splash.smp");
  EXPECT_EQ(entry.length, 500);
  // 500 frames of 16-bit mono take 500 * 2 = 1000 bytes.
  EXPECT_EQ(entry.dataSize, 1000);
  EXPECT_EQ(entry.format.kind, 5);
  EXPECT_EQ(entry.format.sampleRate, 22050);
  EXPECT_NE(entry.buffer, nullptr);
  EXPECT_EQ(g_sampleCache.get("", 0, error, nullptr), -1);
}

// The limit is kMinStreamedSampleBytes, 3 * 65536 = 196608 bytes: 100000 falls below it and is
// loaded whole with a note, 200000 lies above it and stays streamed.
TEST(SampleCache, SmallStreamedSampleIsLoadedWhole) {
  CSoundTestWorld world;
  startEmpty(world);
  world.writeSample("small.smp", makeTestPcmSample(50000));  // 100000 bytes
  world.writeSample("large.smp", makeTestPcmSample(100000));  // 200000 bytes
  String error;
  CStrList notes;
  const int32_t small = g_sampleCache.get("small", 1, error, &notes);
  ASSERT_GE(small, 0);
  EXPECT_EQ(g_sampleCache.entry(small).streamed, 0);
  EXPECT_NE(g_sampleCache.entry(small).buffer, nullptr);
  ASSERT_EQ(notes.getCount(), 1);
  EXPECT_STREQ(notes.get(0), "Setting sample 'small.smp' with size 100000 bytes to be static rather than streamed");

  const int32_t large = g_sampleCache.get("large", 1, error, &notes);
  ASSERT_GE(large, 0);
  EXPECT_EQ(g_sampleCache.entry(large).streamed, 1);
  // A streamed entry has no buffer after loading; CStreamManager::openStream creates the chunk
  // ring when the sample starts to stream.
  EXPECT_EQ(g_sampleCache.entry(large).buffer, nullptr);
  EXPECT_EQ(notes.getCount(), 1);
}

TEST(SampleCache, HeaderFaultsAreRefused) {
  struct SCase {
    const char* what;
    int32_t version, kind, channels, bits, rate;
    const char* message;
  };
  // Each row differs from a valid header (version 5, kind 5, 1 channel, 16 bits, 22050) in exactly
  // one field, so a refusal can come from that field alone.
  const SCase cases[] = {
      {"version 4", 4, 5, 1, 16, 22050, "Wrong sample binary version 4, should be 5"},
      {"no channels", 5, 5, 0, 16, 22050, "Could not load sample 'bad.smp'"},
      {"no bits", 5, 5, 1, 0, 22050, "Could not load sample 'bad.smp'"},
      {"no rate", 5, 5, 1, 16, 0, "Could not load sample 'bad.smp'"},
      {"kind 3", 5, 3, 1, 16, 22050, "Could not load sample 'bad.smp'"},
      {"kind 9", 5, 9, 1, 16, 22050, "Could not load sample 'bad.smp'"},
      {"4-bit PCM", 5, 5, 1, 4, 22050, "Could not load sample 'bad.smp'"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new world for each row starts with an empty cache, so the count of 0 below shows that the
    // failed load left no entry behind.
    CSoundTestWorld world;
    startEmpty(world);
    CSampleTestWriter writer = makeTestPcmSample(100);
    writer.version = c.version;
    writer.kind = c.kind;
    writer.channels = c.channels;
    writer.bitsPerSample = c.bits;
    writer.sampleRate = c.rate;
    writer.length = 100;
    world.writeSample("bad.smp", writer);
    String error;
    EXPECT_EQ(g_sampleCache.get("bad", 0, error, nullptr), -1);
    EXPECT_STREQ(error.c_str(), c.message);
    EXPECT_EQ(g_sampleCache.usedCount(), 0);
  }
}

TEST(SampleCache, DataPastTheEndOfTheFileIsALoadError) {
  // A streamed sample is read later by the background loader; its header must
  // be checked against the file now, whole samples likewise.
  struct SCase {
    const char* what;
    int32_t frames, streamed, dataOffset, dataSize;
  };
  // A dataOffset of -1 keeps the offset the writer chose. In the second row 0x7ffffff0 + 200000
  // does not fit in a signed 32-bit integer, so a bounds check that simply added the two could
  // wrap and accept the header.
  const SCase cases[] = {
      {"streamed, data past the end", 100000, 1, -1, 400000},
      {"streamed, offset past the end", 100000, 1, 0x7ffffff0, 200000},
      {"whole, data past the end", 100, 0, -1, 4000},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CSoundTestWorld world;
    startEmpty(world);
    CSampleTestWriter writer = makeTestPcmSample(c.frames);  // two bytes a frame present
    // The header now claims more than the file holds, for example 4000 bytes where 100 frames
    // supply 200.
    writer.dataSize = c.dataSize;
    std::vector<uint8_t> bytes = writer.build();
    if (c.dataOffset >= 0) {
      // Patched in place: the writer would pad the file out to the offset.
      const size_t field = bytes.size() - writer.data.size() - (7 * 4 + 108) + 4;
      // Seven header words from the length on and the 108-byte extension stand directly before the
      // data, so field is the second of those words, the data offset. It is stored low byte first:
      // 0x7ffffff0 becomes f0 ff ff 7f.
      for (int i = 0; i < 4; ++i) bytes[field + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.dataOffset) >> (8 * i));
    }
    world.writeFile("sound/cut.smp", std::string(bytes.begin(), bytes.end()));
    String error;
    EXPECT_EQ(g_sampleCache.get("cut", c.streamed, error, nullptr), -1);
    EXPECT_STREQ(error.c_str(), "Could not load sample 'cut.smp'");
    EXPECT_EQ(g_sampleCache.usedCount(), 0);
  }
}

// The two failures have different messages: a missing file is named with its folder and the added
// extension, while a set guard refuses a file that does exist.
TEST(SampleCache, MissingFileAndDiskGuard) {
  CSoundTestWorld world;
  startEmpty(world);
  String error;
  EXPECT_EQ(g_sampleCache.get("nope", 0, error, nullptr), -1);
  EXPECT_STREQ(error.c_str(), "Could not find file 'sound\\nope.smp'");

  world.writeSample("here.smp", makeTestPcmSample(10));
  const bool guard = true;
  g_soundDiskGuard = &guard;
  EXPECT_EQ(g_sampleCache.get("here", 0, error, nullptr), -1);
  // Cleared at once, because it points to a local variable and would also block the loads of later
  // tests.
  g_soundDiskGuard = nullptr;
  EXPECT_STREQ(error.c_str(), "Can not read header for sample 'here.smp', not ok to hit the disk");
}

TEST(SampleCache, DiskAccessIsLoggedForWholeSamplesOnly) {
  CSoundTestWorld world;
  startEmpty(world);
  world.writeSample("whole.smp", makeTestPcmSample(10));
  world.writeSample("long.smp", makeTestPcmSample(100000));
  // The hook is a plain function pointer, so the lambda can capture nothing and needs a static
  // list, which is cleared in case the test is repeated in one process.
  static CStrList logged;
  logged.clear();
  g_soundDiskAccessLog = [](const char* kind, const char* name) { logged.addf("%s %s", kind, name); };
  String error;
  g_sampleCache.get("whole", 0, error, nullptr);
  g_sampleCache.get("long", 1, error, nullptr);
  // Reset before the ASSERT, which would leave the test early on failure and keep the hook set.
  g_soundDiskAccessLog = nullptr;
  ASSERT_EQ(logged.getCount(), 1);
  EXPECT_STREQ(logged.get(0), "sound whole.smp");
}

// The cache itself takes no reference in get; assignIndex does, and the end of the inner scope
// drops the one held by gone.
TEST(SampleCache, FlushFreesOnlyUnheldEntries) {
  CSoundTestWorld world;
  startEmpty(world);
  world.writeSample("kept.smp", makeTestPcmSample(10));
  world.writeSample("gone.smp", makeTestPcmSample(10));
  String error;
  HSample kept;
  kept.assignIndex(g_sampleCache.get("kept", 0, error, nullptr));
  {
    HSample gone;
    gone.assignIndex(g_sampleCache.get("gone", 0, error, nullptr));
    EXPECT_EQ(gone.getSample()->referenceCount, 1);
  }
  // Dropped but not flushed: still found by name.
  EXPECT_GE(g_sampleCache.find("gone"), 0);
  g_sampleCache.flush();
  EXPECT_EQ(g_sampleCache.find("gone"), -1);
  // The kept entry must stay in its slot, since handles refer to it by index.
  EXPECT_EQ(g_sampleCache.find("kept"), kept.getIndex());
  EXPECT_EQ(g_sampleCache.usedCount(), 1);
}

// 44100 frames at 22050 per second last 2 seconds and take 88200 bytes, about 0.084 MB. An empty
// handle answers -1 to both questions.
TEST(SampleCache, HandleFiguresOfAnEntry) {
  CSoundTestWorld world;
  startEmpty(world);
  world.writeSample("two.smp", makeTestPcmSample(44100, 22050));
  String error;
  HSample sample;
  EXPECT_EQ(sample.getLength(), -1.0f);
  EXPECT_EQ(sample.getSizeMB(), -1.0f);
  sample.assignIndex(g_sampleCache.get("two", 0, error, nullptr));
  EXPECT_FLOAT_EQ(sample.getLength(), 2.0f);
  EXPECT_FLOAT_EQ(sample.getSizeMB(), 88200.0f / 1048576.0f);
  HSample copy(sample);
  EXPECT_EQ(sample.getSample()->referenceCount, 2);
  // Releasing one copy lowers the shared count and empties that handle, while the other still
  // holds the entry.
  copy.releaseReference();
  EXPECT_EQ(copy.getIndex(), -1);
  EXPECT_EQ(sample.getSample()->referenceCount, 1);
}

// A streamed sample is counted as a file but adds 0 bytes, as its data is not held by the cache:
// 1024 frames * 2 bytes give the whole total of 2.00k.
TEST(SampleCache, ReportListsEverySample) {
  CSoundTestWorld world;
  startEmpty(world);
  world.writeSample("beep.smp", makeTestPcmSample(1024));  // 2048 bytes
  world.writeSample("river.smp", makeTestPcmSample(100000));
  String error;
  g_sampleCache.get("beep", 0, error, nullptr);
  g_sampleCache.get("river", 1, error, nullptr);
  char text[2048] = {};
  // One byte less than the zeroed array is offered, so the text stays terminated.
  COutStreamMemory out(text, sizeof text - 1);
  g_sampleCache.printReport(&out, true);
  EXPECT_STREQ(text,
               "-- Sample Cache -----------------------------------\n"
               "Name                                          Bytes\n"
               "----                                          -----\n"
               "beep.smp                                      2.00k\n"
               "river.smp                                     0.00k (streaming)\n"
               "--------------\n"
               "Total for    2 sample (.smp) files            2.00k\n");
  char summary[256] = {};
  COutStreamMemory brief(summary, sizeof summary - 1);
  g_sampleCache.printReport(&brief, false);
  EXPECT_STREQ(summary, "Total for    2 sample (.smp) files            2.00k\n");
}

TEST(SampleCache, PackagesLoadWholeSamplesFromTheStream) {
  CSoundTestWorld world;
  startEmpty(world);
  const std::vector<uint8_t> bytes = makeTestPcmSample(64).build();
  CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_TRUE(loadSampleFromPackage(&stream, "packed.wav", static_cast<int32_t>(bytes.size())));
  const int32_t index = g_sampleCache.find("packed");
  ASSERT_GE(index, 0);
  // The handler has already dropped its handle, yet the entry remains findable until a flush.
  EXPECT_EQ(g_sampleCache.entry(index).referenceCount, 0);
  EXPECT_EQ(g_sampleCache.entry(index).length, 64);

  String error;
  // The first stream has been read, so the second load gets its own. Its 64 frames are far below
  // the streaming limit, but the streamed flag is refused all the same.
  CInStreamMemory again(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(g_sampleCache.getFromStream(&again, "streamy", 1, error, nullptr), -1);
  EXPECT_STREQ(error.c_str(), "Can not load streaming sample 'streamy.smp' directly from a stream");
}
