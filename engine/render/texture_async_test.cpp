// Texture files read through the asynchronous load manager from a
// temporary "art" folder, without a device (the memory copy stays), and the
// cache's listing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/async_load.h"
#include "base/io/memory_stream.h"
#include "base/io/package.h"
#include "base/io/temp_folder_test_util.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "package_writer.h"
#include "render_fixtures/texture_writer.h"

using render_fixtures::CTextureWriter;
using render_fixtures::STextureHeader;

namespace {

// Byte i is seed + 13 * i, wrapped to 8 bits: seed 3 gives 3, 16, 29 and, at i = 20, 263 - 256 =
// 7. As 13 is odd, no value repeats within 256 bytes, so shifted or swapped data shows up in a
// comparison.
std::vector<uint8_t> pattern(size_t count, uint8_t seed) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) {
    out[i] = static_cast<uint8_t>(seed + i * 13);
  }
  return out;
}

// Lays the parts end to end in the order given, which is the order the texture file stores them
// in.
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// The reference starts with slot 0, unlinked, so the first lookup has to go by name.
STextureRef named(const char* name) {
  STextureRef ref = {};
  ref.setName(name);
  return ref;
}

// The load manager, the cache, the hooks and g_textureDetail are globals shared by the tests, so
// SetUp puts them in a known state before each one. Null device hooks leave the texels in memory,
// where the tests can compare them.
class TextureAsyncTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    initAsyncIO(true);
    setTextureDeviceHooks(nullptr);
    setTextureRecoveryHook(nullptr);
    g_textureDetail = 1;
    // Slot 0 is not handed out, so 16 slots hold up to 15 textures.
    CMini3D::allocTextureCache(16);
  }
  void TearDown() override {
    // The cache goes first: freeing it cancels or waits for pending requests through the load
    // manager, which must still be running.
    CMini3D::freeTextureCache();
    g_asyncLoadManager.reset();
    shutdownAsyncIO();
    g_textureDetail = 1;
    CTempFolderTest::TearDown();
  }

  // Writes a .tex file into the art folder; the tests then ask for it under the same name ending
  // in .tga.
  void writeTexture(const char* name, const STextureHeader& header,
                    const std::vector<uint8_t>& texels,
                    const std::vector<std::string>& dependencies = {}) {
    CTextureWriter writer;
    writer.file(header, texels, dependencies);
    writeRaw(m_dir + "/art/" + name, std::string(writer.bytes.begin(), writer.bytes.end()));
  }

  // Services the load manager until the reference's load is done (the I/O
  // worker may be slow on a busy machine: up to ten seconds).
  static void serviceUntilReady(STextureRef* ref) {
    for (int32_t i = 0; i < 10000 && !CMini3D::isTextureReady(ref); ++i) {
      g_asyncLoadManager.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT here returns from this helper alone, so the calling test carries on and its
    // later checks may fail as well.
    ASSERT_TRUE(CMini3D::isTextureReady(ref));
  }

  // Returns null when the name is not cached; the lookup may also update the reference's slot.
  static STextureEntry* entryOf(STextureRef* ref) { return CMini3D::findTextureEntry(ref); }
};

