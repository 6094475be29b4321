/*
 * Turns a TGA or DDS file held in memory into an SImage and uploads that as a texture.
 * readImageFile picks the reader by the file's first bytes; uncompressed pixels come out as
 * A8R8G8B8 words, while DXT levels stay in blocks. createTextureFromFileInMemory settles the
 * number of levels and, when the file has too few, decodes blocks to A8R8G8B8 and has
 * buildMipChain make the rest. Each made level is filtered from the one above it, by halve where
 * both edges halve exactly and by reduce otherwise. The readers answer false on failure and leave
 * a reason through refuse.
 */
#include "sys/d3d9/texture_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sys/d3d9/dxt_decode.h"

namespace {

// Both readers put the value together byte by byte, so the file's little-endian fields read the
// same on any host and at any alignment.
uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Returns false so that a reader can refuse and return in one statement; error may be null.
bool refuse(std::string* error, const char* reason) {
  if (error != nullptr) *error = reason;
  return false;
}

// Meant for the DXT formats only: any format other than DXT1 gets 16.
uint32_t dxtBlockBytes(EFormat format) { return format == kFmtDxt1 ? 8 : 16; }

// Edges that are not a multiple of four round up to whole blocks: a 5 x 5 DXT1 level takes 2 x 2
// blocks of 8 bytes, 32 in all.
size_t levelBytes(EFormat format, uint32_t width, uint32_t height) {
  if (format == kFmtDxt1 || format == kFmtDxt3 || format == kFmtDxt5) {
    return static_cast<size_t>((width + 3) / 4) * ((height + 3) / 4) * dxtBlockBytes(format);
  }
  return static_cast<size_t>(width) * height * 4;
}

// index counts texels, not bytes. The word is stored in the host's byte order, which on a
// little-endian machine is blue, green, red, alpha.
void putTexel(std::vector<uint8_t>& level, size_t index, uint32_t argb) {
  std::memcpy(level.data() + index * 4, &argb, 4);
}

// Works in two passes: raw first receives the texels in file order, whether they were stored
// plainly or in runs, then the second pass puts rows and columns the right way round and widens
// each texel to ARGB.
bool readTga(const uint8_t* data, size_t size, SImage* image, std::string* error) {
  if (size < 18) return refuse(error, "TGA header cut short");
  uint32_t idLength = data[0];
  uint32_t mapType = data[1];
  uint32_t type = data[2];
  uint32_t mapLength = readU16(data + 5);
  uint32_t mapEntryBits = data[7];
  uint32_t width = readU16(data + 12);
  uint32_t height = readU16(data + 14);
  uint32_t depth = data[16];
  uint32_t descriptor = data[17];
  // Types 2 and 3 are plain colour and grey, 10 and 11 the same in run-length packets.
  if (type != 2 && type != 3 && type != 10 && type != 11) return refuse(error, "TGA type not taken");
  if (mapType > 1) return refuse(error, "TGA colour map type unknown");
  bool grey = type == 3 || type == 11;
  if ((grey && depth != 8) || (!grey && depth != 24 && depth != 32)) {
    return refuse(error, "TGA pixel depth not taken");
  }
  if (width == 0 || height == 0) return refuse(error, "TGA image empty");
  // The image id and the colour map lie between header and pixels and are skipped. Map entries
  // round up to whole bytes, so 15-bit entries take 2 bytes each.
  size_t offset = 18 + idLength;
  if (mapType == 1) offset += static_cast<size_t>(mapLength) * ((mapEntryBits + 7) / 8);
  // From here on offset stays at or below size, which keeps the unsigned size - offset from
  // wrapping.
  if (offset > size) return refuse(error, "TGA header cut short");
  uint32_t bytesPerPixel = depth / 8;
  size_t pixels = static_cast<size_t>(width) * height;
  // The bytes bound the picture before anything is allocated for it: raw
  // texels take bytesPerPixel each, a run packet of 1 + bytesPerPixel bytes
  // at most 128 texels.
  size_t available = size - offset;
  // Dividing the available bytes avoids a product that could overflow. For runs the extra 128
  // covers the remainder of the division: 10 bytes at 3 bytes per texel allow 10 / 4 * 128 + 128 =
  // 384 texels at most.
  if ((type == 2 || type == 3) ? available / bytesPerPixel < pixels
                               : available / (1 + bytesPerPixel) * 128 + 128 < pixels) {
    return refuse(error, "TGA pixels cut short");
  }
  std::vector<uint8_t> raw(pixels * bytesPerPixel);
  if (type == 2 || type == 3) {
    if (size - offset < raw.size()) return refuse(error, "TGA pixels cut short");
    std::memcpy(raw.data(), data + offset, raw.size());
  } else {
    size_t written = 0;
    // Packets are unpacked into one long array, so a run may cross from one row into the next;
    // only the end of the image stops it.
    while (written < pixels) {
      if (offset >= size) return refuse(error, "TGA run cut short");
      uint32_t header = data[offset++];
      // The low seven bits hold the count less one, giving 1 to 128 texels.
      size_t count = (header & 0x7F) + 1;
      if (count > pixels - written) return refuse(error, "TGA run past the image");
      // With the top bit set one texel follows and is repeated count times; otherwise count
      // separate texels follow.
      if (header & 0x80) {
        if (size - offset < bytesPerPixel) return refuse(error, "TGA run cut short");
        for (size_t i = 0; i < count; ++i) {
          std::memcpy(raw.data() + (written + i) * bytesPerPixel, data + offset, bytesPerPixel);
        }
        offset += bytesPerPixel;
      } else {
        if ((size - offset) / bytesPerPixel < count) return refuse(error, "TGA run cut short");
        std::memcpy(raw.data() + written * bytesPerPixel, data + offset, count * bytesPerPixel);
        offset += count * bytesPerPixel;
      }
      written += count;
    }
  }
  // Without this bit the file's first row is the bottom one: in a picture 4 high, output row 0
  // then comes from stored row 3.
  bool topDown = (descriptor & 0x20) != 0;
  bool rightToLeft = (descriptor & 0x10) != 0;
  image->format = kFmtA8R8G8B8;
  // info keeps the format the file had, while image->format names what the levels hold after
  // decoding.
  image->info = {width, height, 1, grey ? kFmtL8 : depth == 32 ? kFmtA8R8G8B8 : kFmtR8G8B8};
  image->levels.assign(1, std::vector<uint8_t>(pixels * 4));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // 32-bit texels left to right are stored blue, green, red, alpha: the
  // bytes of the level's own little-endian words, a row at a time.
  const bool rowsAsStored = !grey && depth == 32 && !rightToLeft;
#else
  // On other hosts the stored byte order is not that of the words, so each texel goes through the
  // shifts below.
  const bool rowsAsStored = false;
#endif
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t sourceY = topDown ? y : height - 1 - y;
    if (rowsAsStored) {
      std::memcpy(image->levels[0].data() + static_cast<size_t>(y) * width * 4,
                  raw.data() + static_cast<size_t>(sourceY) * width * 4, static_cast<size_t>(width) * 4);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t sourceX = rightToLeft ? width - 1 - x : x;
      const uint8_t* p = raw.data() + (static_cast<size_t>(sourceY) * width + sourceX) * bytesPerPixel;
      uint32_t argb;
      if (grey) {
        argb = 0xFF000000u | (p[0] << 16) | (p[0] << 8) | p[0];
      } else {
        // A 24-bit texel has no fourth byte and becomes opaque.
        uint32_t a = depth == 32 ? p[3] : 0xFF;
        argb = (a << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
      }
      putTexel(image->levels[0], static_cast<size_t>(y) * width + x, argb);
    }
  }
  return true;
}

// An 8-bit field's shift from its mask; -1 for a mask that is not one.
int32_t maskShift(uint32_t mask) {
  // Only a full byte on a byte boundary passes: 0x00FF0000 gives 16, while 0xF800 and 0 give -1.
  for (int32_t shift = 0; shift <= 24; shift += 8) {
    if (mask == (0xFFu << shift)) return shift;
  }
  return -1;
}

bool readDds(const uint8_t* data, size_t size, SImage* image, std::string* error) {
  if (size < 128) return refuse(error, "DDS header cut short");
  // The two fixed sizes are those of the header and of the pixel format inside it; with the four
  // magic bytes the header ends at 128, where the pixels start.
  if (readU32(data + 4) != 124 || readU32(data + 76) != 32) return refuse(error, "DDS header sizes wrong");
  uint32_t flags = readU32(data + 8);
  uint32_t height = readU32(data + 12);
  uint32_t width = readU32(data + 16);
  // The count field means something only when its flag is set; a count of 0 is taken as 1 further
  // down.
  uint32_t mipCount = (flags & 0x20000) != 0 ? readU32(data + 28) : 1;
  uint32_t formatFlags = readU32(data + 80);
  uint32_t fourCC = readU32(data + 84);
  uint32_t caps2 = readU32(data + 112);
  if ((caps2 & 0x200) != 0 || (caps2 & 0x200000) != 0) return refuse(error, "DDS cube or volume not taken");
  // The limit also keeps the size sums below small enough: a 16384 x 16384 level of 4 bytes per
  // texel is 1 GiB.
  if (width == 0 || height == 0 || width > 16384 || height > 16384) return refuse(error, "DDS size not taken");
  if (mipCount == 0) mipCount = 1;
  if (mipCount > fullMipCount(width, height)) return refuse(error, "DDS mip count past the chain");
  EFormat format = kFmtUnknown;
  // Shifts of red, green, blue and alpha within a stored word, in that order; the masks in the
  // header may replace them.
  int32_t shifts[4] = {16, 8, 0, 24};
  bool hasAlpha = true;
  if (formatFlags & 0x4) {
    // The code is four characters read as a little-endian word, so the first letter sits in the
    // low byte.
    if (fourCC == 0x31545844u) format = kFmtDxt1;
    else if (fourCC == 0x33545844u) format = kFmtDxt3;
    else if (fourCC == 0x35545844u) format = kFmtDxt5;
    else return refuse(error, "DDS four-character code not taken");
  } else if ((formatFlags & 0x40) && readU32(data + 88) == 32) {
    format = kFmtA8R8G8B8;
    for (int i = 0; i < 3; ++i) {
      // The three colour masks follow one another from byte 92, and the channels may come in any
      // order as long as each is a whole byte.
      shifts[i] = maskShift(readU32(data + 92 + 4 * i));
      if (shifts[i] < 0) return refuse(error, "DDS colour masks not taken");
    }
    uint32_t alphaMask = readU32(data + 104);
    // Alpha counts only if the header both flags it and gives it a mask; otherwise the texels
    // become opaque and info says X8R8G8B8.
    hasAlpha = (formatFlags & 0x1) != 0 && alphaMask != 0;
    if (hasAlpha) {
      shifts[3] = maskShift(alphaMask);
      if (shifts[3] < 0) return refuse(error, "DDS alpha mask not taken");
    }
  } else {
    return refuse(error, "DDS pixel format not taken");
  }
  image->format = format;
  image->info = {width, height, mipCount,
                 format == kFmtA8R8G8B8 && !hasAlpha ? kFmtX8R8G8B8 : format};
  image->levels.clear();
  size_t offset = 128;
  for (uint32_t level = 0; level < mipCount; ++level) {
    uint32_t w = mipSize(width, level);
    uint32_t h = mipSize(height, level);
    size_t bytes = levelBytes(format, w, h);
    // offset grows only by bytes checked here, so the subtraction cannot wrap, and nothing is
    // allocated for a level the file does not hold. After a refusal image keeps the levels read so
    // far, so the return value decides whether it may be used.
    if (size - offset < bytes) return refuse(error, "DDS level cut short");
    std::vector<uint8_t> pixels(data + offset, data + offset + bytes);
    offset += bytes;
    if (format == kFmtA8R8G8B8) {
      // Reordering in place works because each texel is read whole before its own four bytes are
      // written. With red in the low byte, the word 0xFF332211 becomes 0xFF112233.
      for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        uint32_t word = readU32(pixels.data() + i * 4);
        uint32_t a = hasAlpha ? (word >> shifts[3]) & 0xFF : 0xFF;
        uint32_t argb = (a << 24) | (((word >> shifts[0]) & 0xFF) << 16) |
                        (((word >> shifts[1]) & 0xFF) << 8) | ((word >> shifts[2]) & 0xFF);
        putTexel(pixels, i, argb);
      }
    }
    image->levels.push_back(std::move(pixels));
  }
  return true;
}

