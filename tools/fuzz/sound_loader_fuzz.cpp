// Fuzz target: the sound area's loaders. The first byte picks one, the rest
// is its input:
//   0  a sound binary, written as "sound\Fuzz.snb" and read by readSoundBinary
//   1  a sample file loaded whole from a stream (CSampleCache::getFromStream)
//   2  a sample file handed over as a package chunk (loadSampleFromPackage)
//   3  a sample file opened by name for streaming, then its stream run
// Everything runs in one sound test world (its engine started once on an
// empty bank); the bank and the unused samples are dropped after each input.
// A finding is a crash, a sanitizer report or a fatal error other than the
// binary's version check and the dependency list's end-of-file check.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "fuzz_support.h"
#include "sound/sample_cache.h"
#include "sound/sound_binary_load.h"
#include "sound/sound_definition.h"
#include "sound/sound_test_fixture.h"

namespace {

const char* const kExpected[] = {
    "Wrong sound binary version *",
    "Corrupt skipping asset build dependency list",
    nullptr,
};

CSoundTestWorld* world() {
  static CSoundTestWorld* s_world = [] {
    CSoundTestWorld* made = new CSoundTestWorld;
    if (!made->ok() || !made->writeBinary(CSoundBinaryTestWriter()) || !made->startEngine()) {
      std::fprintf(stderr, "sound_loader_fuzz: no sound test world\n");
      std::abort();
    }
    return made;
  }();
  return s_world;
}

bool writeWorldFile(const std::string& relative, const uint8_t* data, int32_t size) {
  std::ofstream file(world()->path() + "/" + relative, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), size);
  return static_cast<bool>(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  world();
  fuzz::g_expectedFatals = kExpected;
  const int32_t selector = data[0] % 4;
  const uint8_t* payload = data + 1;
  const int32_t payloadSize = static_cast<int32_t>(size - 1);
  static const uint8_t kNothing = 0;
  String error;
  try {
    switch (selector) {
      case 0:
        if (writeWorldFile("sound/Fuzz.snb", payload, payloadSize)) {
          readSoundBinary("sound\\Fuzz.snb", error, nullptr);
        }
        break;
      case 1: {
        CInStreamMemory in(payloadSize > 0 ? payload : &kNothing, payloadSize);
        const int32_t index = g_sampleCache.getFromStream(&in, "fuzz.smp", 0, error, nullptr);
        if (index >= 0) g_sampleCache.entry(index).referenceCount = 0;
        break;
      }
      case 2: {
        CInStreamMemory in(payloadSize > 0 ? payload : &kNothing, payloadSize);
        loadSampleFromPackage(&in, "packed.smp", payloadSize);
        break;
      }
      default:
        if (writeWorldFile("sound/streamed.smp", payload, payloadSize)) {
          const int32_t index = g_sampleCache.get("streamed", 1, error, nullptr);
          world()->pumpLoads();
          world()->render(256);
          world()->pumpLoads();
          if (index >= 0) g_sampleCache.entry(index).referenceCount = 0;
        }
        break;
    }
  } catch (const fuzz::SExpectedFatal&) {
  }
  g_sampleCache.flush();
  g_soundBank.clear();
  return 0;
}