TEST_F(TextureAsyncTest, PalettesKeepTheirAlphaOrGetOpaqueAlpha) {
  const std::vector<uint8_t> rgb = pattern(768, 3);
  const std::vector<uint8_t> alpha = pattern(256, 101);
  // Three mip levels of one byte a texel: 16 + 4 + 1 = 21 bytes, matching a last mip of 2 in the
  // headers.
  const std::vector<uint8_t> indices = pattern(4 * 4 + 2 * 2 + 1, 40);
  const std::vector<uint8_t> opacity = pattern(4 * 4 + 2 * 2 + 1, 77);
  const STextureHeader header8 = {8, 4, 4, 0, 2, 0, 0};
  const STextureHeader header1 = {1, 4, 4, 0, 2, 0, 0};
  const STextureHeader header2 = {2, 4, 4, 1, 2, 0, 0};
  // The three layouts differ in what surrounds the indices: 768 colour bytes and 256 alpha bytes
  // before them, colours alone before them, or colours before and a second plane of opacity after
  // them.
  writeTexture("pal32.tex", header8, join({rgb, alpha, indices}));
  writeTexture("pal24.tex", header1, join({rgb, indices}));
  writeTexture("opac.tex", header2, join({rgb, indices, opacity}));

  // The upper-case name checks that pal24.tex is found whatever the case of the reference.
  STextureRef refs[3] = {named("pal32.tga"), named("PAL24.tga"), named("opac.tga")};
  String error;
  CStrList warnings;
  for (STextureRef& ref : refs) {
    ASSERT_TRUE(CMini3D::cacheTextureWithOptions(&ref, &error, &warnings, 5)) << error.c_str();
  }
  EXPECT_EQ(warnings.getCount(), 0);
  // The request was only queued; nothing has called the load manager's update yet, so the entry
  // must still be pending.
  EXPECT_FALSE(CMini3D::isTextureReady(&refs[0]));
  for (STextureRef& ref : refs) {
    serviceUntilReady(&ref);
  }
  const STextureEntry* pal32 = entryOf(&refs[0]);
  EXPECT_EQ(pal32->format, 8);
  EXPECT_EQ(std::vector<uint8_t>(pal32->palette, pal32->palette + 768), rgb);
  // The palette in memory holds the 768 colour bytes first and the 256 alpha bytes after them, not
  // interleaved.
  EXPECT_EQ(std::vector<uint8_t>(pal32->palette + 768, pal32->palette + 1024), alpha);
  EXPECT_EQ(std::vector<uint8_t>(pal32->pixels, pal32->pixels + indices.size()), indices);

  const STextureEntry* pal24 = entryOf(&refs[1]);
  EXPECT_EQ(std::vector<uint8_t>(pal24->palette, pal24->palette + 768), rgb);
  // A file without alpha bytes must get 0xFF for all 256 palette entries.
  EXPECT_EQ(std::vector<uint8_t>(pal24->palette + 768, pal24->palette + 1024),
            std::vector<uint8_t>(256, 0xFF));
  EXPECT_EQ(std::vector<uint8_t>(pal24->pixels, pal24->pixels + indices.size()), indices);

  const STextureEntry* opac = entryOf(&refs[2]);
  EXPECT_EQ(opac->transparency, 1);
  EXPECT_EQ(std::vector<uint8_t>(opac->pixels, opac->pixels + indices.size()), indices);
  // The opacity bytes land in plane2, apart from the indices in pixels.
  EXPECT_EQ(std::vector<uint8_t>(opac->plane2, opac->plane2 + opacity.size()), opacity);
}

// With the detail option below full, a 64 x 64 DXT5 texture reads only its
// second level (16 x 16 blocks of 16 bytes skipped), and the listing shows
// the full size with the savings.
TEST_F(TextureAsyncTest, TopLevelSkippedAndListed) {
  // Set before caching, because the loader decides while reading whether to skip the top level.
  g_textureDetail = 0;
  const std::vector<uint8_t> top = pattern(16 * 16 * 16, 1);
  // The second level is 32 x 32, so 8 x 8 blocks of 16 bytes, 1024 bytes. Its seed differs from
  // the top level's, so reading from the wrong offset would be noticed.
  const std::vector<uint8_t> second = pattern(8 * 8 * 16, 9);
  writeTexture("rock.tex", {50, 64, 64, 0, 1, 0, 0}, join({top, second}));
  STextureRef ref = named("rock.tga");
  String error;
  CStrList warnings;
  ASSERT_TRUE(CMini3D::cacheTextureWithOptions(&ref, &error, &warnings, 0));
  serviceUntilReady(&ref);
  const STextureEntry* entry = entryOf(&ref);
  EXPECT_EQ(entry->width, 32);
  // The file's last mip is 1; with the top level dropped, the remaining level becomes level 0 and
  // the last one too.
  EXPECT_EQ(entry->lastMip, 0);
  EXPECT_EQ(entry->topMipSkipped, 1);
  EXPECT_EQ(std::vector<uint8_t>(entry->pixels, entry->pixels + second.size()), second);

  COutStreamMemory out;
  CMini3D::reportTextureMemory(&out, false);
  // The listing of one DXT5 entry: full size 64 x 64, two levels. computeSize
  // counts 8 bits a texel: 4096 + 1024 = 5120 bytes; the loaded level 1024.
  char line[256];
  std::snprintf(line, sizeof(line), "%-64s%7d%7d%5d %-25s%10d  %s\n", "rock.tga", 64, 64, 1,
                "Win32 DXT5", 5120, "static");
  char head[256];
  std::snprintf(head, sizeof(head), "%-64s%7s%7s%5s %-25s%10s  %s\n", "Name", "Width", "Height",
                "Mip", "Format", "Size", "Cache");
  // 5120 bytes are 5.0 K, and the saving is 5120 - 1024 = 4096 bytes, 4.0 K.
  const std::string expected = std::string(head) + line + "\n" +
                               "TOTAL: 1 textures, 5.0 K.  0 streaming, 0.0 K.  skipped mip "
                               "savings 4.0 K\n";
  COutStreamMemory totals;
  CMini3D::reportTextureMemory(&totals, true);
  // Built from the stream's data and length, so the comparison covers exactly the bytes written.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.getData()),
                        static_cast<size_t>(out.getLength())),
            expected);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(totals.getData()),
                        static_cast<size_t>(totals.getLength())),
            "1 textures: 5.0K  (non-streaming)\n0 streaming textures: 0.0K\n"
            "skipped mip savings: 4.0K\n");
}

