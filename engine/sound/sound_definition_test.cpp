/*
 * Checks the sound bank from file bytes to loaded samples. Most tests build definitions with the
 * test writer, store them as a sound binary and read them back, then look at the fields, the
 * lookup or the error text. Damaged files are put together byte by byte. Tests that load samples
 * also write sample files and start the engine before they cache. The bank is one global table, so
 * tests that call readSoundBinary themselves on a damaged file clear it first, as loadBank does.
 */
#include "sound/sound_definition.h"

#include <gtest/gtest.h>

#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/core/str_list.h"
#include "platform/message_list.h"
#include "sound/sample_cache.h"
#include "sound/sound_binary_load.h"
#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"

namespace {

// The bank as readSoundBinary leaves it, from the writer's bytes.
bool loadBank(CSoundTestWorld& world, const CSoundBinaryTestWriter& writer, String& error) {
  // Reading appends to the global bank, so definitions left from an earlier load would shift the
  // indices and counts that the tests expect.
  g_soundBank.clear();
  world.writeBinary(writer, "Test");
  return readSoundBinary("sound\\Test.snb", error, nullptr);
}

}  // namespace

// The integer settings differ from each other, as do most of the floats, so two fields read in the
// wrong order show up. The dependency list is filled too, which proves that it is skipped by its
// real length.
TEST(SoundDefinition, ReadsEveryFieldInFileOrder) {
  CSoundTestWorld world;
  ASSERT_TRUE(world.ok());
  CSoundBinaryTestWriter writer;
  writer.dependencies = {"a", "sound\\other.smp"};
  STestSoundDefinition d = makeTestDefinition("motor", {makeTestSound("motor_start"), makeTestSound("motor_loop", 1)});
  d.reserved = 7;
  d.maxInstances = 3;
  d.category = 2;
  d.is3D = 1;
  d.volume = 0.5f;
  d.volumeVariance = 0.25f;
  d.pitch = 1.5f;
  d.pitchVariance = 0.125f;
  d.fadeInTime = 0.75f;
  d.fadeOutTime = 1.25f;
  d.duration = 3.5f;
  // The default is true, so the false expected below can only come from the file.
  d.autoStop = 2;  // only 1 means true
  for (int32_t i = 0; i < 8; ++i) d.speakerLevels[i] = 0.1f * static_cast<float>(i);
  d.minDistance = 10.0f;
  d.maxDistance = 400.0f;
  d.sounds[0].chain = 1;
  d.sounds[0].nextSoundStartTime = 0.4f;
  d.sounds[0].unusedTime = 9.0f;
  d.sounds[1].samples[0].streamed = 1;
  writer.definitions = {d};
  String error;
  ASSERT_TRUE(loadBank(world, writer, error));
  ASSERT_EQ(g_soundBank.count(), 1);
  const SSoundDefinition& got = g_soundBank.get(0);
  EXPECT_STREQ(got.name.c_str(), "motor");
  EXPECT_EQ(got.referenceCount, 0);
  EXPECT_EQ(got.reserved, 7);
  EXPECT_EQ(got.maxInstances, 3);
  EXPECT_EQ(got.category, 2);
  EXPECT_TRUE(got.is3D);
  EXPECT_EQ(got.volume, 0.5f);
  EXPECT_EQ(got.volumeVariance, 0.25f);
  EXPECT_EQ(got.pitch, 1.5f);
  EXPECT_EQ(got.pitchVariance, 0.125f);
  EXPECT_EQ(got.fadeInTime, 0.75f);
  EXPECT_EQ(got.fadeOutTime, 1.25f);
  EXPECT_EQ(got.duration, 3.5f);
  EXPECT_FALSE(got.autoStop);
  // Exact comparison holds because both sides compute the same product and the file carries the
  // float's bits unchanged.
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(got.speakerLevels[i], 0.1f * static_cast<float>(i));
  EXPECT_EQ(got.minDistance, 10.0f);
  EXPECT_EQ(got.maxDistance, 400.0f);
  // The second sound loops, and that alone makes the whole definition endless.
  EXPECT_FALSE(got.finite);
  ASSERT_EQ(got.sounds.count(), 2);
  EXPECT_FALSE(got.sounds[0].loop);
  EXPECT_TRUE(got.sounds[0].chain);
  EXPECT_EQ(got.sounds[0].nextSoundStartTime, 0.4f);
  EXPECT_EQ(got.sounds[0].unusedTime, 9.0f);
  EXPECT_TRUE(got.sounds[1].loop);
  EXPECT_STREQ(got.sounds[1].samples[0].name.c_str(), "motor_loop");
  EXPECT_EQ(got.sounds[1].samples[0].streamed, 1);
  // Reading takes only the name; the handle stays empty until the definition is cached.
  EXPECT_EQ(got.sounds[1].samples[0].sample.getIndex(), -1);
  // The name must still be the dynamic kind that readSoundText made, which is why CSoundBank::read
  // sizes the table first and fills it in place.
  EXPECT_FALSE(got.name.isHeap());
}

