#pragma once

// A small PNG writer for test runs that keep a screen to look at: 8-bit
// RGB, no filtering, the image data in stored (uncompressed) deflate
// blocks. Every chunk and field is written one by one, big-endian as the
// format wants.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The chunk checksum: CRC-32 with the reflected polynomial 0xEDB88320,
/// started at all ones and inverted at the end (not the engine's hash CRC,
/// which runs most significant bit first without the final inversion).
uint32_t pngChunkCrc(const uint8_t* data, size_t count, uint32_t crc = 0);
/// The zlib stream's checksum over the uncompressed bytes.
uint32_t zlibAdler32(const uint8_t* data, size_t count);

/// The whole file for a width x height picture whose pixels (0xRRGGBB in
/// the low 24 bits, rows top first) are in pixels; empty when the sizes do
/// not match or are not positive.
std::vector<uint8_t> encodePng(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);
/// encodePng written to path; false when it cannot be encoded or written.
bool writePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& pixels);
