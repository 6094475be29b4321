/*
 * Builds texture files in memory and checks what the texture reader makes of them: the texels
 * kept, the headers refused, the levels dropped, the device calls made and the names reserved.
 * CTextureWriter produces the bytes, loadBytes runs loadOptimized over them, and the tests compare
 * the resulting entry with the patterns that went in. The detail option, device hooks, reserved
 * counts and registered handles are process-wide, so the fixture puts them back around each test.
 * Successfully loaded entries own heap blocks and are released by the test itself.
 */
#include "render/texture_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "render/texture_format.h"
#include "render_fixtures/texture_writer.h"

using render_fixtures::CTextureWriter;
using render_fixtures::STextureHeader;

namespace {

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15. Because 7 is odd, the sequence
// repeats only after 256 bytes. Adjacent blocks get different seeds so that texels taken from the
// wrong level or plane fail the comparison.
std::vector<uint8_t> pattern(size_t count, uint8_t seed) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i)
    out[i] = static_cast<uint8_t>(seed + i * 7);
  return out;
}

// Joins blocks in file order: palette, first plane, second plane, or the top level before the one
// below it.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto &part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The entry holds raw pointers and copying it does not duplicate the blocks, so a loaded result
// must be released once, through one copy only.
struct SLoaded {
  bool ok;
  STextureEntry entry;
};

// The stream lives only for the duration of this call, so what the tests inspect afterwards is the
// entry's own memory. The default name is not a reserved one, since loadOptimized treats a
// reserved name as fatal.
SLoaded loadBytes(const std::vector<uint8_t> &file,
                  const char *name = "fixture.tga") {
  CInStreamMemory stream(file.data(), static_cast<int32_t>(file.size()));
  SLoaded out{};
  out.entry.clear();
  out.ok = out.entry.loadOptimized(name, &stream);
  return out;
}

std::vector<uint8_t> bytesAt(const uint8_t *data, size_t count) {
  return std::vector<uint8_t>(data, data + count);
}

// Full detail and no device are the starting state: no level is dropped and the memory copy stays
// available for comparison. A test that needs anything else sets it in its body and relies on
// TearDown to undo it.
class TextureEntryTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_textureDetail = 1;
    setTextureDeviceHooks(nullptr);
  }
  void TearDown() override {
    g_textureDetail = 1;
    setTextureDeviceHooks(nullptr);
    setReservedTextureCounts(0, 0);
    unregisterDirectTextureHandles();
  }
};

} // namespace

TEST(TextureFormat, NamesKindsAndSizes) {
  EXPECT_STREQ(getTextureFormatName(1), "paletted (24)");
  EXPECT_STREQ(getTextureFormatName(43), "Win32 DXT1");
  EXPECT_STREQ(getTextureFormatName(54), "XBOX2 cube map DXT1");
  // These are the six empty slots of the name table, then the first code past its end and a
  // negative one.
  for (int32_t code : {0, 16, 36, 41, 45, 46, 55, -3}) {
    EXPECT_STREQ(getTextureFormatName(code), "(unknown format)") << code;
  }
  for (int32_t code : {21, 24, 25, 27, 38, 53, 54})
    EXPECT_EQ(getTextureKind(code), 2) << code;
  for (int32_t code : {1, 3, 20, 23, 43, 50})
    EXPECT_EQ(getTextureKind(code), 0) << code;

  struct SCase {
    int32_t format, width, height, lastMip;
    int64_t bytes;
  };
  // Worked by hand: texel sums 4096+1024+256+64+16+4+1 = 5461 for a full
  // 64 x 64 chain; cube formats six faces; palettes 1024 (64 for format 35).
  const SCase cases[] = {
      {3, 64, 64, 6, 5461 * 4},   {1, 256, 256, 0, 65536 + 1024},
      {2, 16, 16, 0, 512 + 1024}, {24, 32, 32, 0, 4096 * 6},
      {43, 8, 8, 1, 40},          {23, 8, 8, 0, 64},
      {35, 4, 4, 0, 8 + 64},      {47, 4096, 4096, 0, 33554432},
      {20, 64, 64, 0, 0},
  };
  // Format 43 works out as 64 + 16 texels at 4 bits, which is 40 bytes. Format 20 has no size of
  // its own and must give 0.
  for (const SCase &c : cases) {
    EXPECT_EQ(computeTextureSize(c.format, c.width, c.height, c.lastMip),
              c.bytes)
        << c.format;
  }
}

