// Fuzz target: the dialog database loader. The bytes are written as
// "world\en\fuzz.txt" in a sound test world (so the entries' tags are looked
// up in a sound bank, empty here) and loaded with CDialogDatabase::load; each
// entry found is then looked up by its tag. Its syntax errors are load
// errors, so a finding is a crash, a sanitizer report or any fatal error.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/core/engine_string.h"
#include "fuzz_support.h"
#include "sound/dialog_database.h"
#include "sound/sound_test_fixture.h"

namespace {

const char* const kExpected[] = {nullptr};

CSoundTestWorld* world() {
  static CSoundTestWorld* s_world = [] {
    CSoundTestWorld* made = new CSoundTestWorld;
    if (!made->ok() || !made->writeBinary(CSoundBinaryTestWriter()) || !made->startEngine()) {
      std::fprintf(stderr, "dialog_database_fuzz: no sound test world\n");
      std::abort();
    }
    std::filesystem::create_directories(made->path() + "/world/en");
    return made;
  }();
  return s_world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::string path = world()->path() + "/world/en/fuzz.txt";
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) return 0;
  }
  fuzz::g_expectedFatals = kExpected;
  try {
    CDialogDatabase database;
    String error;
    if (database.load("fuzz", error)) {
      for (int32_t i = 0; i < database.getCount(); ++i) {
        if (database.findEntry(database.getEntry(i)->getTag()) == nullptr) {
          std::fprintf(stderr, "entry %d's tag '%s' is not found\n", i, database.getEntry(i)->getTag());
          std::abort();
        }
        database.getEntry(i)->estimateDurationBasedOnText();
      }
    }
  } catch (const fuzz::SExpectedFatal&) {
  }
  return 0;
}
