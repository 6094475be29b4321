// Fuzz target: arbitrary bytes as an image file (TGA or DDS), read and, when
// accepted as 32-bit texels, given its mip chain.
//
// What counts as a finding: a crash or sanitizer report (a read past the
// bytes, a level written past its size); a refusal without a reason; an
// accepted image whose levels do not hold what its size says.

#include <cstdint>
#include <cstdlib>

#include "sys/d3d9/texture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SImage image;
  std::string error;
  if (!readImageFile(data, size, &image, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (image.levels.empty() || image.info.width == 0 || image.info.height == 0) std::abort();
  if (image.format == kFmtA8R8G8B8) {
    if (image.levels[0].size() != static_cast<size_t>(image.info.width) * image.info.height * 4) {
      std::abort();
    }
    // Large pictures are filtered only when small enough to keep runs short.
    if (static_cast<size_t>(image.info.width) * image.info.height <= 256 * 256) {
      buildMipChain(&image, 6);
      for (size_t level = 0; level < image.levels.size(); ++level) {
        size_t expected = static_cast<size_t>(mipSize(image.info.width, static_cast<uint32_t>(level))) *
                          mipSize(image.info.height, static_cast<uint32_t>(level)) * 4;
        if (image.levels[level].size() != expected) std::abort();
      }
    }
  }
  return 0;
}
