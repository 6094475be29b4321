/*
 * Drives the effects manager through its public functions and checks what comes back: handles,
 * error texts, counts and the state kept in instance records. A typical test writes a small effect
 * into the fixture's folder, caches it, starts instances and then moves time on by calling
 * processEffects itself, so nothing ages or is reclaimed between those calls. Where the public
 * functions do not show enough, a test reads or sets fields of the record that getInstance
 * returns. All tests share the one global manager, and exact handle values hold only because the
 * fixture resets the serial counter before each test.
 */
#include "effects/effects_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/math/angles.h"
#include "effects/effects_manager_test_support.h"
#include "effects/particle_system.h"
#include "script/script_vm.h"

namespace {

TEST_F(EffectsManagerTest, HandlesCarrySlotAndSerialAndSerialsSkipZero) {
  writeEffectFile("a.pyx", emptyEffect());
  ASSERT_TRUE(cache("a.pyx"));
  // The fixture leaves the counter at 65535, so the first serial wraps to 1, and slot 0 is free
  // because the pool is empty.
  const HEffectInstance first = Pyrolume::startEffect("a.pyx", 0);
  EXPECT_EQ(first, 1u);  // slot 0, serial 1
  const HEffectInstance second = Pyrolume::startEffect("a.pyx", 0);
  EXPECT_EQ(second, (1u << 16) | 2u);
  ASSERT_TRUE(Pyrolume::killEffect(first));
  // Jumps close to the wrap instead of starting thousands of instances: 65534 + 1 gives serial
  // 65535, and the start after that must give 1, not 0.
  g_pyrolumeManager->setSerialCounter(65534);
  const HEffectInstance last = Pyrolume::startEffect("A.PYX", 0);  // names match without case
  EXPECT_EQ(last & 0xFFFFu, 65535u);
  EXPECT_EQ(last >> 16, 0u);  // the freed slot 0 is reused
  const HEffectInstance wrapped = Pyrolume::startEffect("a.pyx", 0);
  EXPECT_EQ(wrapped & 0xFFFFu, 1u);
  // Slot 0 was taken again by the previous start and slot 1 is still in use, so the handle is
  // 0x00020001.
  EXPECT_EQ(wrapped >> 16, 2u);
  // Bit 31 is ignored; slots past 255 and serial 0 are never valid.
  EXPECT_TRUE(Pyrolume::isEffectActive(wrapped | 0x80000000u));
  // Same slot with serial 0, that is 0x00020000; the slot is occupied, so only the serial can make
  // this fail.
  EXPECT_FALSE(Pyrolume::isEffectActive(wrapped & 0xFFFF0000u));
  EXPECT_FALSE(Pyrolume::isEffectActive((256u << 16) | 1u));
  EXPECT_FALSE(Pyrolume::isEffectActive(0));
}

TEST_F(EffectsManagerTest, KilledHandleIsStaleEverywhere) {
  // Duration 0 lets the next check tell a valid handle's 0.0 from the -1.0 that a stale one
  // returns.
  const HEffectInstance h = cacheAndStart("a.pyx", particleEffect(0.0f));
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Pyrolume::getEffectDuration(h), 0.0f);
  ASSERT_TRUE(Pyrolume::killEffect(h));
  const CVector p(1, 2, 3);
  const CEulerAngles a(0, 0, 0);
  CMatrix m;
  m.identity();
  EXPECT_FALSE(Pyrolume::killEffect(h));
  EXPECT_FALSE(Pyrolume::killEffectInstance(h));
  EXPECT_FALSE(Pyrolume::stopEffect(h));
  EXPECT_FALSE(Pyrolume::isEffectActive(h));
  EXPECT_FALSE(Pyrolume::setEffectPosition(h, &p));
  EXPECT_FALSE(Pyrolume::setEffectOrientation(h, &a));
  EXPECT_FALSE(Pyrolume::setEffectOrientationMatrix(h, &m));
  EXPECT_FALSE(Pyrolume::setEffectPositionAngles(h, &p, &a));
  EXPECT_FALSE(Pyrolume::setEffectDuration(h, 2.0f));
  EXPECT_EQ(Pyrolume::getEffectDuration(h), -1.0f);
  EXPECT_FALSE(Pyrolume::attachEffectToTransform(h, &p, &m));
  // The null model does not matter here: the stale handle alone has to make the call return false.
  EXPECT_FALSE(Pyrolume::attachEffectToBone(h, nullptr, &p, &m, 0));
  EXPECT_FALSE(Pyrolume::attachEffectToBoneByName(h, nullptr, &p, &m, "tag"));
  EXPECT_FALSE(Pyrolume::detachEffect(h));
  EXPECT_EQ(g_pyrolumeManager->getInstance(h), nullptr);
  EXPECT_EQ(Pyrolume::getRunningCount(), 0);
}