// Weights of the triangle filter from a source edge to a destination edge:
// destination texel i takes the taps from first[i] to first[i + 1] of the
// list (source index, weight), in the order they are summed.
struct SFilterTap {
  uint32_t source;
  float weight;
};
// first has one entry more than there are destination texels, so that the end of the last texel's
// taps can be looked up like the others.
struct SFilterTaps {
  std::vector<uint32_t> first;
  std::vector<SFilterTap> taps;
};
// From 4 texels to 2 the scale is 2 and texel 0 is centred at 1.0. Source positions -1 to 2 weigh
// 0.25, 0.75, 0.75 and 0.25, which become 1/8, 3/8, 3/8 and 1/8 on sources 0, 0, 1 and 2.
void filterTaps(uint32_t source, uint32_t dest, SFilterTaps* out) {
  out->first.assign(1, 0);
  out->taps.clear();
  float scale = static_cast<float>(source) / static_cast<float>(dest);
  for (uint32_t i = 0; i < dest; ++i) {
    float centre = (static_cast<float>(i) + 0.5f) * scale;
    int32_t first = static_cast<int32_t>(std::floor(centre - scale));
    int32_t last = static_cast<int32_t>(std::ceil(centre + scale));
    float total = 0.0f;
    const size_t begin = out->taps.size();
    for (int32_t j = first; j <= last; ++j) {
      float distance = std::fabs(static_cast<float>(j) + 0.5f - centre);
      float weight = 1.0f - distance / scale;
      // The floor and ceiling can reach past the triangle, where the weight is zero or negative;
      // such positions get no tap.
      if (weight <= 0.0f) continue;
      // Mirrored edges: texel -1 is texel 0, texel n is texel n - 1.
      int32_t n = static_cast<int32_t>(source);
      int32_t m = j;
      while (m < 0 || m >= n) m = m < 0 ? -1 - m : 2 * n - 1 - m;
      out->taps.push_back({static_cast<uint32_t>(m), weight});
      total += weight;
    }
    // Dividing by the total makes the weights sum to 1, up to rounding, so an even area keeps its
    // brightness.
    for (size_t t = begin; t < out->taps.size(); ++t) out->taps[t].weight /= total;
    out->first.push_back(static_cast<uint32_t>(out->taps.size()));
  }
}