// Needs no world, since a definition built directly never touches the file system or the bank.
// These values also stand for a table entry before its fields are read.
TEST(SoundDefinition, DefaultsOfAFreshDefinition) {
  const SSoundDefinition d;
  EXPECT_EQ(d.maxInstances, 1);
  EXPECT_EQ(d.volume, 1.0f);
  EXPECT_EQ(d.pitch, 1.0f);
  EXPECT_TRUE(d.autoStop);
  EXPECT_TRUE(d.finite);
  EXPECT_EQ(d.speakerLevels[0], 1.0f);
  EXPECT_EQ(d.speakerLevels[1], 1.0f);
  EXPECT_EQ(d.speakerLevels[2], 0.0f);
  EXPECT_EQ(d.maxDistance, 1000.0f);
}

// "Motor" with a capital would come first in plain byte order. It stands between "bird" and
// "splash" because the order find relies on ignores case.
TEST(SoundDefinition, FindIgnoresCaseAndTheGhostPrefix) {
  CSoundTestWorld world;
  CSoundBinaryTestWriter writer;
  writer.definitions = {makeTestDefinition("bird", {makeTestSound("b")}),
                        makeTestDefinition("Motor", {makeTestSound("m")}),
                        makeTestDefinition("splash", {makeTestSound("s")})};
  String error;
  ASSERT_TRUE(loadBank(world, writer, error));
  EXPECT_EQ(g_soundBank.find("splash"), 2);
  // The prefix is matched without regard to case as well, and so is the name left after it.
  EXPECT_EQ(g_soundBank.find("Ghost/Splash"), 2);
  EXPECT_EQ(g_soundBank.find("GHOST/motor"), 1);
  EXPECT_EQ(g_soundBank.find("BIRD"), 0);
  EXPECT_EQ(g_soundBank.find("fish"), -1);
  EXPECT_EQ(g_soundBank.find(""), -1);
  EXPECT_EQ(g_soundBank.find(nullptr), -1);
}

// Pins down what the binary search does when the order it needs is missing: no failure at load,
// only names that can't be reached.
TEST(SoundDefinition, AnUnsortedFileFindsSomeNamesAndNotOthers) {
  CSoundTestWorld world;
  CSoundBinaryTestWriter writer;
  writer.definitions = {makeTestDefinition("zebra", {makeTestSound("z")}),
                        makeTestDefinition("apple", {makeTestSound("a")}),
                        makeTestDefinition("mango", {makeTestSound("m")})};
  String error;
  ASSERT_TRUE(loadBank(world, writer, error));
  EXPECT_EQ(g_soundBank.find("apple"), 1);  // the middle is probed first
  // "mango" comes after "apple" at index 1, so the search moves right and meets it at 2.
  EXPECT_EQ(g_soundBank.find("mango"), 2);
  // "zebra" also comes after "apple" and then after "mango", so the search runs off the right end
  // although the name is at index 0.
  EXPECT_EQ(g_soundBank.find("zebra"), -1);
}