TEST_F(EffectsManagerTest, CachingOutcomes) {
  writeEffectFile("good.pyx", emptyEffect());
  // The text stays well formed apart from its version, so the load gets as far as the version
  // check and reports that value.
  writeFile("bad.pyx", replaceValue(effectText(emptyEffect()), "version", "40"));
  struct Case {
    const char* name;
    bool ok;
    const char* error;
    const char* listed;
  };
  // Empty and null names count as success with nothing to load. The old format also succeeds but
  // leaves a line in the list, so a caller that looks only at the result would miss it. Real
  // failures return false and fill the error string instead.
  const Case cases[] = {
      {"", true, "", nullptr},
      {nullptr, true, "", nullptr},
      {"good.pyx", true, "", nullptr},
      {"old.EPH", true, "", "Ephemera no longer supported.  Please replace 'old.EPH' with a Pyrolume effect."},
      {"missing.pyx", false, "Can't open 'missing.pyx'", nullptr},
      {"bad.pyx", false, "Effect 'bad.pyx': Invalid version 40.  Current version is 32.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(cache(c.name), c.ok);
    EXPECT_STREQ(m_error.c_str(), c.error);
    if (c.listed != nullptr) {
      ASSERT_EQ(m_errors.getCount(), 1);
      EXPECT_STREQ(m_errors.get(0), c.listed);
    } else {
      EXPECT_EQ(m_errors.getCount(), 0);
    }
  }
  // Of the six names only good.pyx took an entry; the successes without a load and the two
  // failures left none behind.
  EXPECT_EQ(Pyrolume::getCachedEffectCount(), 1);
  // A cached name is not read again: the file may be gone.
  removeFile("good.pyx");
  // The different case must find the existing entry, since a second load would now fail on the
  // removed file.
  EXPECT_TRUE(cache("GOOD.pyx"));
  EXPECT_EQ(Pyrolume::getCachedEffectCount(), 1);
}

TEST_F(EffectsManagerTest, The257thNameIsRefused) {
  const std::string text = effectText(emptyEffect());
  // All 257 files exist, so the refusal of e256.pyx can come only from the limit and not from a
  // file that will not open.
  for (int32_t i = 0; i < 257; ++i) writeFile("e" + std::to_string(i) + ".pyx", text);
  for (int32_t i = 0; i < 256; ++i) ASSERT_TRUE(cache(("e" + std::to_string(i) + ".pyx").c_str())) << i;
  EXPECT_FALSE(cache("e256.pyx"));
  EXPECT_STREQ(m_error.c_str(), "Too many effects already cached (256)");
  // Succeeds although the cache is full, which requires the lookup of known names to come before
  // the limit check.
  EXPECT_TRUE(cache("e17.pyx"));  // known names still succeed
  EXPECT_EQ(Pyrolume::getCachedEffectCount(), 256);
}

TEST_F(EffectsManagerTest, FullPoolRefusesStartsUntilOneIsFreed) {
  writeEffectFile("a.pyx", emptyEffect());
  ASSERT_TRUE(cache("a.pyx"));
  std::vector<HEffectInstance> handles;
  for (int32_t i = 0; i < kMaxEffectInstances; ++i) handles.push_back(Pyrolume::startEffect("a.pyx", 0));
  // Checked after the loop, so the pool is already full when the first handle is looked at; a 0
  // here would mean that a start was refused too early.
  for (HEffectInstance h : handles) ASSERT_NE(h, 0u);
  EXPECT_EQ(Pyrolume::startEffect("a.pyx", 0), 0u);
  EXPECT_EQ(Pyrolume::startEffect("unknown.pyx", 0), 0u);
  // Uses a slot in the middle, so the freed place is neither the first nor the last of the pool.
  ASSERT_TRUE(Pyrolume::stopEffect(handles[100]));
  EXPECT_EQ(Pyrolume::startEffect("a.pyx", 0), 0u);  // stopped but not yet reclaimed
  Pyrolume::processEffects(1.0f / 30.0f, 0);
  // The effect has no particles to wait for, so one pass is enough to reclaim the stopped
  // instance: 256 - 1 = 255 in use.
  EXPECT_EQ(Pyrolume::getRunningCount(), kMaxEffectInstances - 1);
  EXPECT_NE(Pyrolume::startEffect("a.pyx", 0), 0u);
}

TEST_F(EffectsManagerTest, InstancesEndingInAFrameAreFreedInThatPass) {
  const HEffectInstance timed = cacheAndStart("timed.pyx", particleEffect(0.1f));
  // Same effect in another group, to show that passes over group 0 do not age it.
  const HEffectInstance other = Pyrolume::startEffect("timed.pyx", 7);
  ASSERT_NE(timed, 0u);
  ASSERT_NE(other, 0u);
  EXPECT_EQ(Pyrolume::getEffectDuration(timed), 0.1f);
  // Age reaches the duration in frame 4 (released); particles die at age 1.
  int32_t frames = 0;
  // The limit of 200 frames makes an instance that never ends fail the checks below instead of
  // hanging the test.
  while (Pyrolume::isEffectActive(timed) && frames < 200) {
    Pyrolume::processEffects(1.0f / 30.0f, 0);
    ++frames;
    if (Pyrolume::isEffectActive(timed)) {
      EXPECT_NE(g_pyrolumeManager->getInstance(timed), nullptr);
    }
  }
  // One second is 30 frames, and particles keep being emitted until the release around frame 4, so
  // the last one dies near frame 34. The bounds leave room for rounding in the summed frame times.
  EXPECT_GT(frames, 30);
  EXPECT_LT(frames, 40);
  // No further pass has run since the instance stopped being active, so the record must have been
  // freed by the very pass that ended it.
  EXPECT_EQ(g_pyrolumeManager->getInstance(timed), nullptr);
  // Group 7 was never processed.
  CEffectInstance* record = g_pyrolumeManager->getInstance(other);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->age, 0.0f);
  EXPECT_EQ(Pyrolume::getRunningCount(), 1);
}