// The four channels of a texel side by side: each lane rounds as the same
// scalar sum would, so the levels do not depend on how wide the machine is.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef uint8_t Byte4 __attribute__((vector_size(4)));

// Sixteen bits hold the sums of halve: one row reaches 8 * 255 = 2040, and both directions with
// the rounding term 64 * 255 + 32 = 16352.
typedef uint16_t Short4 __attribute__((vector_size(8)));
typedef uint16_t Short8 __attribute__((vector_size(16)));
typedef uint8_t Byte16 __attribute__((vector_size(16)));

// Halving both ways: every texel weighs its 4 x 4 neighbourhood by 1 3 3 1
// across and down (edges mirrored), a sum of whole numbers up to 64 * 255.
// The float path computes the same sums exactly (eighths, then sixty-fourths
// of bytes) and rounds them alike, so this gives the same bytes, in a third
// of the time. rows is scratch kept between levels.
void halve(const std::vector<uint8_t>& source, uint32_t width, uint32_t height, std::vector<Short4>& rows,
           std::vector<uint8_t>* out) {
  // Both edges have to be even and not zero; buildMipChain calls this only when each is exactly
  // twice the new one.
  const uint32_t newWidth = width / 2;
  const uint32_t newHeight = height / 2;
  rows.resize(static_cast<size_t>(newWidth) * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* line = source.data() + static_cast<size_t>(y) * width * 4;
    Short4* into = rows.data() + static_cast<size_t>(y) * newWidth;
    auto texel = [line](uint32_t x) {
      Byte4 bytes;
      std::memcpy(&bytes, line + 4 * x, 4);
      return __builtin_convertvector(bytes, Short4);
    };
    // The first and last columns, where a neighbour falls outside and the edge texel stands in for
    // it. With newWidth 1 both sides are mirrored in the one call.
    auto edge = [&](uint32_t x) {
      const uint32_t left = x == 0 ? 0 : 2 * x - 1;
      const uint32_t right = x + 1 == newWidth ? width - 1 : 2 * x + 2;
      into[x] = texel(left) + texel(right) + 3 * (texel(2 * x) + texel(2 * x + 1));
    };
    edge(0);
    // Inside the row the four texels lie side by side: one 16-byte load,
    // weighed 1 3 | 3 1 in two halves and the halves added.
    const Short8 firstHalf = {1, 1, 1, 1, 3, 3, 3, 3};
    const Short8 secondHalf = {3, 3, 3, 3, 1, 1, 1, 1};
    for (uint32_t x = 1; x + 1 < newWidth; ++x) {
      Byte16 bytes;
      // The load starts at texel 2x - 1 and ends at 2x + 2. The last x here is newWidth - 2, so it
      // ends at texel width - 2, inside the row.
      std::memcpy(&bytes, line + 4 * (2 * x - 1), 16);
      const Short8 low = __builtin_convertvector(__builtin_shufflevector(bytes, bytes, 0, 1, 2, 3, 4, 5, 6, 7), Short8);
      const Short8 high =
          __builtin_convertvector(__builtin_shufflevector(bytes, bytes, 8, 9, 10, 11, 12, 13, 14, 15), Short8);
      const Short8 sum = low * firstHalf + high * secondHalf;
      into[x] = __builtin_shufflevector(sum, sum, 0, 1, 2, 3) + __builtin_shufflevector(sum, sum, 4, 5, 6, 7);
    }
    if (newWidth > 1) edge(newWidth - 1);
  }
  out->resize(static_cast<size_t>(newWidth) * newHeight * 4);
  for (uint32_t y = 0; y < newHeight; ++y) {
    // Output row 1 takes rows 1, 2, 3 and 4; at the top and bottom the missing row is replaced by
    // the nearest one there is.
    const Short4* above = rows.data() + static_cast<size_t>(y == 0 ? 0 : 2 * y - 1) * newWidth;
    const Short4* upper = rows.data() + static_cast<size_t>(2 * y) * newWidth;
    const Short4* lower = upper + newWidth;
    const Short4* below = rows.data() + static_cast<size_t>(y + 1 == newHeight ? height - 1 : 2 * y + 2) * newWidth;
    uint8_t* line = out->data() + static_cast<size_t>(y) * newWidth * 4;
    for (uint32_t x = 0; x < newWidth; ++x) {
      // 32 is half of 64, so the shift rounds to the nearest: an even area of 200 gives 12800 +
      // 32, and shifted by six that is 200 again.
      const Short4 sum = above[x] + below[x] + 3 * (upper[x] + lower[x]) + 32;
      const Byte4 texel = __builtin_convertvector(sum >> 6, Byte4);
      std::memcpy(line + 4 * x, &texel, 4);
    }
  }
}