// With no device installed, every case ends with its texels still in memory. The plane sizes
// follow from the level chain: a paletted 4 x 4 texture with lastMip 2 has 16 + 4 + 1 index bytes,
// and an 8 x 4 DXT3 texture with one level below has two blocks of 16 bytes and then one.
TEST_F(TextureEntryTest, LoadsEveryFormatIntoMemory) {
  struct SCase {
    int32_t format, width, height, lastMip;
    std::vector<uint8_t> palette; // as in the file
    std::vector<uint8_t> plane;   // pixels expected
    std::vector<uint8_t> plane2;  // second plane expected
  };
  const std::vector<uint8_t> rgb = pattern(768, 1);
  const std::vector<uint8_t> alpha = pattern(256, 99);
  const SCase cases[] = {
      {3, 4, 2, 1, {}, pattern(32 + 8, 3), {}},
      {24, 2, 2, 1, {}, pattern((16 + 4) * 6, 4), {}},
      {53, 2, 2, 0, {}, pattern(16 * 6, 5), {}},
      {47, 4, 4, 2, {}, pattern((16 + 4 + 1) * 2, 6), {}},
      // DXT1 4 x 4 with two levels below it: three blocks of 8 bytes.
      {43, 4, 4, 2, {}, pattern(24, 7), {}},
      {23, 8, 4, 1, {}, pattern(32 + 16, 8), {}},
      {50, 4, 8, 0, {}, pattern(32, 9), {}},
      {1, 4, 4, 2, rgb, pattern(16 + 4 + 1, 10), {}},
      {8, 2, 2, 1, concat({rgb, alpha}), pattern(5, 11), {}},
      {2, 4, 2, 1, rgb, pattern(8 + 2, 12), pattern(8 + 2, 13)},
  };
  for (const SCase &c : cases) {
    CTextureWriter w;
    // The values 77 and 88 land in header5 and header6, which the reader keeps as they are.
    w.file({c.format, c.width, c.height, 1, c.lastMip, 77, 88},
           concat({c.palette, c.plane, c.plane2}));
    SLoaded loaded = loadBytes(w.bytes);
    ASSERT_TRUE(loaded.ok) << c.format;
    const STextureEntry &e = loaded.entry;
    EXPECT_EQ(e.format, c.format);
    EXPECT_EQ(e.width, c.width);
    EXPECT_EQ(e.height, c.height);
    EXPECT_EQ(e.transparency, 1);
    EXPECT_EQ(e.lastMip, c.lastMip);
    EXPECT_EQ(e.header5, 77);
    EXPECT_EQ(e.header6, 88);
    EXPECT_STREQ(e.name, "fixture.tga");
    EXPECT_EQ(bytesAt(e.pixels, c.plane.size()), c.plane) << c.format;
    if (!c.plane2.empty()) {
      EXPECT_EQ(bytesAt(e.plane2, c.plane2.size()), c.plane2);
    }
    if (!c.palette.empty()) {
      EXPECT_EQ(bytesAt(e.palette, 768), rgb);
      // Only format 8 carries its 256 alpha bytes in the file; for formats 1 and 2 the reader
      // fills that part of the palette with 255.
      const std::vector<uint8_t> expectedAlpha =
          c.format == 8 ? alpha : std::vector<uint8_t>(256, 255);
      EXPECT_EQ(bytesAt(e.palette + 768, 256), expectedAlpha) << c.format;
    }
    loaded.entry.release();
  }
}