TEST_F(EffectsManagerTest, PlacementWakesAHibernatingInstanceOthersDoNot) {
  const HEffectInstance h = cacheAndStart("a.pyx", emptyEffect());
  ASSERT_NE(h, 0u);
  const CVector p(1, 2, 3);
  const CEulerAngles a(0.1f, 0.2f, 0.3f);
  CMatrix m;
  m.identity();
  // The lambdas capture nothing, so they convert to plain function pointers; the common signature
  // lets one loop pass all the arguments while each operation uses only those it needs.
  struct Case {
    const char* name;
    bool (*operation)(HEffectInstance, const CVector*, const CEulerAngles*, const CMatrix*);
    bool wakes;
  };
  const Case cases[] = {
      {"position", [](HEffectInstance x, const CVector* v, const CEulerAngles*, const CMatrix*) {
         return Pyrolume::setEffectPosition(x, v);
       }, true},
      {"orientation", [](HEffectInstance x, const CVector*, const CEulerAngles* e, const CMatrix*) {
         return Pyrolume::setEffectOrientation(x, e);
       }, true},
      {"matrix", [](HEffectInstance x, const CVector*, const CEulerAngles*, const CMatrix* r) {
         return Pyrolume::setEffectOrientationMatrix(x, r);
       }, true},
      {"position and angles", [](HEffectInstance x, const CVector* v, const CEulerAngles* e, const CMatrix*) {
         return Pyrolume::setEffectPositionAngles(x, v, e);
       }, true},
      {"transform", [](HEffectInstance x, const CVector* v, const CEulerAngles*, const CMatrix* r) {
         return Pyrolume::attachEffectToTransform(x, v, r);
       }, true},
      {"bone", [](HEffectInstance x, const CVector* v, const CEulerAngles*, const CMatrix* r) {
         return Pyrolume::attachEffectToBone(x, nullptr, v, r, 2);
       }, true},
      {"tag", [](HEffectInstance x, const CVector* v, const CEulerAngles*, const CMatrix* r) {
         return Pyrolume::attachEffectToBoneByName(x, nullptr, v, r, "hand");
       }, true},
      {"detach", [](HEffectInstance x, const CVector*, const CEulerAngles*, const CMatrix*) {
         return Pyrolume::detachEffect(x);
       }, false},
      {"duration", [](HEffectInstance x, const CVector*, const CEulerAngles*, const CMatrix*) {
         return Pyrolume::setEffectDuration(x, 0.0f);
       }, false},
      {"stop", [](HEffectInstance x, const CVector*, const CEulerAngles*, const CMatrix*) {
         return Pyrolume::stopEffect(x);
       }, false},
  };
  CEffectInstance* record = g_pyrolumeManager->getInstance(h);
  ASSERT_NE(record, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written straight into the record so that each case starts from the same state, whatever the
    // previous operation left behind.
    record->state = eEffectState_Hibernating;
    EXPECT_TRUE(c.operation(h, &p, &a, &m));
    if (c.wakes) {
      EXPECT_EQ(record->state, eEffectState_Active);
    } else {
      // Only asks for "not Active" because the operations differ: stopping may move the instance
      // on to another state, while the others may leave it hibernating.
      EXPECT_NE(record->state, eEffectState_Active);
    }
  }
  // The placement values themselves.
  ASSERT_TRUE(Pyrolume::setEffectPositionAngles(h, &p, &a));
  CMatrix expected;
  expected.setEulerAngles(a);
  EXPECT_EQ(record->position, p);
  // Compares bytes, with no tolerance, so the manager has to build its matrix by the same
  // calculation as setEulerAngles.
  EXPECT_EQ(std::memcmp(&record->orientation, &expected, sizeof(CMatrix)), 0);
}

