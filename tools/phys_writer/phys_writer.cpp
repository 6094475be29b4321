/*
 * Turns physics records into the byte layout of a definition set. writePhysicsObjectFile creates
 * the byte writer and passes it down through the definition and property writers to the small
 * mass, geom and string helpers, which append at its end. Nothing is aligned or sorted on the way,
 * so the order of the calls alone fixes where a reader finds each field.
 */
#include "phys_writer.h"

void writeGeomDesc(SByteWriter& w, const SGeomDescRecord& desc) {
  w.u32(desc.kind);
  for (float v : desc.centre) w.f32(v);
  for (float v : desc.size) w.f32(v);
  for (float v : desc.rotation) w.f32(v);
  w.u32(desc.userFlags);
  w.u32(desc.material);
}

void writeMassRecord(SByteWriter& w, const SPhysMassRecord& mass) {
  w.f32(mass.mass);
  // These three zero words keep the centre at byte 16 of the record; without them all later fields
  // would move up by 12 bytes.
  for (int32_t i = 0; i < 3; ++i) w.u32(0);
  for (float v : mass.centre) w.f32(v);
  for (float v : mass.inertia) w.f32(v);
}

void writePaddedString(SByteWriter& w, const std::string& text) {
  writePlainString(w, text);
  // The count starts with the 0 byte included: "abc" makes 4 and gets no padding, while "abcd"
  // makes 5 and gets three more bytes, 8 in all.
  for (size_t used = text.size() + 1; used % 4 != 0; ++used) w.u8(0);
}

void writePlainString(SByteWriter& w, const std::string& text) {
  for (char c : text) w.u8(uint8_t(c));
  w.u8(0);
}

void writePhysicsObjectProperties(SByteWriter& w, const SPhysPropsRecord& p) {
  w.f32(p.valueG);
  w.f32(p.debrisChance);
  // The names go out in this stored order, which does not follow their numbers: effect1 sits
  // between sound1 and sound2.
  for (const std::string* name : {&p.sound1, &p.effect1, &p.sound2, &p.sound3, &p.sound4, &p.effect2})
    writePaddedString(w, *name);
  w.f32(p.valueI);
  w.f32(p.contactValue);
  w.f32(p.gravityScale);
  w.u32(p.flags);
  w.f32(p.valueJ);
  w.i32(p.valueM);
  writePaddedString(w, p.effect3);
  w.f32(p.valueK);
  writePaddedString(w, p.furtherName);
  w.f32(p.valueL);
}

void writePhysicsObjectDefinition(SByteWriter& w, const SPhysDefRecord& d) {
  writePaddedString(w, d.name);
  w.i32(d.propertyIndex);
  w.i32(int32_t(d.chunks.size()));
  for (const SPhysChunkRecord& c : d.chunks) {
    w.i32(c.type);
    // This string is not padded, unlike the definition's name, so the fields after it can start at
    // an offset that is not a multiple of 4.
    writePlainString(w, c.reference);
    w.i32(c.valueN);
    w.f32(c.hitPoints);
    w.i32(c.propertyIndex);
    w.i32(c.valueD);
    w.i32(c.valueF);
    w.i32(c.debrisList);
    // Of the counts in a definition, this one alone can be made to disagree with its list; the
    // others come from the vector sizes.
    w.i32(c.linkCount.value_or(int32_t(c.links.size())));
    for (int32_t link : c.links) w.i32(link);
  }
  w.i32(int32_t(d.bodies.size()));
  for (const SPhysBodyRecord& b : d.bodies) {
    w.i32(b.kind);
    w.i32(b.chunk);
    w.i32(b.third);
    writeMassRecord(w, b.mass);
  }
  w.i32(int32_t(d.bindings.size()));
  for (const SPhysBindingRecord& b : d.bindings) {
    w.i32(b.body);
    w.i32(b.model);
    w.i32(b.part);
  }
  w.i32(int32_t(d.geoms.size()));
  for (const SPhysGeomRecord& g : d.geoms) {
    w.i32(g.body);
    w.i32(g.model);
    w.i32(g.part);
    writeGeomDesc(w, g.desc);
  }
  w.f32(d.valueA);
  writeMassRecord(w, d.mass);
  w.i32(d.valueB);
}

std::vector<uint8_t> writePhysicsObjectFile(const SPhysFile& f) {
  SByteWriter w;
  w.u32(f.version);
  w.u32(f.baseVersion);
  w.u32(f.propertiesVersion);
  writeDependencyList(w, f.dependencies);
  w.i32(int32_t(f.models.size()));
  for (const std::string& model : f.models) writePaddedString(w, model);
  w.i32(int32_t(f.debrisLists.size()));
  for (const auto& list : f.debrisLists) {
    w.i32(int32_t(list.size()));
    for (const auto& [model, part] : list) {
      w.i32(model);
      w.i32(part);
    }
  }
  w.i32(int32_t(f.definitions.size()));
  for (const SPhysDefRecord& d : f.definitions) writePhysicsObjectDefinition(w, d);
  w.i32(int32_t(f.properties.size()));
  for (const SPhysPropsRecord& p : f.properties) writePhysicsObjectProperties(w, p);
  // A member of a local object is not moved by a plain return, so std::move is what saves copying
  // the whole buffer.
  return std::move(w.bytes);
}
