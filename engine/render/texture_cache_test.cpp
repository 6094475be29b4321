/*
 * Tests of the texture cache that run without a graphics device: slots and the high-water mark,
 * relinking by name, failed loads with and without the recovery hook, stage binding, and the
 * render lock. The TextureCacheTest fixture starts each test with an eight-slot table and no
 * device or recovery hooks, so texels stay in memory where a test can read them. Most textures
 * enter through setTextureFromMemory with a small zeroed image; the failure tests call
 * cacheTexture on a name that has no file. The binding test installs fake device hooks of its own,
 * and the last test uses the CMini3DTest fixture and a second thread.
 */
#include "render/texture_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "render/mini3d.h"
#include "render/mini3d_test_util.h"

namespace {

// The pixels come from calloc because STextureEntry::freeData gives them to std::free.
STextureEntry image32(int32_t width, int32_t height) {
  STextureEntry image = {};
  image.format = 3;
  image.width = width;
  image.height = height;
  image.pixels = static_cast<uint8_t *>(
      std::calloc(static_cast<size_t>(width * height), 4));
  return image;
}

STextureRef named(const char *name) {
  STextureRef ref = {};
  ref.setName(name);
  return ref;
}

// Reads the entry's memory copy, so it needs a texture cached without a device: upload() frees the
// pixels once a device has them. Rows are packed at four bytes a texel, so (4, 1) in a 64-wide
// texture is at byte 4 * (64 + 4) = 272.
uint32_t texelAt(const STextureEntry *entry, int32_t x, int32_t y) {
  uint32_t value = 0;
  std::memcpy(&value, entry->pixels + 4 * (y * entry->width + x), 4);
  return value;
}

class TextureCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Hooks are global and outlive a test, so they are cleared before the table is made.
    setTextureDeviceHooks(nullptr);
    setTextureRecoveryHook(nullptr);
    CMini3D::allocTextureCache(8);
  }
  void TearDown() override {
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
  }
};

} // namespace

TEST_F(TextureCacheTest, OneEntryPerNameAndStaleSlotsRelink) {
  STextureRef a = named("Rock.tga");
  STextureEntry image = image32(2, 2);
  CMini3D::setTextureFromMemory(&a, &image);
  EXPECT_EQ(a.slot, 1);
  STextureRef other = named("moss.tga");
  STextureEntry image2 = image32(2, 2);
  CMini3D::setTextureFromMemory(&other, &image2);
  EXPECT_EQ(other.slot, 2);

  // Names match without regard to case: the lookup gives slot 1 again and the mark stays at 3, so
  // no second entry was made.
  STextureRef b = named("ROCK.TGA");
  String error;
  CStrList warnings;
  EXPECT_TRUE(CMini3D::cacheTexture(&b, &error, &warnings));
  EXPECT_EQ(b.slot, 1);
  EXPECT_EQ(getTextureCacheMark(), 3);

  b.slot = 2; // stale: points at another texture
  EXPECT_EQ(CMini3D::findTextureEntry(&b), getTextureCacheEntry(1));
  EXPECT_EQ(b.slot, 1);
}

TEST_F(TextureCacheTest, HolesAreNeverReusedAndTheLastSlotLowersTheMark) {
  STextureRef refs[3] = {named("a.tga"), named("b.tga"), named("c.tga")};
  for (STextureRef &ref : refs) {
    STextureEntry image = image32(1, 1);
    CMini3D::setTextureFromMemory(&ref, &image);
  }
  EXPECT_EQ(getTextureCacheMark(), 4);
  // Slot 1 lies below other used slots, so freeing it leaves a hole and the mark stays at 4.
  // Freeing slot 3, the last one, lowers the mark to 3, and the next texture gets slot 3 rather
  // than the hole at 1.
  CMini3D::freeTexture(&refs[0]);
  EXPECT_EQ(refs[0].slot, -1);
  EXPECT_EQ(getTextureCacheMark(), 4);
  CMini3D::freeTexture(&refs[2]);
  EXPECT_EQ(getTextureCacheMark(), 3);
  STextureRef d = named("d.tga");
  STextureEntry image = image32(1, 1);
  CMini3D::setTextureFromMemory(&d, &image);
  EXPECT_EQ(d.slot, 3);
}