// The texels start at a different offset for each list, so a reader that assumed a fixed offset
// would pass only the empty case.
TEST_F(TextureEntryTest, SkipsAnyDependencyList) {
  const std::vector<uint8_t> texels = pattern(16, 40);
  for (const std::vector<std::string> &names :
       {std::vector<std::string>{},
        {"a"},
        {"art\\rock.tga", "art\\moss_long_name.tga"}}) {
    CTextureWriter w;
    w.file({3, 2, 2, 0, 0}, texels, names);
    SLoaded loaded = loadBytes(w.bytes);
    ASSERT_TRUE(loaded.ok) << names.size();
    EXPECT_EQ(bytesAt(loaded.entry.pixels, 16), texels);
    loaded.entry.release();
  }
  // Twenty bytes of empty list after the 4-byte version put the header at offset 24, the
  // kHeaderOffset the asynchronous reader depends on.
  CTextureWriter empty;
  empty.dependencyList({});
  EXPECT_EQ(empty.bytes.size(), 20u);
}

TEST_F(TextureEntryTest, RefusesBrokenFiles) {
  struct SCase {
    const char *what;
    STextureHeader header;
    size_t texelBytes;
    uint32_t version;
  };
  // Where possible, a case has only one defect. The 4 x 4 texture needs 64 bytes and gets 63;
  // format 5 gets exactly its 8 bytes. An 8 x 4 texture allows lastMip 2 at most, because the
  // smaller side runs 4, 2, 1, and the 512 bytes supplied rule out a short read as the cause. The
  // cube maps also have all their texels, 48 and 192 bytes, so their unequal sides must be what is
  // refused.
  const SCase cases[] = {
      {"version 6", {3, 2, 2, 0, 0}, 16, 6},
      {"short texels", {3, 4, 4, 0, 0}, 63, 7},
      {"format not loadable", {5, 2, 2, 0, 0}, 8, 7},
      {"smaller side not a power of two", {3, 300, 300, 0, 0}, 0, 7},
      {"side above 4096", {3, 8192, 4, 0, 0}, 0, 7},
      {"zero side", {3, 0, 4, 0, 0}, 0, 7},
      {"lastMip past the smaller side", {3, 8, 4, 0, 3}, 512, 7},
      {"negative lastMip", {3, 4, 4, 0, -1}, 64, 7},
      {"cube with faces taller than wide", {24, 1, 2, 0, 0}, 48, 7},
      {"cube with faces wider than tall", {24, 4, 2, 0, 0}, 192, 7},
  };
  for (const SCase &c : cases) {
    CTextureWriter w;
    w.file(c.header, pattern(c.texelBytes, 1), {}, c.version);
    SLoaded loaded = loadBytes(w.bytes);
    EXPECT_FALSE(loaded.ok) << c.what;
    // A failed load leaves the entry released and cleared, which is why no release follows here.
    EXPECT_EQ(loaded.entry.pixels, nullptr) << c.what;
    EXPECT_EQ(loaded.entry.name[0], '\0') << c.what;
  }
  // The file ends after the first of the seven header words.
  CTextureWriter headerOnly;
  headerOnly.u32(7);
  headerOnly.dependencyList({});
  headerOnly.u32(3);
  EXPECT_FALSE(loadBytes(headerOnly.bytes).ok);
}

