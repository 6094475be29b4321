// Fuzz target: the base library's loaders of text and small binary forms.
// The first byte picks the loader, the rest is its input:
//   0  property text (CReader: every item, every property value)
//   1-8  value curves: CWaveformControl, CKeyFrameControl, CKeyFramedARGB and
//        CDynamicFloat, text and binary; C2DTransform binary (9)
//   10 user data (CUserDataList binary form)
//   11 the engine scanf over the bytes, with formats of every conversion
//   12 INI files (the bytes as a file, read back by section and key)
// A finding is a crash, a sanitizer report or a fatal error other than the
// version and count checks the binary readers are designed to stop on.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "base/io/user_data.h"
#include "base/text/ini_file.h"
#include "base/text/property_reader.h"
#include "base/text/value_curve.h"
#include "fuzz_support.h"

namespace {

const char* const kExpected[] = {
    "Wrong CWaveformControl binary version",
    "Invalid C2DTransform version *",
    "Wrong CKeyFrameControl binary version",
    "Wrong CKeyFramedARGB binary version",
    "Wrong CDynamicFloat binary version",
    "CUserDataList - Bad file version",
    "CUserDataList::n - bad count *",
    nullptr,
};

void readProperties(CInStreamMemory* in) {
  CReader reader(in);
  String tag;
  String error;
  for (int32_t items = 0; items < 100000; ++items) {
    const int32_t item = reader.nextItem(tag, error);
    if (item <= 0) return;
    if (item == ePropertyItem_Property && !reader.readPropertyValue(error)) return;
  }
}

template <class T>
void readBoth(CInStreamMemory* in, bool binary) {
  T value;
  String error;
  if (binary) {
    value.readBinary(in);
  } else {
    value.readText(in, error);
  }
}

void scanAll(const uint8_t* data, int32_t size) {
  // Each format from the start of the input, so every conversion meets
  // every input.
  int32_t i[4];
  int16_t h;
  float f[2];
  double d;
  char word[17];
  char set[9];
  char chars[4];
  const auto scan = [&](auto... targets) {
    CInStreamMemory in(data, size);
    return CInStream::scanf(&in, targets...);
  };
  scan("%d %i %o %x", &i[0], &i[1], &i[2], &i[3]);
  scan("%u,%hd %p%n", &i[0], &h, &i[1], &i[2]);
  scan("%f %e %lg", &f[0], &f[1], &d);
  scan("%16s %8[a-z0-9_] %3c", word, set, chars);
  scan("%*d %8[^\n]\n%16s %%", set, word);
  scan("%4d%2x%*8s%c", &i[0], &i[1], chars);
}

void readIni(const uint8_t* data, size_t size) {
  static char path[64] = {};
  if (path[0] == '\0') std::snprintf(path, sizeof path, "/tmp/fuzz_ini_%d.ini", static_cast<int>(getpid()));
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  char buffer[64];
  static const char* const kSections[] = {"Main", "main", "", "Sound", "[x"};
  static const char* const kKeys[] = {"Name", "volume", "", "a", "="};
  for (const char* section : kSections) {
    for (const char* key : kKeys) {
      iniReadString(section, key, "default", buffer, sizeof buffer, path);
    }
  }
  CIniFile ini(path, "Main");
  ini.getString("Name", buffer, sizeof buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  fuzz::g_expectedFatals = kExpected;
  const int32_t selector = data[0] % 13;
  const uint8_t* payload = data + 1;
  const int32_t payloadSize = static_cast<int32_t>(size - 1);
  static const uint8_t kNothing = 0;
  CInStreamMemory in(payloadSize > 0 ? payload : &kNothing, payloadSize);
  try {
    switch (selector) {
      case 0: readProperties(&in); break;
      case 1: readBoth<SWaveformControl>(&in, false); break;
      case 2: readBoth<SWaveformControl>(&in, true); break;
      case 3: readBoth<CKeyFrameControl>(&in, false); break;
      case 4: readBoth<CKeyFrameControl>(&in, true); break;
      case 5: {
        CKeyFramedARGB colour;
        String error;
        if (colour.readText(&in, error)) colour.getMaxAlpha();
        break;
      }
      case 6: {
        CKeyFramedARGB colour;
        if (colour.readBinary(&in)) colour.getMaxAlpha();
        break;
      }
      case 7: readBoth<CDynamicFloat>(&in, false); break;
      case 8: readBoth<CDynamicFloat>(&in, true); break;
      case 9: {
        C2DTransform transform;
        transform.readBinary(&in);
        break;
      }
      case 10: {
        CUserDataList list;
        list.readBinary(&in);
        break;
      }
      case 11: scanAll(payloadSize > 0 ? payload : &kNothing, payloadSize); break;
      default: readIni(payload, static_cast<size_t>(payloadSize)); break;
    }
  } catch (const fuzz::SExpectedFatal&) {
    // A designed stop for a wrong version or count.
  }
  return 0;
}