TEST_F(TextureCacheTest, MissingFileGivesTheCheckerboard) {
  setTextureRecoveryHook(makeMissingTexture);
  STextureRef ref = named("no_such_texture.tga");
  String error;
  CStrList warnings;
  EXPECT_TRUE(CMini3D::cacheTexture(&ref, &error, &warnings));
  // A successful recovery leaves the error empty; the load failure is reported as a warning
  // instead.
  EXPECT_STREQ(error.c_str(), "");
  ASSERT_EQ(warnings.getCount(), 1);
  EXPECT_STREQ(warnings.get(0), "'no_such_texture.tga': Error loading file");
  // The failed slot 1 stays a hole; the placeholder takes slot 2.
  EXPECT_EQ(ref.slot, 2);
  const STextureEntry *entry = getTextureCacheEntry(2);
  EXPECT_EQ(entry->width, 64);
  EXPECT_EQ(entry->format, 3);
  struct SCase {
    int32_t x, y;
    uint32_t colour;
  };
  // A square's colour follows from x / 4 + y / 4: even gives 0xFF00FF00, odd 0xFFFF00FF. (63, 60)
  // is 15 + 15 = 30, so it matches the origin.
  const SCase cases[] = {{0, 0, 0xFF00FF00u}, {3, 3, 0xFF00FF00u},
                         {4, 0, 0xFFFF00FFu}, {0, 4, 0xFFFF00FFu},
                         {4, 4, 0xFF00FF00u}, {63, 60, 0xFF00FF00u}};
  for (const SCase &c : cases)
    EXPECT_EQ(texelAt(entry, c.x, c.y), c.colour) << c.x << "," << c.y;
}

// Callers that keep no warning list (a set caching its fixed textures) get
// the placeholder, or the no-name answer, without a list to write to.
TEST_F(TextureCacheTest, RecoveryWithoutAWarningList) {
  setTextureRecoveryHook(makeMissingTexture);
  STextureRef ref = named("no_such_texture.tga");
  String error;
  EXPECT_TRUE(CMini3D::cacheTexture(&ref, &error, nullptr));
  EXPECT_STREQ(error.c_str(), "");
  EXPECT_EQ(ref.slot, 2);
  STextureRef empty = {};
  EXPECT_TRUE(CMini3D::cacheTexture(&empty, &error, nullptr));
  EXPECT_EQ(empty.slot, 0);
}

TEST_F(TextureCacheTest, FailuresWithoutRecovery) {
  STextureRef ref = named("no_such_texture.tga");
  String error;
  CStrList warnings;
  EXPECT_FALSE(CMini3D::cacheTexture(&ref, &error, &warnings));
  EXPECT_STREQ(error.c_str(), "'no_such_texture.tga': Error loading file");

  // A reference without a name counts as success even with no recovery hook; it only adds a
  // warning.
  STextureRef empty = {};
  EXPECT_TRUE(CMini3D::cacheTexture(&empty, &error, &warnings));
  EXPECT_STREQ(warnings.get(warnings.getCount() - 1),
               "Tried to use a texture with no name");
  EXPECT_EQ(getTextureTransparency(&empty), 0);

  STextureRef never = named("never.tga");
  EXPECT_DEATH(
      CMini3D::selectTexture(&never, 0),
      "Texture 'never.tga' was selected for rendering without being cached");
  EXPECT_DEATH(
      getTextureTransparency(&ref),
      "getTextureTransparency - Texture 'no_such_texture.tga' isn't cached");
  // 63 characters is the longest name that fits with its terminator, so 64 is the first length
  // refused.
  EXPECT_DEATH(named(std::string(64, 'n').c_str()),
               "Texture name 'n+' is too long");
}