// Entries follow a changed detail option: the dropped top level comes back
// at full detail.
TEST_F(TextureAsyncTest, ReloadingForDetailFollowsTheOption) {
  // The whole chain is 64 * 64 * 4 = 16384 bytes followed by 32 * 32 * 4 = 4096 for the second
  // level.
  std::vector<uint8_t> texels = pattern(64 * 64 * 4, 1);
  const std::vector<uint8_t> second = pattern(32 * 32 * 4, 2);
  texels.insert(texels.end(), second.begin(), second.end());
  writeTexture("big.tex", {3, 64, 64, 0, 1, 0, 0}, texels);
  g_textureDetail = 0;
  STextureRef ref = named("big.tga");
  // Loads synchronously, so the entry can be checked at once without servicing the load manager.
  CMini3D::cacheTextureChecked(&ref);
  EXPECT_EQ(entryOf(&ref)->width, 32);
  g_textureDetail = 1;
  CMini3D::reloadTexturesForDetail();
  // Looked up again after the reload; the entry keeps its slot, so the reference still links to
  // it.
  const STextureEntry* entry = entryOf(&ref);
  EXPECT_EQ(entry->width, 64);
  EXPECT_EQ(entry->topMipSkipped, 0);
  // Compares all 20480 bytes: both levels must lie one after the other in the entry's block.
  EXPECT_EQ(std::vector<uint8_t>(entry->pixels, entry->pixels + texels.size()), texels);
}

TEST_F(TextureAsyncTest, ADependencyListFallsBackToTheSynchronousReader) {
  const std::vector<uint8_t> texels = pattern(2 * 2 * 4, 5);
  // The file names a dependency, other.tga, that this test does not write; dep.tga must load with
  // its own 16 bytes of texels all the same.
  writeTexture("dep.tex", {3, 2, 2, 0, 0, 0, 0}, texels, {"other.tga"});
  STextureRef ref = named("dep.tga");
  String error;
  CStrList warnings;
  ASSERT_TRUE(CMini3D::cacheTextureWithOptions(&ref, &error, &warnings, 0));
  serviceUntilReady(&ref);
  const STextureEntry* entry = entryOf(&ref);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->width, 2);
  EXPECT_EQ(std::vector<uint8_t>(entry->pixels, entry->pixels + texels.size()), texels);
}

TEST_F(TextureAsyncTest, AMissingFileLoadsSynchronouslyWithAWarning) {
  setTextureRecoveryHook(makeMissingTexture);
  STextureRef ref = named("absent.tga");
  String error;
  CStrList warnings;
  ASSERT_TRUE(CMini3D::cacheTextureWithOptions(&ref, &error, &warnings, 0));
  // The first warning comes from the asynchronous attempt. The second is the load error itself,
  // which cacheNamed passes on as a warning once the recovery hook has supplied a texture.
  ASSERT_EQ(warnings.getCount(), 2);
  EXPECT_STREQ(warnings.get(0),
               "'absent.tga': Error loading file asynchronously - doing it synchronously");
  EXPECT_STREQ(warnings.get(1), "'absent.tga': Error loading file");
  // 64 is the side of the checkerboard that makeMissingTexture builds.
  EXPECT_EQ(entryOf(&ref)->width, 64);
  setTextureRecoveryHook(nullptr);
}