TEST_F(EffectsManagerTest, AttachmentRecordsAndLongTagsAreRefused) {
  const HEffectInstance h = cacheAndStart("a.pyx", emptyEffect());
  CEffectInstance* record = g_pyrolumeManager->getInstance(h);
  ASSERT_NE(record, nullptr);
  const CVector owner(4, 5, 6);
  CMatrix m;
  m.identity();
  // The 23 letters and the terminator take exactly 24 bytes, the longest tag that is accepted. A
  // null model is accepted as well.
  ASSERT_TRUE(Pyrolume::attachEffectToBoneByName(h, nullptr, &owner, &m, "abcdefghijklmnopqrstuvw"));  // 23
  EXPECT_EQ(record->attachMode, static_cast<uint32_t>(eEffectAttach_Bone));
  // With only a tag given, the bone number reads -1; the attachment by number below sets it to 5.
  EXPECT_EQ(record->attachBone, -1);
  EXPECT_STREQ(record->attachTag, "abcdefghijklmnopqrstuvw");
  // The record keeps the caller's pointers, not copies, so the owner's position and matrix must
  // outlive the attachment.
  EXPECT_EQ(record->attachSecond, &owner);
  EXPECT_EQ(record->attachOwnerMatrix, &m);
  // 24 characters cannot be held with the terminator: refused, unchanged.
  EXPECT_FALSE(Pyrolume::attachEffectToBoneByName(h, nullptr, &owner, &m, "abcdefghijklmnopqrstuvwx"));
  EXPECT_STREQ(record->attachTag, "abcdefghijklmnopqrstuvw");
  // Replaces the attachment by tag directly; no detach is needed in between.
  ASSERT_TRUE(Pyrolume::attachEffectToBone(h, nullptr, &owner, &m, 5));
  EXPECT_EQ(record->attachBone, 5);
  ASSERT_TRUE(Pyrolume::detachEffect(h));
  EXPECT_EQ(record->attachMode, static_cast<uint32_t>(eEffectAttach_None));
  // The owner stands at (4, 5, 6), but no pass ran while attached, and detaching does not copy the
  // owner's position either.
  EXPECT_EQ(record->position, CVector(0, 0, 0));  // placement stays
}