TEST_F(TextureEntryTest, DropsTheTopLevelBelowFullDetail) {
  // Any value other than 1 drops the top level of a qualifying texture. Width, height and lastMip
  // then describe what remains: 64 x 64 with lastMip 1 becomes 32 x 32 with lastMip 0.
  g_textureDetail = 0;
  // 64 x 64 32-bit with one level below: the second level is what remains.
  const std::vector<uint8_t> top = pattern(64 * 64 * 4, 1);
  const std::vector<uint8_t> second = pattern(32 * 32 * 4, 2);
  CTextureWriter w;
  w.file({3, 64, 64, 0, 1}, concat({top, second}));
  SLoaded big = loadBytes(w.bytes);
  ASSERT_TRUE(big.ok);
  EXPECT_EQ(big.entry.width, 32);
  EXPECT_EQ(big.entry.height, 32);
  EXPECT_EQ(big.entry.lastMip, 0);
  EXPECT_EQ(big.entry.topMipSkipped, 1);
  EXPECT_EQ(bytesAt(big.entry.pixels, second.size()), second);
  big.entry.release();

  // Paletted with an opacity plane: both planes lose their top level.
  const std::vector<uint8_t> rgb = pattern(768, 3);
  // Each plane is stored with its whole level chain, so the reader has to skip 4096 bytes twice,
  // once before each 1024 it keeps. Skipping only at the start would put the wrong bytes in
  // plane2.
  CTextureWriter p;
  p.file({2, 64, 64, 0, 1}, concat({rgb, pattern(4096, 4), pattern(1024, 5),
                                    pattern(4096, 6), pattern(1024, 7)}));
  SLoaded pal = loadBytes(p.bytes);
  ASSERT_TRUE(pal.ok);
  EXPECT_EQ(bytesAt(pal.entry.pixels, 1024), pattern(1024, 5));
  EXPECT_EQ(bytesAt(pal.entry.plane2, 1024), pattern(1024, 7));
  pal.entry.release();

  // DXT5 64 x 64: 256 blocks skipped, the 32 x 32 level's 64 blocks kept.
  CTextureWriter d;
  d.file({50, 64, 64, 0, 1},
         concat({pattern(256 * 16, 8), pattern(64 * 16, 9)}));
  SLoaded dxt = loadBytes(d.bytes);
  ASSERT_TRUE(dxt.ok);
  EXPECT_EQ(bytesAt(dxt.entry.pixels, 1024), pattern(1024, 9));
  dxt.entry.release();

  struct SKeep {
    STextureHeader header;
    size_t bytes;
  };
  // In the cube map's size, 24 is 4 bytes per texel times six faces.
  const SKeep keeps[] = {
      {{3, 32, 32, 0, 1}, (1024 + 256) * 4},    // too small
      {{3, 64, 64, 0, 0}, 4096 * 4},            // no level below
      {{24, 64, 64, 0, 1}, (4096 + 1024) * 24}, // cube map
  };
  for (const SKeep &k : keeps) {
    CTextureWriter kw;
    kw.file(k.header, pattern(k.bytes, 1));
    SLoaded kept = loadBytes(kw.bytes);
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(kept.entry.width, k.header.width);
    EXPECT_EQ(kept.entry.topMipSkipped, 0);
    kept.entry.release();
  }
}

namespace {

// The hooks are plain function pointers without a context argument, so the fakes record their
// calls in globals. Handles start at 1 because 0 means that no texture was created.
int32_t g_allocCalls = 0;
int32_t g_imageCalls = 0;
int32_t g_freeCalls = 0;
uint32_t g_nextHandle = 1;
std::vector<uint8_t> g_uploaded;

uint32_t fakeAlloc(const STextureEntry *, uint32_t) {
  ++g_allocCalls;
  return g_nextHandle++;
}
// Copies the texels during the call, since the entry's memory copy is freed once the device holds
// them.
int32_t fakeImage(uint32_t, const STextureEntry *entry) {
  ++g_imageCalls;
  g_uploaded.assign(entry->pixels, entry->pixels + entry->computeSize());
  return 1;
}
int32_t fakeFree(uint32_t) {
  ++g_freeCalls;
  return 1;
}
uint32_t refuseAlloc(const STextureEntry *, uint32_t) { return 0; }

} // namespace

