#pragma once

// Test helpers for the codecs: drive a codec through its protocol with the
// input handed over in pieces and the output taken in small buffers, and
// build sample data.

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/codec/codec.h"
#include "base/io/memory_stream.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;

struct SRunResult {
  bool ok = false;
  Bytes output;
};

/// Runs reset, convert (input appended inChunk bytes at a time, output taken
/// outChunk bytes at a time) and finish. Bytes a codec leaves unconsumed stay
/// in front of the next piece, as the protocol promises.
inline SRunResult runCodec(CCodec* codec, const Bytes& input, int32_t inChunk = 1 << 30,
                           int32_t outChunk = 1 << 16) {
  SRunResult run;
  codec->reset();
  Bytes pending;
  size_t offset = 0;
  std::vector<uint8_t> out(static_cast<size_t>(outChunk));
  int32_t guard = 0;
  do {
    size_t take = input.size() - offset;
    if (take > static_cast<size_t>(inChunk)) {
      take = static_cast<size_t>(inChunk);
    }
    pending.insert(pending.end(), input.begin() + static_cast<std::ptrdiff_t>(offset),
                   input.begin() + static_cast<std::ptrdiff_t>(offset + take));
    offset += take;
    for (;;) {
      static const uint8_t kNothing = 0;  // an empty but open stream
      CInStreamMemory in(pending.empty() ? &kNothing : pending.data(),
                         static_cast<int32_t>(pending.size()));
      COutStreamMemory target(out.data(), outChunk);
      int32_t result = codec->convert(&in, &target);
      run.output.insert(run.output.end(), out.begin(), out.begin() + target.tell());
      int32_t consumed = in.tell();
      pending.erase(pending.begin(), pending.begin() + consumed);
      if (result == kCodecFailed || ++guard > 10000000) {
        return run;
      }
      if (result == kCodecInputUsed) {
        break;
      }
    }
  } while (offset < input.size());
  for (;;) {
    COutStreamMemory target(out.data(), outChunk);
    int32_t result = codec->finish(&target);
    run.output.insert(run.output.end(), out.begin(), out.begin() + target.tell());
    if (result == kCodecFailed || ++guard > 10000000) {
      return run;
    }
    if (result == kCodecDone) {
      break;
    }
  }
  run.ok = true;
  return run;
}

/// Compresses (or decompresses) with a fresh codec of a compression number.
inline SRunResult runNumber(int32_t number, bool compress, const Bytes& input,
                            int32_t inChunk = 1 << 30, int32_t outChunk = 1 << 16) {
  CCodec* codec = getCompressor(number, compress);
  SRunResult run = runCodec(codec, input, inChunk, outChunk);
  destroyCodec(codec);
  return run;
}

/// Deterministic pseudo-random bytes.
inline Bytes randomBytes(size_t count, uint32_t seed) {
  Bytes bytes(count);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

/// Text-like bytes: words from a small vocabulary, so most methods shrink it.
inline Bytes textBytes(size_t count) {
  static const char* const kWords[] = {"bass ", "lure ", "reel ", "cast ", "lake ",
                                       "weed ", "rod ",  "line ", "hook ", "boat\n"};
  Bytes bytes;
  uint32_t state = 12345;
  while (bytes.size() < count) {
    state = state * 1103515245u + 12345u;
    const char* word = kWords[(state >> 16) % 10];
    bytes.insert(bytes.end(), word, word + std::strlen(word));
  }
  bytes.resize(count);
  return bytes;
}

/// The sample inputs every codec must round-trip.
inline std::vector<Bytes> sampleInputs() {
  std::vector<Bytes> samples;
  samples.push_back({});
  samples.push_back({0x41});
  samples.push_back({0x00});
  samples.push_back({0xFF});
  samples.push_back(Bytes(5000, 0x00));
  samples.push_back(Bytes(20000, 0xAB));
  samples.push_back(randomBytes(3, 1));
  samples.push_back(randomBytes(20000, 2));
  samples.push_back(textBytes(30000));
  Bytes ramp;
  for (int32_t i = 0; i < 70000; ++i) {
    ramp.push_back(static_cast<uint8_t>(i * 7 + (i >> 9)));
  }
  samples.push_back(ramp);
  Bytes runs;
  for (int32_t i = 0; i < 400; ++i) {
    runs.insert(runs.end(), static_cast<size_t>(i % 300), static_cast<uint8_t>(i));
  }
  samples.push_back(runs);
  return samples;
}

}  // namespace codec_test