// One level from the one above it: across each row into floats, then down
// the columns, rounded to the nearest byte at the end. rows is scratch kept
// between levels.
void reduce(const std::vector<uint8_t>& source, uint32_t width, uint32_t height, uint32_t newWidth,
            uint32_t newHeight, std::vector<Float4>& rows, std::vector<uint8_t>* out) {
  SFilterTaps across;
  SFilterTaps down;
  filterTaps(width, newWidth, &across);
  filterTaps(height, newHeight, &down);
  // One buffer holds the filtered rows and, after them, a line wide enough for a source row or an
  // output row. It is sized once, before row points into it.
  rows.resize(static_cast<size_t>(newWidth) * height + std::max(width, newWidth));
  // The source row as floats first: each texel feeds several taps.
  Float4* const row = rows.data() + static_cast<size_t>(newWidth) * height;
  bool fourTaps = true;
  // The width can halve although the height does not, as from 4 x 3 to 2 x 1: four taps across,
  // but five down. A single column with another count sends all rows through the general loop.
  for (uint32_t x = 0; x < newWidth && fourTaps; ++x) fourTaps = across.first[x + 1] - across.first[x] == 4;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* line = source.data() + static_cast<size_t>(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x) {
      Byte4 texel;
      std::memcpy(&texel, line + 4 * x, 4);
      row[x] = __builtin_convertvector(texel, Float4);
    }
    Float4* into = rows.data() + static_cast<size_t>(y) * newWidth;
    if (fourTaps) {
      // Halving: four taps for every texel, the same sums unrolled.
      const SFilterTap* tap = across.taps.data();
      // Stepping by four relies on the taps lying in destination order without gaps, as filterTaps
      // appends them.
      for (uint32_t x = 0; x < newWidth; ++x, tap += 4) {
        Float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
        sum += tap[0].weight * row[tap[0].source];
        sum += tap[1].weight * row[tap[1].source];
        sum += tap[2].weight * row[tap[2].source];
        sum += tap[3].weight * row[tap[3].source];
        into[x] = sum;
      }
      continue;
    }
    for (uint32_t x = 0; x < newWidth; ++x) {
      Float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
      for (uint32_t t = across.first[x]; t < across.first[x + 1]; ++t) {
        const SFilterTap tap = across.taps[t];
        sum += tap.weight * row[tap.source];
      }
      into[x] = sum;
    }
  }
  out->resize(static_cast<size_t>(newWidth) * newHeight * 4);
  Float4* const sums = row;  // the source row is done with: one output row of sums
  for (uint32_t y = 0; y < newHeight; ++y) {
    for (uint32_t x = 0; x < newWidth; ++x) sums[x] = Float4{0.0f, 0.0f, 0.0f, 0.0f};
    // Row by row down the taps: each pass runs along memory.
    for (uint32_t t = down.first[y]; t < down.first[y + 1]; ++t) {
      const SFilterTap tap = down.taps[t];
      // In the down list a tap's source is a row number, not a column.
      const Float4* from = rows.data() + static_cast<size_t>(tap.source) * newWidth;
      for (uint32_t x = 0; x < newWidth; ++x) sums[x] += tap.weight * from[x];
    }
    uint8_t* line = out->data() + static_cast<size_t>(y) * newWidth * 4;
    // Rounded to the nearest, halves up, and clamped to a byte: truncation
    // is the floor for every sum that is not clamped to 0 anyway.
    for (uint32_t x = 0; x < newWidth; ++x) {
      Int4 v = __builtin_convertvector(sums[x] + 0.5f, Int4);
      v = v < 0 ? 0 : v;
      // The clamp has to come before the narrowing, which keeps only the low eight bits and would
      // turn 256 into 0.
      v = v > 255 ? 255 : v;
      const Byte4 texel = __builtin_convertvector(v, Byte4);
      std::memcpy(line + 4 * x, &texel, 4);
    }
  }
}

}  // namespace

