// The stock textures the content builder writes: each loads as its colour,
// and the drawing layer's stock caching finds all five in an "art" folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "render/device_textures.h"
#include "render/mini3d_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"

using render_fixtures::SContentFile;
using render_fixtures::stockTextureFiles;

namespace {

TEST(StockContent, EachStockTextureLoadsAsItsColour) {
  // No graphics are started here; the texels are read straight from the entry's own memory.
  setTextureDeviceHooks(nullptr);
  const struct {
    const char* name;
    int32_t format;
    uint32_t colour;
  } expected[] = {{"white.tga", 3, 0xFFFFFFFF},
                  {"_swatch_gray_000.tga", 3, 0xFF808080},
                  {"whitecube.tga", 24, 0xFFFFFFFF},
                  {"blackcube.tga", 24, 0xFF000000},
                  {"_flat_bump.tga", 3, 0xFF8080FF}};
  // Files are paired with the table above by position, so the builder's order matters and a new
  // stock texture needs a row at the same place.
  const std::vector<SContentFile> files = stockTextureFiles();
  ASSERT_EQ(files.size(), 5u);
  for (size_t i = 0; i < files.size(); ++i) {
    CInStreamMemory stream(files[i].bytes.data(), static_cast<int32_t>(files[i].bytes.size()));
    STextureEntry entry = {};
    ASSERT_TRUE(entry.loadOptimized(expected[i].name, &stream)) << files[i].name;
    EXPECT_EQ(entry.format, expected[i].format) << files[i].name;
    // computeSize counts bytes and a texel takes four, so the loop covers the entry's whole pixel
    // buffer.
    const int64_t texels = entry.computeSize() / 4;
    for (int64_t t = 0; t < texels; ++t) {
      uint32_t colour = 0;
      std::memcpy(&colour, entry.pixels + 4 * t, 4);
      ASSERT_EQ(colour, expected[i].colour) << files[i].name << " texel " << t;
    }
    entry.release();
  }
}

class StockTexturesTest : public CMini3DTest {
 protected:
  // The folder comes first and goes last, so it exists for as long as the device and the texture
  // cache are in use.
  void SetUp() override {
    m_folder.emplace("vellicor_stock");
    ASSERT_TRUE(m_folder->ok());
    CMini3DTest::SetUp();
    setTextureRecoveryHook(nullptr);
    CMini3D::allocTextureCache(16);
  }
  void TearDown() override {
    // Cached textures are freed while the device they belong to is still up.
    CMini3D::freeTextureCache();
    CMini3DTest::TearDown();
    m_folder.reset();
  }
  std::optional<CTestWorkingFolder> m_folder;
};

void writeStockFiles() {
  std::filesystem::create_directories("art");
  for (const SContentFile& file : stockTextureFiles()) {
    std::string path = file.name;
    // Each name starts with a three-letter folder, so index 3 is its separator; a forward slash
    // makes the path work on every platform.
    path[3] = '/';
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
    std::fclose(out);
  }
  // The files were written without the engine's path lookup knowing, so anything it remembers
  // about the folder is dropped.
  invalidateDiskPathCache();
}

TEST_F(StockTexturesTest, StockCachingFindsTheBuildersFiles) {
  writeStockFiles();
  startGraphics();
  CMini3D::cacheStockTextures();
  // Five textures fill slots 1 to 5, and the mark is one past the last.
  EXPECT_EQ(getTextureCacheMark(), 6);
  STextureRef white = {};
  EXPECT_STREQ(CMini3D::getWhiteTexture(&white), "white.tga");
  EXPECT_TRUE(CMini3D::isTextureLoaded(&white));
  CMini3D::selectBlackCubeTexture(1);
  EXPECT_NE(g_stateCache.slotTextures[1], nullptr);
}

// After a device reset every device texture is gone: the reload forgets the
// old handles first, so that a texture whose old handle was reused by an
// earlier reload does not free that one.
TEST_F(StockTexturesTest, ReloadAfterAResetGivesEveryEntryItsOwnTexture) {
  writeStockFiles();
  startGraphics();
  CMini3D::cacheStockTextures();
  STextureRef white = {};
  CMini3D::getWhiteTexture(&white);
  CMini3D::freeTexture(&white);  // handle 1 free, slot 1 a hole
  STextureRef again = {};
  again.setName("white.tga");
  CMini3D::cacheTextureChecked(&again);  // slot 6 takes handle 1
  // Slot 2 is the first to reload and may be given handle 1, which slot 6 still remembers. If slot
  // 6 then freed its old handle, slot 2 would lose its new texture.
  APIDLLfreeAllResources();
  reloadTexturesAfterDeviceReset();
  std::vector<uint32_t> handles;
  for (int32_t slot = 1; slot < getTextureCacheMark(); ++slot) {
    const STextureEntry* entry = getTextureCacheEntry(slot);
    // An empty name marks the hole left at slot 1.
    if (entry->name[0] == '\0') {
      continue;
    }
    ASSERT_NE(entry->deviceHandle, 0u) << entry->name;
    const SDeviceTexture* record = deviceTextureRecord(static_cast<int32_t>(entry->deviceHandle));
    // Two of the stock textures are cubes, so either kind of device texture counts.
    EXPECT_TRUE(record->texture != nullptr || record->cubeTexture != nullptr) << entry->name;
    for (uint32_t seen : handles) {
      EXPECT_NE(seen, entry->deviceHandle) << entry->name;
    }
    handles.push_back(entry->deviceHandle);
  }
  // Slots 1 to 6 less the hole: four untouched textures and the white one cached again.
  EXPECT_EQ(handles.size(), 5u);
}

}  // namespace