// Follows one texture through creation, upload and release. The null devicePresent hook counts as
// present because allocTexture is set.
TEST_F(TextureEntryTest, HandsTexelsToTheDeviceAndDropsTheCopy) {
  const STextureDeviceHooks hooks = {fakeAlloc, fakeImage, fakeFree, nullptr, nullptr};
  setTextureDeviceHooks(&hooks);
  // The counters outlive a test, so they are reset before the load.
  g_allocCalls = g_imageCalls = g_freeCalls = 0;
  g_nextHandle = 5;
  // A nonzero slot is planted so that the later check for 0 proves the stage record was cleared.
  g_textureStageRecord[3] = 9;
  const std::vector<uint8_t> texels = pattern(16, 2);
  CTextureWriter w;
  w.file({3, 2, 2, 0, 0}, texels);
  SLoaded loaded = loadBytes(w.bytes);
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.entry.deviceHandle, 5u);
  EXPECT_EQ(g_allocCalls, 1);
  EXPECT_EQ(g_imageCalls, 1);
  EXPECT_EQ(g_uploaded, texels);
  EXPECT_EQ(loaded.entry.pixels, nullptr);
  EXPECT_EQ(g_textureStageRecord[3], 0);
  loaded.entry.release();
  EXPECT_EQ(g_freeCalls, 1);
}

TEST_F(TextureEntryTest, DeviceRefusalIsFatal) {
  const STextureDeviceHooks hooks = {refuseAlloc, fakeImage, fakeFree, nullptr, nullptr};
  setTextureDeviceHooks(&hooks);
  CTextureWriter w;
  w.file({3, 2, 2, 0, 0}, pattern(16, 2));
  // The death test runs the load in a child process, so the fatal error does not end the test run.
  EXPECT_DEATH(loadBytes(w.bytes),
               "Can't allocate a texture on the video card.  Please lower your "
               "graphics settings.");
}

TEST_F(TextureEntryTest, ReservedNames) {
  setReservedTextureCounts(2, 1);
  registerDirectTextureHandle(40);
  struct SCase {
    const char *name;
    bool reserved;
    int32_t format;
    uint32_t handle;
  };
  // The counts 2 and 1 reserve renderTexture0, renderTexture1 and renderCubeMap0. Matching ignores
  // case, and a prefix without a number is an ordinary name. The number becomes the device handle,
  // and directHandle is reserved only for the registered 40.
  const SCase cases[] = {
      {"renderTexture1", true, 20, 1}, {"RENDERTEXTURE0", true, 20, 0},
      {"renderTexture2", false, 0, 0}, {"renderCubeMap0", true, 21, 0},
      {"renderCubeMap1", false, 0, 0}, {"directHandle40", true, 3, 40},
      {"directHandle41", false, 0, 0}, {"renderTexture", false, 0, 0},
      {"rock.tga", false, 0, 0},
  };
  for (const SCase &c : cases) {
    STextureEntry e = {};
    EXPECT_EQ(e.setupSpecial(c.name), c.reserved) << c.name;
    if (!c.reserved)
      continue;
    EXPECT_EQ(e.format, c.format) << c.name;
    EXPECT_EQ(e.deviceHandle, c.handle) << c.name;
    EXPECT_EQ(e.width, 0);
    EXPECT_STREQ(e.name, c.name);
  }
  // The file itself is sound, so only the reserved name can cause the fatal error.
  CTextureWriter w;
  w.file({3, 2, 2, 0, 0}, pattern(16, 2));
  EXPECT_DEATH(loadBytes(w.bytes, "renderTexture1"),
               "STextureEntry::loadOptimized - Special texture "
               "'renderTexture1' should not be handled this way");
}

TEST_F(TextureEntryTest, LoadReportsNamesThatCannotBeFiles) {
  STextureEntry e = {};
  String error;
  CStrList warnings;
  // One character more than kTextureNameMax allows.
  const std::string longName(64, 'x');
  EXPECT_FALSE(e.load(longName.c_str(), &error, &warnings));
  EXPECT_STREQ(error.c_str(),
               (longName + ": texture name is too long").c_str());
  for (const char *name :
       {"..\\secret.tga", "c:\\x.tga", "\\root.tga", "/root.tga"}) {
    EXPECT_FALSE(isSafeTextureName(name)) << name;
    EXPECT_FALSE(e.load(name, &error, &warnings));
    EXPECT_STREQ(error.c_str(),
                 (std::string("'") + name + "': Error loading file").c_str());
  }
  // A separator inside the name is allowed, so textures may sit in subfolders.
  EXPECT_TRUE(isSafeTextureName("fish\\bass.tga"));
}