// Counts levels until the longer edge is 1: 8 x 2 gives 8, 4, 2, 1 and so 4. Two zero edges still
// give 1.
uint32_t fullMipCount(uint32_t width, uint32_t height) {
  uint32_t count = 1;
  uint32_t edge = std::max(width, height);
  while (edge > 1) {
    edge >>= 1;
    ++count;
  }
  return count;
}

bool readImageFile(const void* data, size_t size, SImage* image, std::string* error) {
  *image = SImage{};
  if (data == nullptr) return refuse(error, "no data");
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // TGA has no magic at its start, so whatever does not begin as DDS is tried as TGA and left to
  // that reader's header checks.
  if (size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0) return readDds(bytes, size, image, error);
  return readTga(bytes, size, image, error);
}

// Rebuilds each level after the first from level 0 down, replacing those the file brought. Images
// still in blocks are left untouched.
void buildMipChain(SImage* image, uint32_t levelCount) {
  if (image->format != kFmtA8R8G8B8 || image->levels.empty()) return;
  levelCount = std::min(levelCount, fullMipCount(image->info.width, image->info.height));
  // The list gets its final size before the loop, because the loop holds references to two of its
  // elements at once. A smaller levelCount cuts the chain.
  image->levels.resize(levelCount);
  std::vector<Float4> rows;
  std::vector<Short4> halves;
  for (uint32_t level = 1; level < levelCount; ++level) {
    const uint32_t width = mipSize(image->info.width, level - 1);
    const uint32_t height = mipSize(image->info.height, level - 1);
    const uint32_t newWidth = mipSize(image->info.width, level);
    const uint32_t newHeight = mipSize(image->info.height, level);
    // An odd edge fails this test: no whole number doubled gives 5, so a height of 5 goes to
    // reduce.
    if (width == 2 * newWidth && height == 2 * newHeight) {
      halve(image->levels[level - 1], width, height, halves, &image->levels[level]);
    } else {
      reduce(image->levels[level - 1], width, height, newWidth, newHeight, rows, &image->levels[level]);
    }
  }
}

