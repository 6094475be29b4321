// Writes the starting corpora of the codec fuzz targets: data compressed by
// each stored compression number (and the armour, cipher, Burrows-Wheeler and
// move-to-front encoders), wrapped in each target's input layout.
// The round-trip target starts from the plain samples.
//   make_seeds <decode corpus folder> <pipe corpus folder> <round-trip corpus folder>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/codec/codec.h"
#include "fuzz_support.h"

namespace {

using fuzz::Bytes;

Bytes textSample(size_t count) {
  static const char* const kWords[] = {"bass ", "lure ", "reel ", "cast ", "lake ", "weed\n"};
  Bytes bytes;
  uint32_t state = 7;
  while (bytes.size() < count) {
    state = state * 1103515245u + 12345u;
    const char* word = kWords[(state >> 16) % 6];
    bytes.insert(bytes.end(), word, word + std::char_traits<char>::length(word));
  }
  bytes.resize(count);
  return bytes;
}

std::vector<Bytes> samples() {
  std::vector<Bytes> list;
  list.push_back({});
  list.push_back({'A'});
  list.push_back(textSample(300));
  list.push_back(textSample(5000));
  list.push_back(Bytes(600, 0));
  fuzz::CRng rng(5);
  Bytes noise(400);
  for (uint8_t& byte : noise) {
    byte = static_cast<uint8_t>(rng.next());
  }
  list.push_back(noise);
  // Long enough to fill the LZW dictionary (8192 codes) and span DBC and
  // Burrows-Wheeler blocks.
  Bytes mixed = textSample(40000);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  mixed.insert(mixed.end(), 9000, 0x55);
  list.push_back(mixed);
  return list;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  return std::fclose(file) == 0;
}

Bytes encode(CCodec* codec, const Bytes& plain) {
  fuzz::SDriveResult run = fuzz::driveStream(codec, plain.data(), plain.size(), nullptr);
  destroyCodec(codec);
  return run.output;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_seeds <decode folder> <pipe folder> <round-trip folder>\n");
    return 2;
  }
  const std::string decodeFolder = argv[1];
  const std::string pipeFolder = argv[2];
  const std::string roundTripFolder = argv[3];
  const std::vector<Bytes> plains = samples();
  int32_t written = 0;
  for (int32_t selector = 0; selector < 15; ++selector) {
    for (size_t k = 0; k < plains.size(); ++k) {
      CCodec* encoder;
      if (selector < kCompressionCount) {
        encoder = getCompressor(selector, true);
      } else {
        const int32_t types[4] = {kCodecBurrowsWheeler, kCodecMoveToFront, kCodecArmour,
                                  kCodecCipher};
        encoder = getCodec(types[selector - kCompressionCount], true);
      }
      Bytes encoded = encode(encoder, plains[k]);
      Bytes decodeSeed = {static_cast<uint8_t>(selector), static_cast<uint8_t>(k * 37)};
      decodeSeed.insert(decodeSeed.end(), encoded.begin(), encoded.end());
      const std::string name = std::to_string(selector) + "_" + std::to_string(k);
      written += writeFile(decodeFolder + "/" + name, decodeSeed) ? 1 : 0;
      if (selector < kCompressionCount) {
        // Read a little, seek back, seek to the end, read on.
        Bytes pipeSeed = {static_cast<uint8_t>(selector), static_cast<uint8_t>(k), 6,
                          0x03 | (9 << 3), 0x04 | (2 << 3), 0x06 | (1 << 3), 0x04 | (20 << 3),
                          0x07 | (5 << 3), 0x03 | (31 << 3)};
        pipeSeed.insert(pipeSeed.end(), encoded.begin(), encoded.end());
        written += writeFile(pipeFolder + "/" + name, pipeSeed) ? 1 : 0;
        Bytes roundTripSeed = {static_cast<uint8_t>(selector), static_cast<uint8_t>(k * 11)};
        roundTripSeed.insert(roundTripSeed.end(), plains[k].begin(), plains[k].end());
        written += writeFile(roundTripFolder + "/" + name, roundTripSeed) ? 1 : 0;
      }
    }
  }
  std::printf("%d seed files written\n", written);
  return 0;
}
