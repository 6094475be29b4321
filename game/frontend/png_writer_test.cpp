// The test runs' PNG writer: its checksums against published values, and
// files read back chunk by chunk (lengths, CRCs, the header's fields, the
// stored deflate blocks and the Adler-32) to the pixels written.

#include "frontend/png_writer_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/io/temp_folder_test_util.h"

namespace {

uint32_t readU32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

struct SChunk {
  std::string type;
  std::vector<uint8_t> data;
};

// The chunks after the signature; a chunk running past the end or with a
// wrong CRC fails the test.
std::vector<SChunk> readChunks(const std::vector<uint8_t>& file) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<SChunk> chunks;
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
    ADD_FAILURE() << "no PNG signature";
    return chunks;
  }
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint32_t length = readU32(file, at);
    if (at + 12 + length > file.size()) {
      ADD_FAILURE() << "chunk runs past the end";
      return chunks;
    }
    SChunk chunk;
    chunk.type.assign(reinterpret_cast<const char*>(file.data() + at + 4), 4);
    chunk.data.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    EXPECT_EQ(readU32(file, at + 8 + length), pngChunkCrc(file.data() + at + 4, 4 + length)) << chunk.type;
    chunks.push_back(chunk);
    at += 12 + length;
  }
  EXPECT_EQ(at, file.size());
  return chunks;
}

// The bytes of a zlib stream made of stored blocks, checked field by field.
std::vector<uint8_t> inflateStored(const std::vector<uint8_t>& z, int32_t& blocks) {
  std::vector<uint8_t> out;
  blocks = 0;
  EXPECT_GE(z.size(), 6u);
  if (z.size() < 6) return out;
  EXPECT_EQ(z[0], 0x78);
  EXPECT_EQ(((z[0] << 8) | z[1]) % 31, 0);
  EXPECT_EQ(z[1] & 0x20, 0);  // no preset dictionary
  size_t at = 2;
  bool last = false;
  while (!last && at + 5 <= z.size()) {
    last = (z[at] & 1) != 0;
    EXPECT_EQ((z[at] >> 1) & 3, 0) << "block " << blocks << " is not stored";
    const uint32_t len = z[at + 1] | (z[at + 2] << 8);
    const uint32_t nlen = z[at + 3] | (z[at + 4] << 8);
    EXPECT_EQ(len ^ 0xFFFFu, nlen);
    at += 5;
    if (at + len > z.size()) break;
    out.insert(out.end(), z.begin() + static_cast<std::ptrdiff_t>(at),
               z.begin() + static_cast<std::ptrdiff_t>(at + len));
    at += len;
    ++blocks;
  }
  EXPECT_TRUE(last);
  EXPECT_EQ(at + 4, z.size());
  if (at + 4 <= z.size()) {
    EXPECT_EQ(readU32(z, at), zlibAdler32(out.data(), out.size()));
  }
  return out;
}

TEST(PngWriter, ChecksumsMatchPublishedValues) {
  const char* digits = "123456789";
  EXPECT_EQ(pngChunkCrc(reinterpret_cast<const uint8_t*>(digits), 9), 0xCBF43926u);
  // Every PNG ends with the same IEND chunk, CRC AE 42 60 82.
  EXPECT_EQ(pngChunkCrc(reinterpret_cast<const uint8_t*>("IEND"), 4), 0xAE426082u);
  // A CRC carried on over two pieces equals the CRC of the whole.
  const uint32_t first = pngChunkCrc(reinterpret_cast<const uint8_t*>(digits), 4);
  EXPECT_EQ(pngChunkCrc(reinterpret_cast<const uint8_t*>(digits) + 4, 5, first), 0xCBF43926u);
  EXPECT_EQ(zlibAdler32(reinterpret_cast<const uint8_t*>("Wikipedia"), 9), 0x11E60398u);
  EXPECT_EQ(zlibAdler32(nullptr, 0), 1u);
}

TEST(PngWriter, AFileReadsBackToItsPixels) {
  struct SCase {
    int32_t width, height, blocks;
  };
  // A small picture in one block; one whose rows (1 + 3 * 200) * 120 =
  // 72,120 bytes need a second block; one exactly filling a block
  // ((1 + 3 * 4) * 5041 = 65,533, under 65,535) and so still one.
  for (const SCase& c : {SCase{3, 2, 1}, SCase{200, 120, 2}, SCase{4, 5041, 1}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * c.height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    const std::vector<uint8_t> file = encodePng(c.width, c.height, pixels);
    const std::vector<SChunk> chunks = readChunks(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());
    ASSERT_EQ(chunks[0].data.size(), 13u);
    EXPECT_EQ(readU32(chunks[0].data, 0), static_cast<uint32_t>(c.width));
    EXPECT_EQ(readU32(chunks[0].data, 4), static_cast<uint32_t>(c.height));
    EXPECT_EQ(std::vector<uint8_t>(chunks[0].data.begin() + 8, chunks[0].data.end()),
              (std::vector<uint8_t>{8, 2, 0, 0, 0}));
    int32_t blocks = 0;
    const std::vector<uint8_t> raw = inflateStored(chunks[1].data, blocks);
    EXPECT_EQ(blocks, c.blocks);
    const size_t stride = 1 + 3 * static_cast<size_t>(c.width);
    ASSERT_EQ(raw.size(), stride * c.height);
    for (int32_t y = 0; y < c.height; ++y) {
      ASSERT_EQ(raw[y * stride], 0) << "row " << y << " filter";
      for (int32_t x = 0; x < c.width; ++x) {
        const uint32_t p = pixels[static_cast<size_t>(y) * c.width + x];
        const uint8_t* rgb = &raw[y * stride + 1 + 3 * x];
        ASSERT_EQ((uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2], p & 0xFFFFFFu) << x << "," << y;
      }
    }
  }
}

TEST(PngWriter, MismatchedSizesWriteNothing) {
  EXPECT_TRUE(encodePng(0, 1, {}).empty());
  EXPECT_TRUE(encodePng(2, 2, std::vector<uint32_t>(3)).empty());
  CTestWorkingFolder folder("vellicor_png_writer");
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.path() + "/picture.png";
  EXPECT_FALSE(writePng(path, -1, 1, {}));
  EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
  EXPECT_FALSE(writePng(folder.path() + "/no/such/folder.png", 1, 1, {0}));
  EXPECT_TRUE(writePng(path, 1, 1, {0x123456}));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> file(256);
  file.resize(std::fread(file.data(), 1, file.size(), f));
  std::fclose(f);
  EXPECT_EQ(file, encodePng(1, 1, {0x123456}));
}

}  // namespace
