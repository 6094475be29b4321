/*
 * Builds TGA and DDS images as byte vectors, and spoiled variants of them. Numbers go out through
 * u8, u16 and u32, which append the low byte first, so the order of the calls is the file layout.
 * The two DDS writers share a 128-byte header and append their levels after it. damagedImage runs
 * these writers on small pictures and then cuts or overwrites bytes at fixed offsets, so moving or
 * resizing a header field means changing those offsets too.
 */
#include "foliage_writer/image_writer.h"

#include <cstddef>

namespace foliage_writer {
namespace {

void u8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
void u16(std::vector<uint8_t>& out, uint32_t v) {
  u8(out, v & 0xFF);
  u8(out, (v >> 8) & 0xFF);
}
void u32(std::vector<uint8_t>& out, uint32_t v) {
  u16(out, v & 0xFFFF);
  u16(out, v >> 16);
}

void pixel(std::vector<uint8_t>& out, uint32_t argb, uint32_t depth) {
  if (depth == 8) {
    u8(out, argb & 0xFF);
    return;
  }
  // Blue goes out first, so at depth 32 the texel 0xFF336699 becomes 99 66 33 FF; depth 24 drops
  // the alpha byte.
  u8(out, argb & 0xFF);
  u8(out, (argb >> 8) & 0xFF);
  u8(out, (argb >> 16) & 0xFF);
  if (depth == 32) u8(out, argb >> 24);
}

void ddsHeader(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint32_t levels,
               uint32_t formatFlags, uint32_t fourCC, uint32_t alphaMask) {
  out.insert(out.end(), {'D', 'D', 'S', ' '});
  u32(out, 124);
  // The mip count flag 0x20000 is set only with more than one level, and the matching caps bits
  // below follow the same test.
  u32(out, 0x1 | 0x2 | 0x4 | 0x1000 | (levels > 1 ? 0x20000 : 0));
  u32(out, height);
  u32(out, width);
  u32(out, 0);  // pitch or linear size: the reader computes sizes itself
  u32(out, 0);
  u32(out, levels);
  for (int i = 0; i < 11; ++i) u32(out, 0);
  u32(out, 32);
  u32(out, formatFlags);
  u32(out, fourCC);
  // Bit 0x40 marks uncompressed texels. Without it the bit count and masks stay zero and the
  // fourCC alone tells the format.
  bool rgb = (formatFlags & 0x40) != 0;
  u32(out, rgb ? 32 : 0);
  u32(out, rgb ? 0x00FF0000 : 0);
  u32(out, rgb ? 0x0000FF00 : 0);
  u32(out, rgb ? 0x000000FF : 0);
  u32(out, rgb ? alphaMask : 0);
  u32(out, 0x1000 | (levels > 1 ? 0x400008 : 0));
  for (int i = 0; i < 4; ++i) u32(out, 0);
}

}  // namespace

std::vector<uint8_t> writeTga(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels,
                              const STgaOptions& options) {
  std::vector<uint8_t> out;
  bool grey = options.depth == 8;
  u8(out, options.idLength);
  u8(out, 0);
  u8(out, grey ? (options.rle ? 11 : 3) : (options.rle ? 10 : 2));
  for (int i = 0; i < 5; ++i) u8(out, 0);
  u16(out, 0);
  u16(out, 0);
  // u16 keeps the low 16 bits, so a width of 65536 would be written as 0.
  u16(out, width);
  u16(out, height);
  u8(out, options.depth);
  u8(out, (options.topDown ? 0x20 : 0) | (options.depth == 32 ? 8 : 0));
  for (uint32_t i = 0; i < options.idLength; ++i) u8(out, 0);
  // Rows in file order.
  std::vector<uint32_t> ordered;
  for (uint32_t row = 0; row < height; ++row) {
    // Bottom-up files start with the last row: with height 3, file row 0 is picture row 2. The
    // index is unchecked, so texels must hold at least width * height words.
    uint32_t y = options.topDown ? row : height - 1 - row;
    for (uint32_t x = 0; x < width; ++x) ordered.push_back(texels[static_cast<size_t>(y) * width + x]);
  }
  if (!options.rle) {
    for (uint32_t t : ordered) pixel(out, t, options.depth);
    return out;
  }
  // Runs of equal texels become run packets, the rest raw packets (at most
  // 128 texels each; packets may cross rows).
  size_t i = 0;
  while (i < ordered.size()) {
    // Whole 32-bit words are compared, so texels that differ only in bytes the depth drops don't
    // join a run.
    size_t run = 1;
    while (i + run < ordered.size() && run < 128 && ordered[i + run] == ordered[i]) ++run;
    if (run >= 2) {
      // The top bit marks a run and the low seven hold the count less one, so 128 texels give
      // 0xFF.
      u8(out, 0x80 | static_cast<uint32_t>(run - 1));
      pixel(out, ordered[i], options.depth);
      i += run;
      continue;
    }
    size_t raw = 1;
    // A raw packet stops before a texel that equals its successor, leaving the pair to start a
    // run. For A B C C C it takes A B (header 0x01), and the next pass writes C as a run of three
    // (0x82).
    while (i + raw < ordered.size() && raw < 128 &&
           !(i + raw + 1 < ordered.size() && ordered[i + raw] == ordered[i + raw + 1])) {
      ++raw;
    }
    u8(out, static_cast<uint32_t>(raw - 1));
    for (size_t k = 0; k < raw; ++k) pixel(out, ordered[i + k], options.depth);
    i += raw;
  }
  return out;
}

std::vector<uint8_t> writeDds32(uint32_t width, uint32_t height,
                                const std::vector<std::vector<uint32_t>>& levels, bool noAlpha) {
  std::vector<uint8_t> out;
  // 0x41 is the RGB flag plus the alpha flag. With noAlpha the texels' top byte is still written
  // as given; only the flag and the mask leave it out.
  ddsHeader(out, width, height, static_cast<uint32_t>(levels.size()), noAlpha ? 0x40 : 0x41, 0,
            noAlpha ? 0 : 0xFF000000u);
  for (const auto& level : levels) {
    for (uint32_t t : level) u32(out, t);
  }
  return out;
}

std::vector<uint8_t> writeDdsDxt(uint32_t dxt, uint32_t width, uint32_t height,
                                 const std::vector<std::vector<uint8_t>>& levels) {
  std::vector<uint8_t> out;
  // The constant holds D, X and T from the low byte up and the digit goes on top, so dxt 1 gives
  // 0x31545844, stored as "DXT1". dxt must be a single digit.
  ddsHeader(out, width, height, static_cast<uint32_t>(levels.size()), 0x4,
            0x00545844u | ((static_cast<uint32_t>('0') + dxt) << 24), 0);
  for (const auto& level : levels) out.insert(out.end(), level.begin(), level.end());
  return out;
}

std::vector<uint8_t> damagedImage(EDamagedImage kind) {
  // 5 x 3 equal texels, which run-length encoding turns into a single packet.
  const std::vector<uint32_t> picture(15, 0xFF336699u);
  // An 8 x 4 picture is two 4 x 4 blocks of 8 bytes in DXT1; the next level, 4 x 2, still fills
  // one block.
  std::vector<uint8_t> dxtLevel0(2 * 8, 0x55);
  std::vector<uint8_t> dxtLevel1(8, 0x55);
  auto putU32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  switch (kind) {
    case EDamagedImage::kTgaCutHeader: {
      auto bytes = writeTga(5, 3, picture);
      bytes.resize(10);
      return bytes;
    }
    case EDamagedImage::kTgaCutPixels: {
      auto bytes = writeTga(5, 3, picture);
      bytes.pop_back();
      return bytes;
    }
    case EDamagedImage::kTgaRunPastImage: {
      STgaOptions options;
      options.rle = true;
      auto bytes = writeTga(5, 3, picture, options);
      // With no image id the first packet header follows the 18-byte header directly. It was 0x8E,
      // a run of 15.
      bytes[18] = 0x80 | 127;
      return bytes;
    }
    case EDamagedImage::kTgaSizeBeyondBytes: {
      auto bytes = writeTga(5, 3, picture);
      bytes[12] = bytes[13] = bytes[14] = bytes[15] = 0xFF;
      return bytes;
    }
    case EDamagedImage::kTgaUnknownDepth: {
      auto bytes = writeTga(5, 3, picture);
      bytes[16] = 16;
      return bytes;
    }
    case EDamagedImage::kTgaColourMapped: {
      auto bytes = writeTga(5, 3, picture);
      bytes[2] = 1;
      return bytes;
    }
    case EDamagedImage::kDdsCutHeader: {
      auto bytes = writeDdsDxt(1, 8, 4, {dxtLevel0});
      bytes.resize(64);
      return bytes;
    }
    case EDamagedImage::kDdsBadHeaderSize: {
      auto bytes = writeDdsDxt(1, 8, 4, {dxtLevel0});
      putU32(bytes, 4, 100);
      return bytes;
    }
    case EDamagedImage::kDdsCutLevel: {
      auto bytes = writeDdsDxt(1, 8, 4, {dxtLevel0, dxtLevel1});
      bytes.pop_back();
      return bytes;
    }
    case EDamagedImage::kDdsTooManyLevels: {
      auto bytes = writeDdsDxt(1, 8, 4, {dxtLevel0, dxtLevel1});
      // Offset 28 is the level count; 8 x 4 halves down to 1 x 1 in four levels.
      putU32(bytes, 28, 9);
      return bytes;
    }
    case EDamagedImage::kDdsUnknownFourCC: {
      auto bytes = writeDdsDxt(1, 8, 4, {dxtLevel0});
      // Offset 87 is the last fourCC byte, the digit.
      bytes[87] = '2';
      return bytes;
    }
    case EDamagedImage::kDdsCubeMap: {
      auto bytes = writeDdsDxt(1, 8, 4, {dxtLevel0});
      // Offset 112 is the second caps word, which ddsHeader leaves zero: the cube map bit and all
      // six faces.
      putU32(bytes, 112, 0x200 | 0xFC00);
      return bytes;
    }
    case EDamagedImage::kDdsOddMasks: {
      auto bytes = writeDds32(2, 1, {{0x11223344, 0x55667788}});
      // Offset 92 is the red mask.
      putU32(bytes, 92, 0x0000F800);
      return bytes;
    }
  }
  // Reached only by a value outside the enumeration.
  return {};
}

// The list is kept by hand, so a new kind must be added here as well as to the switch above.
std::vector<EDamagedImage> allDamagedImages() {
  return {EDamagedImage::kTgaCutHeader,     EDamagedImage::kTgaCutPixels,
          EDamagedImage::kTgaRunPastImage,  EDamagedImage::kTgaSizeBeyondBytes,
          EDamagedImage::kTgaUnknownDepth,  EDamagedImage::kTgaColourMapped,
          EDamagedImage::kDdsCutHeader,     EDamagedImage::kDdsBadHeaderSize,
          EDamagedImage::kDdsCutLevel,      EDamagedImage::kDdsTooManyLevels,
          EDamagedImage::kDdsUnknownFourCC, EDamagedImage::kDdsCubeMap,
          EDamagedImage::kDdsOddMasks};
}

}  // namespace foliage_writer
