/*
 * Serialises a breakable object as one flat run of bytes: fixed fields, strings and both counts
 * first, then both lists. The calls append to one shared SByteWriter, so their order is the stored
 * layout.
 */
#include "breaker_writer.h"

#include "phys_writer.h"

void writeEventCommand(SByteWriter& w, const std::string& function) {
  w.u32(1);
  writePaddedString(w, function);
}

void writeBreaker(SByteWriter& w, const SBreakerRecord& b) {
  w.u32(b.version);
  w.text(b.name, 32);
  w.u32(b.propertiesVersion);
  w.f32(b.maxHitPoints);
  w.f32(b.damageThreshold);
  w.f32(b.weightInLbs);
  // An event with no function still takes 8 bytes: the version word, then a lone 0 byte padded to
  // 4.
  writeEventCommand(w, b.onGetHurt);
  writeEventCommand(w, b.onBroken);
  writePaddedString(w, b.breakSoundName);
  writePaddedString(w, b.effectName);
  writePaddedString(w, b.chunkSoundName);
  w.u32(b.propertyValue);
  for (float v : b.orientation) w.f32(v);
  w.i32(b.index);
  for (float v : b.bounds) w.f32(v);
  // An override changes only the number written here; the loops below still write their lists in
  // full.
  w.u32(b.chunkCount.value_or(static_cast<uint32_t>(b.chunks.size())));
  w.u32(b.refCount.value_or(static_cast<uint32_t>(b.refs.size())));
  for (const SBreakerChunkRecord& c : b.chunks) {
    w.u32(c.type);
    w.i32(c.stage);
    for (float v : c.orientation) w.f32(v);
    for (float v : c.position) w.f32(v);
    for (float v : c.size) w.f32(v);
  }
  for (const SBreakerRefRecord& r : b.refs) {
    w.i16(r.chunk);
    w.i16(r.room);
    w.u16(r.item);
  }
}

std::vector<uint8_t> writeBreakerBytes(const SBreakerRecord& breaker) {
  SByteWriter w;
  writeBreaker(w, breaker);
  return w.bytes;
}
