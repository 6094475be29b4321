// Textures from image files in memory: TGA raw and run-length encoded in
// both row orders, DDS of DXT blocks and 32-bit texels, damaged files
// refused, the triangle filter's mip levels against hand-worked numbers, and
// on Mesa the created texture reads back texel for texel.

#include "sys/d3d9/texture_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "foliage_writer/image_writer.h"
#include "render_fixtures/texture_writer.h"
#include "sys/d3d9/dxt_decode.h"
#include "sys/d3d9/gl_device.h"

namespace {

using foliage_writer::STgaOptions;

// Only makes sense for a level of 32-bit texels. The copy goes through memcpy because a level is a
// plain byte vector, and on a little-endian machine the file order B, G, R, A reads back as
// 0xAARRGGBB.
std::vector<uint32_t> texels(const SImage& image, uint32_t level) {
  std::vector<uint32_t> out(image.levels[level].size() / 4);
  std::memcpy(out.data(), image.levels[level].data(), image.levels[level].size());
  return out;
}

// 5 x 3, not a power of two, with runs for the encoder and distinct texels.
const std::vector<uint32_t> kPicture = {
    0xFF102030, 0xFF102030, 0xFF102030, 0x80405060, 0x00000000,
    0xFFFFFFFF, 0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C,
    0x7F7F7FFF, 0x7F7F7FFF, 0xFF000000, 0xFF000000, 0xFF000000,
};

TEST(TextureFile, ReadsTgaInEveryLayout) {
  struct SCase {
    STgaOptions options;
  };
  for (uint32_t depth : {24u, 32u}) {
    for (bool rle : {false, true}) {
      for (bool topDown : {false, true}) {
        STgaOptions options;
        options.depth = depth;
        options.rle = rle;
        options.topDown = topDown;
        // Three ID bytes push the texels from offset 18 to 21, so a reader that ignores the ID
        // length would get every texel wrong.
        options.idLength = 3;
        auto bytes = foliage_writer::writeTga(5, 3, kPicture, options);
        SImage image;
        std::string error;
        ASSERT_TRUE(readImageFile(bytes.data(), bytes.size(), &image, &error)) << error;
        EXPECT_EQ(image.info.width, 5u);
        EXPECT_EQ(image.info.height, 3u);
        auto got = texels(image, 0);
        for (size_t i = 0; i < kPicture.size(); ++i) {
          // A 24-bit file stores no alpha, so the reader must supply 255: 0x80405060 comes back as
          // 0xFF405060. At 32 bits the stored alpha has to survive, zero included.
          uint32_t expected = depth == 24 ? (kPicture[i] | 0xFF000000u) : kPicture[i];
          EXPECT_EQ(got[i], expected) << depth << " " << rle << " " << topDown << " texel " << i;
        }
      }
    }
  }
}

TEST(TextureFile, RefusesDamagedTga) {
  STgaOptions rle;
  rle.rle = true;
  auto good = foliage_writer::writeTga(5, 3, kPicture, rle);
  SImage image;
  std::string error;
  // Every cut of a run-length file is refused (runs, headers, texels).
  for (size_t size = 0; size < good.size(); ++size) {
    EXPECT_FALSE(readImageFile(good.data(), size, &image, &error)) << size;
  }
  // A run reaching past the image.
  auto past = good;
  // With no ID field, byte 18 is the first packet head. Bit 7 marks a run and the low seven bits
  // hold its length less one, so 127 claims 128 texels where the image has 15.
  past[18] = 0x80 | 127;
  EXPECT_FALSE(readImageFile(past.data(), past.size(), &image, &error));
  // A size far beyond the bytes is refused before anything is allocated.
  for (bool runs : {false, true}) {
    STgaOptions options;
    options.rle = runs;
    auto huge = foliage_writer::writeTga(5, 3, kPicture, options);
    // Bytes 12 to 15 are width and height, low byte first. All ones claim 65535 x 65535, over four
    // billion texels, from a file made for 15.
    huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;
    EXPECT_FALSE(readImageFile(huge.data(), huge.size(), &image, &error));
  }
  auto depth = good;
  // Byte 16 is the bits per texel; 16 is not among the depths the reader takes.
  depth[16] = 16;
  EXPECT_FALSE(readImageFile(depth.data(), depth.size(), &image, &error));
  auto empty = good;
  // Only the width becomes zero, so one empty edge must be enough for refusal.
  empty[12] = empty[13] = 0;
  EXPECT_FALSE(readImageFile(empty.data(), empty.size(), &image, &error));
}

TEST(TextureFile, ReadsDdsBlocksAndTexels) {
  auto block = render_fixtures::dxtColourBlock(0xF800, 0x001F, 0x000000E4);
  std::vector<uint8_t> level0;
  // DXT data comes in whole 4 x 4 blocks: 8 x 4 texels take two, and the 4 x 2 level below still
  // takes a full one.
  for (int i = 0; i < 2; ++i) level0.insert(level0.end(), block.begin(), block.end());
  auto level1 = block;
  auto dds = foliage_writer::writeDdsDxt(1, 8, 4, {level0, level1});
  SImage image;
  std::string error;
  ASSERT_TRUE(readImageFile(dds.data(), dds.size(), &image, &error)) << error;
  EXPECT_EQ(image.format, kFmtDxt1);
  EXPECT_EQ(image.info.mipLevels, 2u);
  // The blocks must come through byte for byte, since reading a DXT file does not decode it.
  EXPECT_EQ(image.levels[0], level0);

  auto argb = foliage_writer::writeDds32(2, 1, {{0x11223344, 0x55667788}, {0x99AABBCC}}, true);
  ASSERT_TRUE(readImageFile(argb.data(), argb.size(), &image, &error)) << error;
  EXPECT_EQ(image.info.format, kFmtX8R8G8B8);
  // An X8R8G8B8 file's top byte carries no meaning, so it is replaced by 255: 0x11223344 becomes
  // 0xFF223344. The file's own format still shows in info.format.
  EXPECT_EQ(texels(image, 0), (std::vector<uint32_t>{0xFF223344, 0xFF667788}));
  EXPECT_EQ(texels(image, 1), (std::vector<uint32_t>{0xFFAABBCC}));

  // The header claims two levels, so a cut that leaves level 0 whole but shortens level 1 must
  // fail too.
  for (size_t size = 0; size < dds.size(); ++size) {
    EXPECT_FALSE(readImageFile(dds.data(), size, &image, &error)) << size;
  }
  auto tooManyLevels = dds;
  // Byte 28 is the low byte of the header's level count, after the 4-byte magic and six 32-bit
  // fields.
  tooManyLevels[28] = 5;  // 8 x 4 has a chain of 4
  EXPECT_FALSE(readImageFile(tooManyLevels.data(), tooManyLevels.size(), &image, &error));
  auto badCode = dds;
  // Bytes 84 to 87 hold the four-character code, so this turns DXT1 into DXT2, which the reader
  // does not take.
  badCode[87] = '2';
  EXPECT_FALSE(readImageFile(badCode.data(), badCode.size(), &image, &error));
}

TEST(TextureFile, RefusesEveryDamagedForm) {
  for (foliage_writer::EDamagedImage kind : foliage_writer::allDamagedImages()) {
    auto bytes = foliage_writer::damagedImage(kind);
    SImage image;
    std::string error;
    EXPECT_FALSE(readImageFile(bytes.data(), bytes.size(), &image, &error)) << static_cast<int>(kind);
    // The string is new for each kind, so a reason left by an earlier refusal can't satisfy this.
    EXPECT_FALSE(error.empty());
  }
}

TEST(TextureFile, TriangleFilterMirrorsAtTheEdges) {
  // A row 0, 80, 160, 240 halves with weights 1 3 3 1 / 8, the outer taps
  // mirrored: (4*0 + 3*80 + 160) / 8 = 50 and (80 + 3*160 + 4*240) / 8 = 190.
  SImage image;
  image.format = kFmtA8R8G8B8;
  image.info = {4, 1, 1, kFmtA8R8G8B8};
  std::vector<uint32_t> row = {0xFF000000, 0xFF000050, 0xFF0000A0, 0xFF0000F0};
  image.levels.assign(1, std::vector<uint8_t>(16));
  std::memcpy(image.levels[0].data(), row.data(), 16);
  // Six levels are asked for, but 4 x 1 shrinks to 2 x 1 and then 1 x 1, so the chain stops at
  // three.
  buildMipChain(&image, 6);
  ASSERT_EQ(image.levels.size(), 3u);
  // 0x32 is 50 and 0xBE is 190. Alpha is 255 throughout and must stay so after filtering.
  EXPECT_EQ(texels(image, 1), (std::vector<uint32_t>{0xFF000032, 0xFF0000BE}));
  // 50, 190 -> one texel: taps at distance 0.5 both, mirrored 1.5 ones too: 120.
  EXPECT_EQ(texels(image, 2), (std::vector<uint32_t>{0xFF000078}));
  // A flat picture stays flat at every size, odd ones included.
  SImage flat;
  flat.format = kFmtA8R8G8B8;
  flat.info = {5, 3, 1, kFmtA8R8G8B8};
  flat.levels.assign(1, std::vector<uint8_t>(60));
  // In memory order these bytes form 0x44332211, so alpha, here 0x44, is held to the same flatness
  // as the colours.
  for (size_t i = 0; i < 15; ++i) std::memcpy(flat.levels[0].data() + 4 * i, "\x11\x22\x33\x44", 4);
  buildMipChain(&flat, 6);
  ASSERT_EQ(flat.levels.size(), 3u);
  EXPECT_EQ(texels(flat, 1), (std::vector<uint32_t>{0x44332211, 0x44332211}));
  EXPECT_EQ(texels(flat, 2), (std::vector<uint32_t>{0x44332211}));
}

TEST(TextureFile, MipLevelsKeepTheirBytes) {
  // Hashes of every level below the first, recorded from the filter as it
  // was first written: a faster filter must round every texel the same.
  // Halving and odd sizes, one-texel edges, wide and tall pictures.
  struct SCase {
    uint32_t width;
    uint32_t height;
    uint64_t hash;
  };
  const SCase cases[] = {
      {256, 256, 0x249b052fc88fc9fcull}, {5, 3, 0x68d71450a390b07bull},    {1, 7, 0xd0eb0655eaf9b3c6ull},
      {300, 17, 0x8b50aaee226c9192ull},  {64, 128, 0xf435605c78549ce6ull}, {257, 129, 0xd59107f2888d1efaull},
  };
  for (const SCase& c : cases) {
    SImage image;
    image.format = kFmtA8R8G8B8;
    image.info = {c.width, c.height, 1, kFmtA8R8G8B8};
    image.levels.assign(1, std::vector<uint8_t>(static_cast<size_t>(c.width) * c.height * 4));
    for (size_t i = 0; i < image.levels[0].size(); ++i) {
      // The recorded hashes depend on this exact byte pattern; changing the multiplier or the
      // shift makes all of them invalid.
      image.levels[0][i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    }
    // Twenty exceeds every chain here (the longest has nine levels), so each picture is filtered
    // down to one texel.
    buildMipChain(&image, 20);
    uint64_t hash = 1469598103934665603ull;
    for (size_t level = 1; level < image.levels.size(); ++level) {
      // One running hash covers all levels in order, so a mismatch tells which picture changed but
      // not which level.
      for (uint8_t byte : image.levels[level]) hash = (hash ^ byte) * 1099511628211ull;
    }
    EXPECT_EQ(hash, c.hash) << c.width << " x " << c.height;
  }
}

TEST(TextureFile, CreatesUnroundedSixLevelTexturesOnMesa) {
  // The last argument 0 keeps a driver already set in the environment. This has to come before the
  // render system is created, as SDL reads the variable when video starts.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  IRenderSystem* system = createGlRenderSystem(32);
  ASSERT_NE(system, nullptr);
  SPresentParams params = {};
  params.backBufferWidth = 8;
  params.backBufferHeight = 8;
  params.backBufferFormat = kFmtX8R8G8B8;
  params.windowed = 1;
  IRenderDevice* device = nullptr;
  ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);

  // 100 x 70 TGA: six levels, sizes halved from the file's own.
  std::vector<uint32_t> picture(100 * 70);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  STgaOptions rle;
  rle.rle = true;
  auto tga = foliage_writer::writeTga(100, 70, picture, rle);
  IRenderTexture* texture = nullptr;
  SImageInfo info{};
  ASSERT_EQ(createTextureFromFileInMemory(device, tga.data(), tga.size(), 6, kPoolManaged,
                                          kImageFilterTriangleMirror, &texture, &info),
            kResultOk);
  EXPECT_EQ(info.width, 100u);
  EXPECT_EQ(info.height, 70u);
  EXPECT_EQ(texture->getLevelCount(), 6u);
  SSurfaceDesc desc{};
  texture->getLevelDesc(5, &desc);
  // 100 >> 5 is 3 and 70 >> 5 is 2; rounding the file's size to powers of two first would give
  // other numbers.
  EXPECT_EQ(desc.width, 3u);
  EXPECT_EQ(desc.height, 2u);
  SLockedRect locked{};
  ASSERT_EQ(texture->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
  for (uint32_t y = 0; y < 70; ++y) {
    // Rows are compared one at a time because the locked pitch may exceed the 400 bytes of a row.
    ASSERT_EQ(std::memcmp(static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                          picture.data() + y * 100, 400),
              0)
        << "row " << y;
  }
  texture->unlockRect(0);
  SImage expected;
  readImageFile(tga.data(), tga.size(), &expected, nullptr);
  // The expected levels come from the same reader and filter, so this part checks that the levels
  // reach the texture intact, not the filter's arithmetic.
  buildMipChain(&expected, 6);
  ASSERT_EQ(texture->lockRect(3, &locked, nullptr, kLockReadOnly), kResultOk);
  // Level 3 is 12 x 8, from 100 >> 3 and 70 >> 3.
  for (uint32_t y = 0; y < 8; ++y) {
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                          expected.levels[3].data() + y * 12 * 4, 12 * 4),
              0);
  }
  texture->unlockRect(3);
  texture->release();

