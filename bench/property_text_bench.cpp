/*
 * Times both halves of a text round trip held in memory. buildLevelText writes a fixed set of
 * actor blocks through a CWriter and returns the bytes as a string; loadActors walks that text
 * with a CReader and hands each property's value stream to parseProperty, which stores it in an
 * SActorRecord. The load benchmark builds the text once, before its timed loop, while the write
 * benchmark builds it anew in each pass. Tags, nesting and counts must stay in step between the
 * two sides.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/math/angles.h"
#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "base/text/property_reader.h"
#include "base/text/property_writer.h"
#include "base/core/string_utils.h"
#include "base/math/vector.h"

// Loading a level's actor properties: 2,000 actor blocks of 10 properties
// each (the kinds a level file holds: names, vectors, angles, numbers,
// flags, a texture name, a two-line note), written once by CWriter and then
// read back the way the entity property reader does it: peek the item, open
// each property's value, parse it by its tag, close it. The figure that
// matters is the time per load (ms); bytes_per_second is the text's size.

namespace {

constexpr int32_t kActorCount = 2000;

struct SActorRecord {
  char name[32];
  char className[32];
  CVector position;
  CEulerAngles orientation;
  float scale;
  int32_t health;
  uint32_t colour;
  bool visible;
  char texture[kTextureNameSize];
  String notes;
};

const char* const kClasses[] = {"CBassFish", "CBoat", "CTrigger", "CProp", "CTerritoryNode"};

std::string buildLevelText() {
  COutStreamMemory out;
  String error;
  {
    CWriter writer(&out);
    writer.beginBlock("actors", error);
    for (int32_t i = 0; i < kActorCount; ++i) {
      char tag[32];
      snprintf(tag, sizeof tag, "actor_%04d", i);
      const float f = static_cast<float>(i);
      writer.beginBlock(tag, error);
      writer.writeString("name", tag, error);
      writer.writeString("class", kClasses[i % 5], error);
      // Values vary with the index: actor 100 gets about (150, -2.25, 0).
      writer.writeVector("position", CVector(f * 1.5f, -3.25f + f * 0.01f, 100.0f - f), error);
      writer.writeEulerAngles("orientation", CEulerAngles(0.1f, f * 0.001f, -0.2f), error);
      writer.writeFloat("scale", 1.0f + f * 0.0005f, error);
      writer.writeInt("health", 100 + i, error);
      // The index stays in the low bits and never reaches the top byte: actor 1999 gets
      // 0xFF0007CF.
      writer.writeHex("colour", 0xFF000000u | static_cast<uint32_t>(i), error);
      writer.writeBool("visible", (i & 1) != 0, error);
      writer.writeTextureName("texture", "art\\actors\\skin_01.tga", error);
      writer.writeString("notes", "placed by hand\n  \"check\" depth <= 12", error);
      writer.endBlock(error);
    }
    writer.endBlock(error);
    // Failures are not checked call by call; they show here, and the empty string tells the load
    // benchmark to skip.
    if (writer.hasFailed()) return std::string();
  }
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
}

// Picks the reader by the tag's first letter, which is enough except for name/notes and
// class/colour; those pairs need the full compare. A new tag that shares a first letter with an
// old one needs a compare too, or its value lands in the wrong field.
bool parseProperty(SActorRecord& actor, const char* tag, CInStream* value, String& error) {
  switch (tag[0]) {
    case 'n':
      return strcmpNoCase(tag, "name") == 0 ? readCharArrayValue(value, actor.name, sizeof actor.name, error)
                                            : readStringValue(value, actor.notes, error);
    case 'c':
      return strcmpNoCase(tag, "class") == 0 ? readCharArrayValue(value, actor.className, sizeof actor.className, error)
                                             : readHexValue(value, actor.colour, error);
    case 'p':
      return readVectorValue(value, actor.position, error);
    case 'o':
      return readEulerAnglesValue(value, actor.orientation, true, error);
    case 's':
      return readFloatValue(value, actor.scale, error);
    case 'h':
      return readIntValue(value, actor.health, error);
    case 'v':
      return readBoolValue(value, actor.visible, error);
    case 't':
      return readTextureNameValue(value, actor.texture, error);
    default:
      return true;
  }
}

// One load: false (with the reason in error) on the first failure.
bool loadActors(const std::string& text, SActorRecord* actors, String& error) {
  CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
  CReader reader(&in);
  if (!reader.readBlockStart("actors", error)) return false;
  String tag;
  for (int32_t n = 0;; ++n) {
    const int32_t code = reader.peekItem(tag, error);
    // n counts finished actor blocks, so the end of the outer block is a success only after
    // exactly 2000 of them.
    if (code == ePropertyItem_BlockEnd) return reader.readBlockEnd(error) && n == kActorCount;
    // The bound is tested before actors[n] is touched, so a 2001st block fails the load. Each
    // block has its own name, hence nullptr in place of an expected one.
    if (code != ePropertyItem_BlockStart || n >= kActorCount || !reader.readBlockStart(nullptr, error)) return false;
    SActorRecord& actor = actors[n];
    for (;;) {
      const int32_t item = reader.peekItem(tag, error);
      if (item == ePropertyItem_BlockEnd) break;
      if (item != ePropertyItem_Property) return false;
      CInStream* value = reader.beginProperty(error, &tag);
      // The order matters: a null value must not reach the parser, and the property is closed only
      // after its value was parsed.
      if (value == nullptr || !parseProperty(actor, tag, value, error) || !reader.endProperty(error)) return false;
    }
    if (!reader.readBlockEnd(error)) return false;
  }
}

void BM_PropertyTextLoadLevel(benchmark::State& state) {
  const std::string text = buildLevelText();
  if (text.empty()) {
    state.SkipWithError("CWriter failed to build the level text");
    return;
  }
  // One array serves all iterations, so a load after the first overwrites records whose notes
  // already hold text.
  SActorRecord* actors = new SActorRecord[kActorCount];
  String error;
  for (auto _ : state) {
    if (!loadActors(text, actors, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(actors);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["actors"] = kActorCount;
  state.counters["properties"] = kActorCount * 10;
  delete[] actors;
}
BENCHMARK(BM_PropertyTextLoadLevel)->Unit(benchmark::kMillisecond);

void BM_PropertyTextWriteLevel(benchmark::State& state) {
  // The string dies at the end of each pass, so its size is kept outside the loop for the total.
  int64_t bytes = 0;
  for (auto _ : state) {
    const std::string text = buildLevelText();
    bytes = static_cast<int64_t>(text.size());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_PropertyTextWriteLevel)->Unit(benchmark::kMillisecond);

}  // namespace