// Freeing everything forgets the queued loads (their completions never come)
// and waits for the one already loading.
TEST_F(TextureAsyncTest, FreeingAllForgetsQueuedLoadsAndWaitsForLoadingOnes) {
  const std::vector<uint8_t> texels = pattern(8 * 8 * 4, 5);
  STextureRef refs[4] = {named("a.tga"), named("b.tga"), named("c.tga"), named("d.tga")};
  String error;
  CStrList warnings;
  for (STextureRef& ref : refs) {
    // Takes the first letter of the reference's name, so a.tga is written as a.tex.
    const std::string file = std::string(ref.name, 1) + ".tex";
    writeTexture(file.c_str(), {3, 8, 8, 0, 0, 0, 0}, texels);
    ASSERT_TRUE(CMini3D::cacheTextureWithOptions(&ref, &error, &warnings, 1));
  }
  g_asyncLoadManager.update();  // one request starts loading
  EXPECT_TRUE(g_asyncLoadManager.isBusy());
  CMini3D::freeAllTextureEntries();
  // The mark returns to 1, its value for an empty table, because slot 0 stays reserved.
  EXPECT_EQ(getTextureCacheMark(), 1);
  // Lets the manager finish whatever it still holds; a cancelled request that lingered would keep
  // it busy until the loop gives up and the check below fails.
  for (int32_t i = 0; i < 10000 && g_asyncLoadManager.isBusy(); ++i) {
    g_asyncLoadManager.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(g_asyncLoadManager.isBusy());
  for (int32_t slot = 0; slot < getTextureCacheSize(); ++slot) {
    // An empty name marks a free slot, so no late completion may have written to an entry.
    EXPECT_EQ(getTextureCacheEntry(slot)->name[0], '\0') << slot;
  }
}

TEST_F(TextureAsyncTest, PackageChunksAreWholeTextureFiles) {
  CTextureWriter writer;
  // Two bytes a texel for a 4 x 4 texture, 32 bytes in all.
  const std::vector<uint8_t> texels = pattern(4 * 4 * 2, 21);
  writer.file({47, 4, 4, 0, 0, 0, 0}, texels);
  CInStreamMemory stream(writer.bytes.data(), static_cast<int32_t>(writer.bytes.size()));
  EXPECT_EQ(loadTextureFromPackage("normals.tga", &stream), 1);
  // The package chunk stored the name in lower case; the lookup must match it regardless.
  STextureRef ref = named("NORMALS.tga");
  ASSERT_TRUE(CMini3D::isTextureLoaded(&ref));
  EXPECT_EQ(std::vector<uint8_t>(entryOf(&ref)->pixels, entryOf(&ref)->pixels + texels.size()),
            texels);
  // Already cached: the chunk is ignored.
  CInStreamMemory again(writer.bytes.data(), 4);
  // The stream holds just 4 bytes, too few for a texture, so a result of 1 shows that the cached
  // entry was found before anything was read.
  EXPECT_EQ(loadTextureFromPackage("normals.tga", &again), 1);
  // Slot 0 and one texture: the repeated chunk took no new slot.
  EXPECT_EQ(getTextureCacheMark(), 2);
  CInStreamMemory unsafe(writer.bytes.data(), static_cast<int32_t>(writer.bytes.size()));
  // A name that climbs out of the folder must be refused although its data is valid.
  EXPECT_EQ(loadTextureFromPackage("..\\up.tga", &unsafe), 0);

  // Through the package reader: a "1tex" chunk per texture, then the end.
  CPackageWriter package;
  package.addChunk("1tex", "packed.tga", writer.bytes);
  package.addEnd();
  // Starts from an empty handler list, so that 1tex chunks reach the handler added here; the
  // second call below leaves none behind for other tests.
  freePackageHandlers();
  addPackageLoadHandler("1tex", texturePackageHandler);
  CInStreamMemory packageStream(package.bytes.data(), static_cast<int32_t>(package.bytes.size()));
  String error;
  ASSERT_TRUE(readPackageChunks(&packageStream, &error)) << error.c_str();
  freePackageHandlers();
  STextureRef packed = named("packed.tga");
  ASSERT_TRUE(CMini3D::isTextureLoaded(&packed));
  EXPECT_EQ(entryOf(&packed)->format, 47);
}

}  // namespace