// Each case puts a faulty definition in front of a good one. Finding the good one afterwards shows
// that the reader took exactly the faulty one's bytes and stayed in step with the file.
TEST(SoundDefinition, ContentProblemsGoIntoTheErrorTextAndReadingGoesOn) {
  struct SCase {
    const char* what;
    STestSoundDefinition definition;
    const char* message;
  };
  STestSound empty;
  // One more than kMaxSoundsPerDefinition, the smallest count that is reported.
  std::vector<STestSound> eleven(11, makeTestSound("x"));
  const SCase cases[] = {
      {"no sounds", makeTestDefinition("quiet", {}), "'quiet' has no sounds"},
      {"eleven sounds", makeTestDefinition("busy", eleven), "'busy' can not have more than 10 sounds"},
      {"a sound without samples", makeTestDefinition("hollow", {empty}), "Sound has no samples"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CSoundTestWorld world;
    CSoundBinaryTestWriter writer;
    // The name sorts behind "quiet", "busy" and "hollow", so find can reach it at index 1 in every
    // case.
    writer.definitions = {c.definition, makeTestDefinition("zz_after", {makeTestSound("a")})};
    String error;
    EXPECT_TRUE(loadBank(world, writer, error));
    EXPECT_STREQ(error.c_str(), c.message);
    EXPECT_EQ(g_soundBank.count(), 2);
    EXPECT_EQ(g_soundBank.find("zz_after"), 1);
  }
}

// The limit applies to playing, not to storing: all eleven stay in the table, and code that walks
// the sounds to play must ask playableSoundCount.
TEST(SoundDefinition, ElevenSoundsKeepAllButTheEnginePlaysTen) {
  CSoundTestWorld world;
  CSoundBinaryTestWriter writer;
  writer.definitions = {makeTestDefinition("busy", std::vector<STestSound>(11, makeTestSound("x")))};
  String error;
  ASSERT_TRUE(loadBank(world, writer, error));
  EXPECT_EQ(g_soundBank.get(0).sounds.count(), 11);
  EXPECT_EQ(g_soundBank.get(0).playableSoundCount(), 10);
}

// A missing file is an ordinary false with a message, unlike a wrong version, which ends the
// program.
TEST(SoundDefinition, MissingBinaryIsReported) {
  CSoundTestWorld world;
  String error;
  EXPECT_FALSE(readSoundBinary("sound\\Nope.snb", error, nullptr));
  EXPECT_STREQ(error.c_str(), "Can't open sound binary file 'sound\\Nope.snb'");
}

TEST(SoundDefinitionDeathTest, WrongVersionIsFatal) {
  CSoundTestWorld world;
  CSoundBinaryTestWriter writer;
  writer.version = 7;
  world.writeBinary(writer, "Old");
  String error;
  // The call runs in a child process, so its exit does not end the test run; the text is matched
  // against what the child wrote to stderr.
  EXPECT_EXIT(readSoundBinary("sound\\Old.snb", error, nullptr), ::testing::ExitedWithCode(1),
              "Wrong sound binary version 7, should be 8");
}

TEST(SoundDefinitionDeathTest, DependencyListEndingEarlyIsFatal) {
  std::vector<uint8_t> bytes;
  appendTestInt32(bytes, 8);
  // These 16 bytes and the "a" are as long as an empty list, but no 0 byte follows the letter, so
  // the stream ends inside the name.
  for (int32_t i = 0; i < 16; ++i) bytes.push_back(1);
  bytes.push_back('a');
  CInStreamMemory stream;
  stream.open(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Steps over the version, where readSoundBinary stands when it skips the list.
  stream.seek(4, 0);
  EXPECT_EXIT(skipAssetDependencyList(&stream), ::testing::ExitedWithCode(1),
              "Corrupt skipping asset build dependency list");
}

TEST(SoundDefinition, DependencyListSizes) {
  // An empty list is 17 bytes before padding; one entry "a" adds 2 + 16.
  struct SCase {
    std::vector<std::string> names;
    // Position expected after the padding: 24 for the empty list and 40 for one entry, both
    // multiples of 4.
    int32_t end;
  };
  const SCase cases[] = {{{}, 4 + 17 + 3}, {{"a"}, 4 + 35 + 1}};
  for (const SCase& c : cases) {
    std::vector<uint8_t> bytes;
    appendTestInt32(bytes, 8);
    appendTestDependencyList(bytes, c.names);
    // Four different bytes, so a skip that ends even one byte off reads another number.
    appendTestInt32(bytes, 0x12345678);
    CInStreamMemory stream;
    stream.open(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.seek(4, 0);
    skipAssetDependencyList(&stream);
    EXPECT_EQ(stream.tell(), c.end);
    int32_t marker = 0;
    EXPECT_TRUE(readSoundInt32(&stream, marker));
    EXPECT_EQ(marker, 0x12345678);
  }
}

// The cut leaves the first definition whole and takes the end of the second. The count of 2 still
// passes its check, so the failure comes inside the second definition, which is removed while the
// first stays.
TEST(SoundDefinition, ATruncatedFileStopsTheReading) {
  CSoundTestWorld world;
  CSoundBinaryTestWriter writer;
  writer.definitions = {makeTestDefinition("a", {makeTestSound("x")}), makeTestDefinition("b", {makeTestSound("y")})};
  std::vector<uint8_t> bytes = writer.build();
  bytes.resize(bytes.size() - 10);
  writeTestFile(world.path() + "/sound/Cut.snb", bytes);
  invalidateDiskPathCache();
  g_soundBank.clear();
  String error;
  EXPECT_FALSE(readSoundBinary("sound\\Cut.snb", error, nullptr));
  EXPECT_EQ(g_soundBank.count(), 1);
}

// No bytes follow the count, so it is refused before setCount runs. The error text is not looked
// at, only that the table stays empty.
TEST(SoundDefinition, AHugeCountIsRefusedWithoutGrowingTheTable) {
  CSoundTestWorld world;
  std::vector<uint8_t> bytes;
  appendTestInt32(bytes, 8);
  appendTestDependencyList(bytes, {});
  appendTestInt32(bytes, 0x7FFFFFFF);
  writeTestFile(world.path() + "/sound/Huge.snb", bytes);
  invalidateDiskPathCache();
  g_soundBank.clear();
  String error;
  EXPECT_FALSE(readSoundBinary("sound\\Huge.snb", error, nullptr));
  EXPECT_EQ(g_soundBank.count(), 0);
}

TEST(SoundDefinition, SampleNamesTakeTheCurrentLanguage) {
  CSoundTestWorld world;
  CSoundBinaryTestWriter writer;
  writer.definitions = {makeTestDefinition("talk", {makeTestSound("EN_hello"), makeTestSound("engine")})};
  writer.definitions[0].sounds[0].samples.push_back({"splash", 0});
  // Must come before the load, because names are rewritten while they are read and not when they
  // are used.
  setLanguageByCode("fr");
  String error;
  const bool ok = loadBank(world, writer, error);
  // Set back before the ASSERT, which leaves the test on failure and would let French carry over
  // into the tests that follow.
  setLanguageByCode("en");
  ASSERT_TRUE(ok);
  const SSoundDefinition& d = g_soundBank.get(0);
  // The prefix matches in either case, and the new code is written in lower case.
  EXPECT_STREQ(d.sounds[0].samples[0].name.c_str(), "fr_hello");
  EXPECT_STREQ(d.sounds[0].samples[1].name.c_str(), "splash");
  // Only the first letters are compared, with no separator asked for, so "engine" counts as
  // beginning with "en".
  EXPECT_STREQ(d.sounds[1].samples[0].name.c_str(), "frgine");
}

// One error string serves all the calls, and each failure replaces the text before it. The
// definitions are listed in sorted order, since cache looks them up with find.
TEST(SoundDefinition, CacheLoadsSamplesAndRefusesMixedRates) {
  CSoundTestWorld world;
  CSoundBinaryTestWriter writer;
  writer.definitions = {makeTestDefinition("good", {makeTestSound("a"), makeTestSound("b")}),
                        makeTestDefinition("missing", {makeTestSound("nothing")}),
                        makeTestDefinition("mixed", {makeTestSound("a"), makeTestSound("fast")})};
  world.writeBinary(writer);
  world.writeSample("a.smp", makeTestPcmSample(100, 22050));
  world.writeSample("b.smp", makeTestPcmSample(200, 22050));
  world.writeSample("fast.smp", makeTestPcmSample(100, 44100));
  ASSERT_TRUE(world.startEngine());

  String error;
  EXPECT_EQ(g_soundBank.cache("good", error, nullptr), 0);
  // Looks at the second sound, to show that loading does not stop at the first.
  EXPECT_TRUE(g_soundBank.get(0).sounds[1].samples[0].sample.isValid());

  HSound mixed;
  // "a" at 22050 and "fast" at 44100 both load, so the refusal comes from comparing rates, and the
  // handle stays invalid.
  EXPECT_FALSE(mixed.cacheWithInfo("mixed", error, nullptr));
  EXPECT_STREQ(error.c_str(), "Could not load sound definition 'mixed', all samples must have the same bitrate");
  EXPECT_FALSE(mixed.isValid());

  EXPECT_EQ(g_soundBank.cache("missing", error, nullptr), -1);
  // The definition was found; this message comes from loading its sample.
  EXPECT_STREQ(error.c_str(), "Could not find file 'sound\\nothing.smp'");
  EXPECT_EQ(g_soundBank.cache("absent", error, nullptr), -1);
  EXPECT_STREQ(error.c_str(), "Could not find sound definition 'absent'");

  // At 65 characters the name is also too long, but the failed lookup writes last, so its message
  // is the one left.
  const std::string longName(65, 'n');
  EXPECT_EQ(g_soundBank.cache(longName.c_str(), error, nullptr), -1);
  EXPECT_STREQ(error.c_str(), ("Could not find sound definition '" + longName + "'").c_str());
}

// Success with a message in error: callers must judge by the returned index, not by whether the
// text is empty.
TEST(SoundDefinition, ALongNameIsReportedAndStillLookedUp) {
  CSoundTestWorld world;
  const std::string longName(65, 'n');
  CSoundBinaryTestWriter writer;
  writer.definitions = {makeTestDefinition(longName, {makeTestSound("a")})};
  world.writeBinary(writer);
  world.writeSample("a.smp", makeTestPcmSample(100));
  ASSERT_TRUE(world.startEngine());
  String error;
  EXPECT_EQ(g_soundBank.cache(longName.c_str(), error, nullptr), 0);
  EXPECT_STREQ(error.c_str(), ("Name '" + longName + "' exceeds the maximum of 64 characters").c_str());
}

// Both definitions are cached the same way and differ only in whether a handle is still alive when
// releaseUnused runs.
TEST(SoundDefinition, ReleaseUnusedDropsSamplesOfUnheldDefinitions) {
  CSoundTestWorld world;
  CSoundBinaryTestWriter writer;
  writer.definitions = {makeTestDefinition("held", {makeTestSound("a")}),
                        makeTestDefinition("loose", {makeTestSound("b")})};
  world.writeBinary(writer);
  world.writeSample("a.smp", makeTestPcmSample(100));
  world.writeSample("b.smp", makeTestPcmSample(100));
  ASSERT_TRUE(world.startEngine());
  HSound held;
  ASSERT_TRUE(held.cache("held"));
  {
    HSound loose;
    // The handle ends with this block, which takes the definition's reference count back to 0
    // before the release.
    ASSERT_TRUE(loose.cache("loose"));
  }
  g_soundBank.releaseUnused();
  EXPECT_TRUE(g_soundBank.get(0).sounds[0].samples[0].sample.isValid());
  EXPECT_FALSE(g_soundBank.get(1).sounds[0].samples[0].sample.isValid());
  // Only the samples go; the definition keeps its settings and its index, so it can be cached
  // again below.
  EXPECT_EQ(g_soundBank.get(1).maxInstances, 1);
  String error;
  EXPECT_EQ(g_soundBank.cache("loose", error, nullptr), 1);
  EXPECT_TRUE(g_soundBank.get(1).sounds[0].samples[0].sample.isValid());
}