// Slot 0 means "not linked" and is not handed out, so a table of 8 yields slots 1 to 7 and the
// eighth request is fatal.
TEST_F(TextureCacheTest, TableFullIsFatal) {
  for (int32_t i = 1; i < 8; ++i)
    EXPECT_EQ(CMini3D::allocTextureSlot(), i);
  EXPECT_DEATH(CMini3D::allocTextureSlot(),
               "Out of texture slots \\(max is 8\\)!");
}

namespace {
// Counts the calls that reach the device's select hook, as opposed to those the stage record
// answers.
int32_t g_binds = 0;
uint32_t fakeAlloc(const STextureEntry *, uint32_t) { return 7; }
int32_t fakeImage(uint32_t, const STextureEntry *) { return 1; }
int32_t fakeFree(uint32_t) { return 1; }
int32_t fakeSelect(uint32_t, int32_t) {
  ++g_binds;
  return 1;
}
} // namespace

TEST_F(TextureCacheTest, SelectingTwiceBindsOnceUntilTheRecordClears) {
  const STextureDeviceHooks hooks = {fakeAlloc, fakeImage, fakeFree,
                                     fakeSelect, nullptr};
  setTextureDeviceHooks(&hooks);
  STextureRef ref = named("white.tga");
  STextureEntry image = image32(1, 1);
  CMini3D::setTextureFromMemory(&ref, &image); // selects into stage 0
  // Caching has already bound the texture to stage 0, so the count restarts here to measure only
  // the selections below.
  g_binds = 0;
  EXPECT_EQ(CMini3D::selectTexture(&ref, 0), 1);
  EXPECT_EQ(g_binds, 0);
  EXPECT_EQ(CMini3D::selectTexture(&ref, 2), 1);
  EXPECT_EQ(CMini3D::selectTexture(&ref, 2), 1);
  EXPECT_EQ(g_binds, 1);
  // With the record empty the cache can't know what stage 2 holds, so the same selection has to
  // reach the device again.
  clearTextureStageRecord();
  CMini3D::selectTexture(&ref, 2);
  EXPECT_EQ(g_binds, 2);
  // The table is freed while the fake hooks are still installed, so handle 7 goes back through
  // fakeFree. A new table is then made for TearDown to free.
  CMini3D::freeTextureCache();
  setTextureDeviceHooks(nullptr);
  CMini3D::allocTextureCache(8);
}

// The loading-screen thread draws a whole frame inside the render lock while
// the main thread caches the next level's textures: the main thread takes a
// texture into the table only once the frame has let the lock go, so the
// frame sees the table's mark the same from its start to its end.
TEST_F(CMini3DTest, CachingATextureWaitsForTheFrameThatHoldsTheRenderLock) {
  // The table may already exist under this fixture, so the test makes and frees one only when the
  // size is 0.
  const bool ownCache = getTextureCacheSize() == 0;
  if (ownCache) CMini3D::allocTextureCache(8);
  setTextureDeviceHooks(nullptr);
  setTextureRecoveryHook(makeMissingTexture);
  CMini3D::enableRenderLock();
  std::atomic<bool> drawing{false};
  int32_t markAtStart = -1, markAtEnd = -1;
  std::thread frame([&] {
    CMini3D::lockRender();
    markAtStart = getTextureCacheMark();
    // Set only after the lock is held and the mark is read, so the main thread can't start caching
    // before the frame has begun.
    drawing = true;
    // Gives the main thread time to reach cacheTexture while the lock is held; without the wait
    // inside it, the mark would change before the second reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    markAtEnd = getTextureCacheMark();
    CMini3D::unlockRender();
  });
  while (!drawing) std::this_thread::yield();
  STextureRef ref = named("next_level_rock.tga");
  String error;
  CStrList warnings;
  EXPECT_TRUE(CMini3D::cacheTexture(&ref, &error, &warnings));
  // The join makes both marks safe to read here, as they are plain integers written by the other
  // thread.
  frame.join();
  EXPECT_EQ(markAtEnd, markAtStart);
  EXPECT_GT(getTextureCacheMark(), markAtStart);
  CMini3D::disableRenderLock();
  setTextureRecoveryHook(nullptr);
  if (ownCache) CMini3D::freeTextureCache();
}
