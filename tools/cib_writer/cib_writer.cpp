/*
 * Serialises a character info description into one byte vector: the file's header fields, then its
 * variant records back to back. The helpers all append to the same SByteWriter, so the order of
 * the calls is the file layout and moving one shifts everything after it. Optional stored counts
 * replace only the number written, while the loops still follow the real vectors.
 */
#include "cib_writer.h"

namespace {

void name(SByteWriter& w, const std::string& s) {
  // No length is stored, so a NUL inside s goes out as it is and ends the string early for a
  // reader that stops at the first one.
  for (char c : s) w.u8(uint8_t(c));
  w.u8(0);
}

void timing(SByteWriter& w, const SCibTiming& t) {
  w.f32(t.value);
  w.i32(t.a);
  w.i32(t.b);
  w.i32(t.c);
}

void materials(SByteWriter& w, const std::vector<SCibMaterial>& list) {
  for (const SCibMaterial& m : list) {
    name(w, m.material);
    name(w, m.target);
  }
}

// Tests for presence, not value, so an override of 0 is written too. With an override of 5 and two
// elements, the file says 5 and two records follow.
uint32_t countOf(const std::optional<uint32_t>& stored, size_t size) {
  return stored ? *stored : uint32_t(size);
}

}  // namespace

void writeCibVariant(SByteWriter& w, const SCibVariant& v) {
  w.u32(v.version);
  // These six counts stand together ahead of the lists they describe, so their order here must
  // match the order of the loops below.
  w.u32(countOf(v.counts.parts, v.parts.size()));
  w.u32(countOf(v.counts.materials, v.materials.size()));
  w.u32(countOf(v.counts.decals, v.decals.size()));
  w.u32(countOf(v.counts.golemTags, v.golemTags.size()));
  w.u32(countOf(v.counts.properties, v.properties.size()));
  w.u32(countOf(v.counts.rules, v.rules.size()));
  for (const SCibPart& p : v.parts) {
    w.u32(p.flags);
    w.i32(p.value);
    w.i32(p.link);
    w.i32(p.extra1);
    w.i32(p.extra2);
    name(w, p.name);
  }
  name(w, v.modelName);
  name(w, v.name);
  w.u32(v.word);
  name(w, v.reportedText);
  name(w, v.secondText);
  name(w, v.boneName);
  name(w, v.furtherText);
  materials(w, v.materials);
  materials(w, v.decals);
  for (const SCibGolemTag& g : v.golemTags) {
    name(w, g.first);
    name(w, g.second);
    w.u32(countOf(g.storedCount, g.names.size()));
    for (const std::string& n : g.names) name(w, n);
  }
  for (const SCibProperty& p : v.properties) {
    name(w, p.kind);
    name(w, p.name);
    name(w, p.value);
    name(w, p.tag);
  }
  for (const SCibRule& r : v.rules) {
    w.i32(r.type);
    w.u32(countOf(r.storedCount, r.parts.size()));
    for (uint16_t part : r.parts) w.u16(part);
    // Follows the parts really written: with three of them it starts 14 bytes into the rule (4 + 4
    // + 3 * 2), whatever count was stored.
    w.u16(r.condition);
  }
  w.u32(v.blockA ? 1 : 0);
  if (v.blockA) {
    const SCibBlockA& a = *v.blockA;
    w.i32(a.mode);
    w.f32(a.rate);
    name(w, a.effectName1);
    name(w, a.effectName2);
    name(w, a.modelName);
    timing(w, a.timing1);
    timing(w, a.timing2);
    w.f32(a.scale);
    name(w, a.physicsObjectName);
    w.u32(a.flag1);
    w.u32(a.flag2);
    w.f32(a.value1);
    timing(w, a.timing3);
    w.u32(a.flag3);
    w.f32(a.value2);
    w.f32(a.value3);
    name(w, a.text);
    w.f32(a.value4);
  }
  // Each block has its own presence word, so a variant with only blockB2 writes 0, then 1 and the
  // block.
  for (const std::optional<SCibBlockB>* b : {&v.blockB1, &v.blockB2}) {
    w.u32(*b ? 1 : 0);
    if (*b) {
      timing(w, (*b)->timing);
      w.f32((*b)->scale);
    }
  }
  w.u32(v.blockC ? 1 : 0);
  if (v.blockC) {
    const SCibBlockC& c = *v.blockC;
    w.f32(c.rate);
    name(w, c.effectName1);
    name(w, c.effectName2);
    timing(w, c.timing1);
    timing(w, c.timing2);
    w.f32(c.scale);
    name(w, c.physicsObjectName);
    w.f32(c.value1);
    timing(w, c.timing3);
    w.u32(c.flag);
    w.f32(c.value2);
    w.f32(c.value3);
    name(w, c.text);
  }
}

std::vector<uint8_t> writeCibFile(const SCibFile& file) {
  SByteWriter w;
  w.u32(file.version);
  // Written independently of each variant's own version, so the two can differ.
  w.u32(file.variantVersion);
  writeDependencyList(w, file.dependencies);
  w.text(file.name, 80);
  w.u32(countOf(file.variantCount, file.variants.size()));
  for (const SCibVariant& v : file.variants) writeCibVariant(w, v);
  return w.bytes;
}

SCibVariant makeCibVariant(const std::string& modelName, const std::string& variantName, int32_t partCount) {
  SCibVariant v;
  v.modelName = modelName;
  v.name = variantName;
  // A partCount of zero or less leaves the list empty.
  for (int32_t i = 0; i < partCount; ++i) {
    SCibPart p;
    p.name = "part" + std::to_string(i);
    v.parts.push_back(p);
  }
  return v;
}