  // A DXT5 file with one level: decoded, six levels, level 0 as the blocks say.
  auto block = render_fixtures::dxt5Block(255, 0, 0x0000FFFFFFFF0000ull, 0x07E0, 0xF800, 0x55AA55AA);
  std::vector<uint8_t> blocks;
  // 64 x 32 texels make 16 x 8 blocks of 16 bytes each, 2048 bytes in all.
  for (int i = 0; i < 16 * 8; ++i) blocks.insert(blocks.end(), block.begin(), block.end());
  auto dds = foliage_writer::writeDdsDxt(5, 64, 32, {blocks});
  ASSERT_EQ(createTextureFromFileInMemory(device, dds.data(), dds.size(), 6, kPoolManaged,
                                          kImageFilterTriangleMirror, &texture, &info),
            kResultOk);
  // The file holds one level of the six wanted, which forces the decode to 32-bit texels; the row
  // comparison below relies on that.
  EXPECT_EQ(texture->getLevelCount(), 6u);
  std::vector<uint32_t> decoded(64 * 32);
  decodeDxtLevel(kFmtDxt5, 64, 32, blocks.data(), decoded.data());
  ASSERT_EQ(texture->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
  for (uint32_t y = 0; y < 32; ++y) {
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                          decoded.data() + y * 64, 256),
              0);
  }
  texture->unlockRect(0);
  texture->release();

  const uint8_t junk[4] = {1, 2, 3, 4};
  EXPECT_EQ(createTextureFromFileInMemory(device, junk, 4, 6, kPoolManaged, 0, &texture, &info),
            kErrInvalidCall);
  // The variable still held the released texture's pointer, so null here shows that a failed call
  // clears its output.
  EXPECT_EQ(texture, nullptr);
  device->release();
  system->release();
}

}  // namespace
