// The first level's grass from the built archives: the set's grass list
// loads (version 2, one blade-file definition with its texture), and its
// blades stand on the yard's ground around the camera's start, within the
// field and off the lake; the blades' texture is clear along its first and
// last rows.

#include "grass_content.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "foliage/foliage_device.h"
#include "foliage/grass.h"
#include "lake_content.h"

namespace {

class GrassContentTest : public CTempFolderTest {};

TEST_F(GrassContentTest, TheFirstLevelsGrassListLoadsWithBladesOnTheYardAroundTheStart) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  for (const char* archive : {"COMMON.POD", "W32ART.POD", "W32SET.POD"}) {
    ASSERT_TRUE(pods.mount(archive, &mountError)) << mountError.c_str();
  }
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  {
    // Where the foliage loader looks: the set's grass folder and list.
    const std::string path = std::string(grass_content::kGrassFolder) + grass_content::kListFile;
    CInStreamFile stream;
    ASSERT_TRUE(stream.open(path.c_str(), false)) << path;
    char header[128];
    ASSERT_GE(stream.readLine(header, sizeof header), 0);
    EXPECT_EQ(header[3], '2');
    CGrassKitSet grass;
    testing::internal::CaptureStdout();
    const bool loaded = grass.ParseListV2(stream, grass_content::kGrassFolder);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << (foliageReports().empty() ? "" : foliageReports().back());
    ASSERT_EQ(grass.definitionCount(), 1);
    CGrassKitWrapper& field = grass.definition(0);
    int32_t regionCount = 0;
    SRegion* regions = field.GetRegions(&regionCount);
    ASSERT_GT(regionCount, 0);
    int32_t blades = 0;
    int32_t nearStart = 0;
    int32_t aheadOfCameras = 0;
    for (int32_t r = 0; r < regionCount; ++r) {
      for (const SBlade& blade : regions[r].blades) {
        ++blades;
        const float x = blade.position[0];
        const float z = blade.position[2];
        EXPECT_GE(x, grass_content::kFieldMinimum[0]);
        EXPECT_LE(x, grass_content::kFieldMaximum[0]);
        EXPECT_GE(z, grass_content::kFieldMinimum[1]);
        EXPECT_LE(z, grass_content::kFieldMaximum[1]);
        // On the ground (six feet under the start), never on the water.
        EXPECT_NEAR(blade.position[1], -6.0f, 0.01f) << x << ", " << z;
        EXPECT_FALSE(isLakeTile(std::floor(x / 20.0f) * 20.0f, std::floor(z / 20.0f) * 20.0f)) << x << ", " << z;
        EXPECT_GE(blade.size, 3.0f);  // blade files give 3 to 8 feet
        EXPECT_LE(blade.size, 8.0f);
        EXPECT_GE(x * x + z * z, grass_content::kClearRadius * grass_content::kClearRadius);
        EXPECT_FALSE(grass_content::onBlock(x, z)) << x << ", " << z;
        if (x * x + z * z < 25.0f * 25.0f) ++nearStart;
        if (z >= 22.0f) ++aheadOfCameras;
      }
    }
    EXPECT_EQ(blades, grass_content::kBlades);
    // A good part of the field lies within 25 feet of the start.
    EXPECT_GT(nearStart, grass_content::kBlades / 5);
    // Half of it where the front end's cameras see the ground.
    EXPECT_GT(aheadOfCameras, grass_content::kBlades / 2);
    // The definition took the list's texture, which the archive holds.
    EXPECT_NE(field.GetTexture(), nullptr);
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s%s", grass_content::kGrassFolder, grass_content::kBladeTexture);
    EXPECT_TRUE(getFileInfo(&info));
    EXPECT_EQ(info.uncompressedSize, 18 + 64 * 128 * 4);
  }
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// The blades' texture is clear along its first and last rows and its
// roots stand on the row next to one of them: the grass samples it wrapped,
// so a quad's top edge, read a hair past the texture's top, finds clear
// texels there, not a row of roots (five dark dashes floated over the yard
// at the height of a quad's top), and the roots still reach the ground.
TEST(GrassContent, TheBladesTextureIsClearAlongItsFirstAndLastRows) {
  std::vector<uint8_t> tga;
  for (const auto& [name, bytes] : grass_content::firstLevelGrassFiles())
    if (name == std::string(grass_content::kGrassFolder) + grass_content::kBladeTexture) tga = bytes;
  constexpr int32_t kWidth = 64, kHeight = 128, kHeader = 18;
  ASSERT_EQ(tga.size(), static_cast<size_t>(kHeader + kWidth * kHeight * 4));
  ASSERT_EQ(tga[12] | tga[13] << 8, kWidth);
  ASSERT_EQ(tga[14] | tga[15] << 8, kHeight);
  // Opaque texels of a stored row (alpha, the fourth byte of each).
  const auto opaque = [&](int32_t row) {
    int32_t n = 0;
    for (int32_t x = 0; x < kWidth; ++x) n += tga[kHeader + (row * kWidth + x) * 4 + 3] != 0 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(opaque(0), 0);
  EXPECT_EQ(opaque(kHeight - 1), 0);
  EXPECT_GT(opaque(1) + opaque(kHeight - 2), kWidth / 4) << "the roots beside the clear row";
}

}  // namespace
