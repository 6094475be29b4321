/*
 * Builds a whole PNG in memory and can then write it to disk. The pixels become rows of bytes, the
 * rows are split into the blocks of a zlib stream, and that stream becomes the data of the middle
 * one of three chunks. Everything is appended to byte vectors, so the order of the calls is the
 * layout of the file. An empty vector from encodePng means refusal, and writePng relies on that to
 * stop before it opens its path.
 */
#include "frontend/png_writer_test_support.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// A stored deflate block holds at most this many bytes.
constexpr size_t kStoredBlockMax = 65535;

// Built on the first call and shared afterwards. Entry n is what byte n leaves after eight
// single-bit steps: for 128, seven shifts reach 1 and the eighth gives 0xEDB88320.
const std::array<uint32_t, 256>& crcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int32_t k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void putU16LittleEndian(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Length, type, data and the CRC over type and data.
void putChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  putU32(out, static_cast<uint32_t>(data.size()));
  // An index, not a pointer, because the appends below may move the buffer. It lies after the
  // length, which the CRC must not cover.
  const size_t typeAt = out.size();
  for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(type[i]));
  out.insert(out.end(), data.begin(), data.end());
  putU32(out, pngChunkCrc(out.data() + typeAt, out.size() - typeAt));
}

}  // namespace

// The first inversion undoes the last one of an earlier call, so passing that call's result as crc
// carries the sum on. The default 0 becomes all ones.
uint32_t pngChunkCrc(const uint8_t* data, size_t count, uint32_t crc) {
  const std::array<uint32_t, 256>& table = crcTable();
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) c = table[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t zlibAdler32(const uint8_t* data, size_t count) {
  constexpr uint32_t kModulus = 65521;
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < count; ++i) {
    // Reducing at each byte keeps both sums below 65521, so each fits its half of the result. The
    // single byte 97 gives a = 98 and b = 98, hence 0x00620062.
    a = (a + data[i]) % kModulus;
    b = (b + a) % kModulus;
  }
  return (b << 16) | a;
}

std::vector<uint8_t> encodePng(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  // The signs are tested before the casts, which would turn a negative size into a huge one.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return {};
  }
  // Each row: filter type 0 (none), then red, green, blue.
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = pixels[static_cast<size_t>(y) * width + x];
      raw.push_back(static_cast<uint8_t>(c >> 16));
      raw.push_back(static_cast<uint8_t>(c >> 8));
      raw.push_back(static_cast<uint8_t>(c));
    }
  }

  std::vector<uint8_t> zlib;
  zlib.push_back(0x78);  // deflate, 32 KiB window
  zlib.push_back(0x01);  // no dictionary, fastest; 0x7801 is a multiple of 31
  size_t at = 0;
  do {
    // 72,120 bytes of rows make one block of 65,535 and a last one of 6,585.
    const size_t count = std::min(kStoredBlockMax, raw.size() - at);
    const bool last = at + count == raw.size();
    zlib.push_back(last ? 0x01 : 0x00);  // BFINAL, BTYPE 00 (stored)
    putU16LittleEndian(zlib, static_cast<uint32_t>(count));
    // The length's complement, cut to 16 bits: 13 is followed by 0xFFF2.
    putU16LittleEndian(zlib, static_cast<uint32_t>(~count & 0xFFFFu));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + count));
    at += count;
  } while (at < raw.size());
  // Taken over the rows alone, without the block headers, and big-endian unlike the block lengths.
  putU32(zlib, zlibAdler32(raw.data(), raw.size()));

  std::vector<uint8_t> header;
  putU32(header, static_cast<uint32_t>(width));
  putU32(header, static_cast<uint32_t>(height));
  header.push_back(8);  // bits per sample
  header.push_back(2);  // colour type: RGB
  header.push_back(0);  // compression: deflate
  header.push_back(0);  // filter method 0
  header.push_back(0);  // not interlaced

  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  putChunk(file, "IHDR", header);
  putChunk(file, "IDAT", zlib);
  putChunk(file, "IEND", {});
  return file;
}

bool writePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  const std::vector<uint8_t> file = encodePng(width, height, pixels);
  if (file.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool wrote = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // The file is closed even after a short write, and a failed close counts as failure because
  // buffered bytes may only reach the disk then.
  return std::fclose(f) == 0 && wrote;
}