TEST_F(EffectsManagerTest, UncacheAllReleasesRunningInstancesFirst) {
  const HEffectInstance h = cacheAndStart("a.pyx", particleEffect(0.0f));
  ASSERT_NE(h, 0u);
  // One frame lets the emitter spawn, so the instance has particle data to give up when its effect
  // is deleted.
  Pyrolume::processEffects(1.0f / 30.0f, 0);
  Pyrolume::uncacheAllEffects();
  EXPECT_FALSE(Pyrolume::isEffectActive(h));
  EXPECT_EQ(Pyrolume::getRunningCount(), 0);
  EXPECT_EQ(Pyrolume::getCachedEffectCount(), 0);
  // The file is still on disk, so the 0 shows that a start does not load an effect by itself.
  EXPECT_EQ(Pyrolume::startEffect("a.pyx", 0), 0u);
}

TEST_F(EffectsManagerTest, KillAllReleasesEveryInstanceKeepsTheCache) {
  const HEffectInstance h = cacheAndStart("a.pyx", particleEffect(0.0f));
  // A second group, because the kill must reach instances outside group 0 too.
  Pyrolume::startEffect("a.pyx", 3);
  Pyrolume::killAllEffects();
  EXPECT_FALSE(Pyrolume::isEffectActive(h));
  EXPECT_EQ(Pyrolume::getRunningCount(), 0);
  EXPECT_NE(Pyrolume::startEffect("a.pyx", 0), 0u);
}

TEST_F(EffectsManagerTest, RunningInstancesAreCountedByEffectMostFirst) {
  writeEffectFile("a.pyx", emptyEffect());
  writeEffectFile("b.pyx", emptyEffect());
  writeEffectFile("c.pyx", emptyEffect());
  writeEffectFile("idle.pyx", emptyEffect());
  for (const char* name : {"a.pyx", "b.pyx", "c.pyx", "idle.pyx"}) ASSERT_TRUE(cache(name));
  // a: 2 (one hibernating); b: 3 (one released, one in another group); c: 2.
  const HEffectInstance a0 = Pyrolume::startEffect("a.pyx", 0);
  Pyrolume::startEffect("a.pyx", 0);
  const HEffectInstance b0 = Pyrolume::startEffect("b.pyx", 0);
  Pyrolume::startEffect("b.pyx", 5);
  Pyrolume::startEffect("b.pyx", 0);
  Pyrolume::startEffect("c.pyx", 0);
  Pyrolume::startEffect("c.pyx", 0);
  const HEffectInstance killed = Pyrolume::startEffect("idle.pyx", 0);
  // Leaves idle.pyx cached with no instance in use, the case that must not appear in the result.
  ASSERT_TRUE(Pyrolume::killEffect(killed));
  // Set by hand, since no pass runs in this test. That also keeps the stopped b.pyx instance in
  // its slot, where it counts both as running and as released.
  g_pyrolumeManager->getInstance(a0)->state = eEffectState_Hibernating;
  ASSERT_TRUE(Pyrolume::stopEffect(b0));

  struct Row {
    const char* name;
    int32_t running;
    int32_t released;
    int32_t hibernating;
  };
  // Equal counts keep the order of caching; an effect with none is left out.
  const Row expected[] = {{"b.pyx", 3, 1, 0}, {"a.pyx", 2, 0, 1}, {"c.pyx", 2, 0, 0}};
  Pyrolume::SRunningEffectCount counts[8];
  ASSERT_EQ(Pyrolume::countRunningByEffect(counts, 8), 3);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(counts[i].name, expected[i].name);
    EXPECT_EQ(counts[i].effect, Pyrolume::findEffect(expected[i].name));
    EXPECT_EQ(counts[i].running, expected[i].running);
    EXPECT_EQ(counts[i].released, expected[i].released);
    EXPECT_EQ(counts[i].hibernating, expected[i].hibernating);
  }
  // Room for two: the two most running.
  Pyrolume::SRunningEffectCount two[2];
  ASSERT_EQ(Pyrolume::countRunningByEffect(two, 2), 2);
  EXPECT_STREQ(two[0].name, "b.pyx");
  // a.pyx and c.pyx tie at 2, so the cut to two entries must keep the one cached first.
  EXPECT_STREQ(two[1].name, "a.pyx");
  EXPECT_EQ(Pyrolume::countRunningByEffect(two, 0), 0);
}