// texture has to be a valid pointer and stays null unless the whole upload succeeds; info and
// error may be null. The filter argument is ignored, and error is written only when reading the
// file fails.
HRESULT createTextureFromFileInMemory(IRenderDevice* device, const void* data, size_t size,
                                      uint32_t levels, EPool pool, uint32_t /*filter*/,
                                      IRenderTexture** texture, SImageInfo* info,
                                      std::string* error) {
  *texture = nullptr;
  SImage image;
  if (device == nullptr || !readImageFile(data, size, &image, error)) return kErrInvalidCall;
  uint32_t full = fullMipCount(image.info.width, image.info.height);
  // 0 asks for the full chain and larger requests are cut to it: a 16 x 16 image asked for 9
  // levels gets 5.
  uint32_t count = levels == 0 ? full : std::min(levels, full);
  // A file with enough levels is uploaded with its own; those beyond count are left out.
  if (image.levels.size() < count) {
    if (image.format != kFmtA8R8G8B8) {
      // Block levels are not made here: the image goes up decoded instead.
      std::vector<uint8_t> decoded(static_cast<size_t>(image.info.width) * image.info.height * 4);
      decodeDxtLevel(image.format, image.info.width, image.info.height, image.levels[0].data(),
                     reinterpret_cast<uint32_t*>(decoded.data()));
      // The file's smaller block levels are dropped here, since they no longer match the decoded
      // format.
      image.levels.assign(1, std::move(decoded));
      image.format = kFmtA8R8G8B8;
    }
    buildMipChain(&image, count);
  }
  IRenderTexture* made = nullptr;
  HRESULT result = device->createTexture(image.info.width, image.info.height, count, 0,
                                         image.format, pool, &made);
  if (failed(result)) return result;
  // Taken from image.format after a possible decode, so it describes what is uploaded and not what
  // the file held.
  bool blocks = image.format != kFmtA8R8G8B8;
  for (uint32_t level = 0; level < count; ++level) {
    uint32_t w = mipSize(image.info.width, level);
    uint32_t h = mipSize(image.info.height, level);
    // A compressed level is copied by rows of blocks: 10 x 10 in DXT1 is 3 rows of 3 * 8 = 24
    // bytes.
    uint32_t rows = blocks ? (h + 3) / 4 : h;
    size_t rowBytes = blocks ? static_cast<size_t>((w + 3) / 4) * dxtBlockBytes(image.format)
                             : static_cast<size_t>(w) * 4;
    SLockedRect locked{};
    result = made->lockRect(level, &locked, nullptr, 0);
    if (failed(result)) {
      // The half-filled texture is given back, and the caller's pointer is still null.
      made->release();
      return result;
    }
    for (uint32_t row = 0; row < rows; ++row) {
      // The levels are packed tightly while the locked memory has its own pitch, so each row is
      // placed separately.
      std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(row) * locked.pitch,
                  image.levels[level].data() + row * rowBytes, rowBytes);
    }
    made->unlockRect(level);
  }
  // info describes the file, not the texture: a DXT1 file that was decoded to make its levels
  // still reports DXT1 and its own mip count.
  if (info != nullptr) *info = image.info;
  *texture = made;
  return kResultOk;
}