TEST_F(EffectsManagerTest, PackageEffectIsKnownButNotCachedUntilAsked) {
  const std::string text = effectText(emptyEffect());
  // The stream reads from the string's own bytes, so the string has to stay alive and unchanged
  // while the effect loads.
  CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
  Pyrolume::loadPackageEffect(0, "pkg.pyx", &stream);
  ASSERT_NE(Pyrolume::findEffect("pkg.pyx"), nullptr);
  EXPECT_FALSE(Pyrolume::findEffect("pkg.pyx")->isCached());
  // A damaged entry is dropped silently.
  const std::string bad = replaceValue(text, "version", "2");
  CInStreamMemory badStream(bad.data(), static_cast<int32_t>(bad.size()));
  Pyrolume::loadPackageEffect(0, "broken.pyx", &badStream);
  EXPECT_EQ(Pyrolume::findEffect("broken.pyx"), nullptr);
  // The statement runs in a child process, so the fatal exit leaves this process and its manager
  // intact for the checks that follow. The pattern is a regular expression, hence the escaped full
  // stop.
  EXPECT_DEATH(Pyrolume::startEffect("pkg.pyx", 0), "PYROLUME: Trying to start effect pkg.pyx but it hasn't been cached\\.");
  ASSERT_TRUE(cache("pkg.pyx"));  // no file needed: it is in the cache
  EXPECT_NE(Pyrolume::startEffect("pkg.pyx", 0), 0u);
}

TEST_F(EffectsManagerTest, MemoryReportLines) {
  writeEffectFile("a.pyx", emptyEffect());
  writeEffectFile("b.pyx", particleEffect(0.0f));
  ASSERT_TRUE(cache("a.pyx"));
  ASSERT_TRUE(cache("b.pyx"));
  // Sizes come from the effects themselves, so the test fixes the layout and the sum but not the
  // number of bytes. For example, 1536 bytes would print as 1.50K, padded to eight characters
  // before the K.
  const double a = Pyrolume::findEffect("a.pyx")->getMemorySize() / 1024.0;
  const double b = Pyrolume::findEffect("b.pyx")->getMemorySize() / 1024.0;
  char expected[1024];
  std::snprintf(expected, sizeof expected,
                "-- Pyrolume ---------------------------------------\n"
                "%-40s  %10s\n%-40s  %8.2fK\n%-40s  %8.2fK\n--------------\n%-40s  %8.2fKB\n",
                "Name", "Bytes", "a.pyx", a, "b.pyx", b, "Total for 2 Pyrolume (.PYX) particle effects", a + b);
  COutStreamMemory verbose;
  Pyrolume::printMemoryReport(&verbose, true);
  EXPECT_EQ(textOf(verbose), expected);
  // Without the verbose flag only the total line remains, with no heading, rulers or lines for
  // single effects.
  COutStreamMemory brief;
  Pyrolume::printMemoryReport(&brief, false);
  char line[256];
  std::snprintf(line, sizeof line, "%-40s  %8.2fKB\n", "Total for 2 Pyrolume (.PYX) particle effects", a + b);
  EXPECT_EQ(textOf(brief), line);
}

TEST_F(EffectsManagerTest, ScriptStartOfAnUnknownEffectIsANativeError) {
  String text;
  // Discards an error that earlier code may have left pending, which could otherwise be mistaken
  // for the one expected here.
  MirtoVirtualMachine::takeNativeError(text);
  const HEffectInstance h = Pyrolume::startEffectByName("nothing.pyx", CVector(1, 2, 3), CEulerAngles(0, 0, 0));
  EXPECT_EQ(h, 0u);
  // Reading the code leaves the error pending; the take on the next line returns the same -10
  // along with the text.
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), -10);
  EXPECT_EQ(MirtoVirtualMachine::takeNativeError(text), -10);
  EXPECT_STREQ(text.c_str(), "Cannot find effect 'nothing.pyx', did you cache it?");
  const HEffectInstance placed = cacheAndStart("a.pyx", emptyEffect());
  // The helper is used only to get the effect cached, so its instance is killed before the start
  // by name is tried.
  Pyrolume::killEffect(placed);
  const HEffectInstance started = Pyrolume::startEffectByName("a.pyx", CVector(1, 2, 3), CEulerAngles(0, 0, 0));
  ASSERT_NE(started, 0u);
  EXPECT_EQ(g_pyrolumeManager->getInstance(started)->position, CVector(1, 2, 3));
  // Zero shows both that the take above cleared the error and that a successful start raises none.
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), 0);
}

}  // namespace
