// Reading ".phys2b" sets field by field. Counts are checked before arrays are
// sized, so a damaged count refuses the file instead of allocating from it;
// a short stream fails at the first field it cannot deliver.

#include "physobj/physics_object_def.h"

#include "anim/anim_read.h"
#include "base/core/fatal_error.h"
#include "base/io/asset_dependency_list.h"
#include "base/io/content_name.h"

namespace {

// A set is read only if its three stored versions equal these exactly. A change to the order or
// size of any field below needs a new number here.
constexpr uint32_t kFileVersion = 6;
constexpr uint32_t kBasePropertiesVersion = 1;
constexpr uint32_t kPropertiesVersion = 1;
// Far above any real set; keeps a damaged count from sizing huge arrays.
constexpr int32_t kMaxStoredCount = 65536;

// Accepts 0 to 65536 inclusive. A count outside that range is put back to 0 before the refusal, so
// a caller never sees the damaged value.
bool readCount(SAnimReader& r, int32_t& count, const char* field) {
  count = 0;
  if (!r.i32(count, field)) return false;
  if (count < 0 || count > kMaxStoredCount) {
    r.fail("Invalid %s %d", field, count);
    count = 0;
    return false;
  }
  return true;
}

/// alignment -4: the padded form; 0: the plain form.
bool readString(SAnimReader& r, String& out, const char* field, int32_t alignment) {
  // The string comes straight from the stream, not through the reader, so an earlier failure has
  // to stop it here.
  if (!r.ok) return false;
  if (!out.readBinaryDynamic(r.stream, alignment)) {
    r.fail("Short file reading %s", field);
    return false;
  }
  return true;
}

// The stored record is the mass, 12 bytes that are read and dropped, then the centre and the
// inertia. Without the dropped bytes every later field would be read from the wrong place.
bool readMass(SAnimReader& r, rbMass& mass) {
  uint8_t unused[12];
  r.f32(mass.mass, "mass");
  r.bytes(unused, 12, "mass");
  for (float& v : mass.c) r.f32(v, "mass centre");
  for (float& v : mass.I) r.f32(v, "mass inertia");
  return r.ok;
}

}  // namespace

// The order of these calls is the file layout, in which effect 1 sits between sounds 1 and 2.
// Single results are not tested; r.ok at the end answers for the whole record.
bool CPhysicsObjectPropertiesBase::loadBinary(CInStream* stream, String& error) {
  SAnimReader r{stream, &error};
  r.f32(valueG, "property value G");
  r.f32(debrisChance, "debris chance");
  readString(r, sound1, "sound 1", -4);
  readString(r, effect1, "effect 1", -4);
  readString(r, sound2, "sound 2", -4);
  readString(r, sound3, "sound 3", -4);
  readString(r, sound4, "sound 4", -4);
  readString(r, effect2, "effect 2", -4);
  r.f32(valueI, "property value I");
  r.f32(contactValue, "contact value");
  r.f32(gravityScale, "gravity scale");
  r.u32(flags, "property flags");
  return r.ok;
}

bool CPhysicsObjectProperties::loadBinary(CInStream* stream, String& error) {
  // The base fields come first in the stream. A failure there has to return at once, because the
  // reader made below starts afresh and knows nothing of it.
  if (!CPhysicsObjectPropertiesBase::loadBinary(stream, error)) return false;
  SAnimReader r{stream, &error};
  r.f32(valueJ, "property value J");
  r.i32(valueM, "property value M");
  readString(r, effect3, "effect 3", -4);
  r.f32(valueK, "property value K");
  readString(r, furtherName, "property name", -4);
  r.f32(valueL, "property value L");
  return r.ok;
}

// A wrong version is fatal, while short or damaged data returns false with the error set. Model,
// body and debris indexes are stored as read and not compared with the counts here.
bool CPhysicsObjectDefSet::read(CInStream* stream, String& error) {
  SAnimReader r{stream, &error};
  uint32_t version = 0, baseVersion = 0, propertiesVersion = 0;
  r.u32(version, "file version");
  r.u32(baseVersion, "base properties version");
  r.u32(propertiesVersion, "properties version");
  // Comes before the version tests: in a file too short to hold the versions they could still be
  // 0, which would end the program instead of returning false.
  if (!r.ok) return false;
  if (version != kFileVersion)
    FATAL_ERROR("Incorrect file version %d - current version is %d", int32_t(version), int32_t(kFileVersion));
  if (baseVersion != kBasePropertiesVersion)
    FATAL_ERROR("Incorrect base properties file version %d - current version is %d", int32_t(baseVersion),
                int32_t(kBasePropertiesVersion));
  if (propertiesVersion != kPropertiesVersion)
    FATAL_ERROR("Incorrect properties file version %d - current version is %d", int32_t(propertiesVersion),
                int32_t(kPropertiesVersion));
  skipAssetDependencyList(stream);

  int32_t modelCount = 0;
  if (!readCount(r, modelCount, "model count")) return false;
  models.setCount(modelCount);
  for (SPhysicsModelRef& model : models) {
    if (!readString(r, model.name, "model name", -4)) return false;
    // Model names become file names in the model cache.
    if (!isContentRelativeName(model.name)) {
      r.fail("Invalid model name '%s'", model.name.c_str());
      return false;
    }
  }

  int32_t listCount = 0;
  if (!readCount(r, listCount, "debris list count")) return false;
  debrisLists.setCount(listCount);
  for (QXArray<SPhysicsDebrisPair>& list : debrisLists) {
    int32_t pairCount = 0;
    if (!readCount(r, pairCount, "debris pair count")) return false;
    list.setCount(pairCount);
    for (SPhysicsDebrisPair& pair : list) {
      r.i32(pair.model, "debris model index");
      r.i32(pair.part, "debris model part");
    }
    // Looked at once per list, so a short stream ends the work at the list where it ran out.
    if (!r.ok) return false;
  }

  int32_t definitionCount = 0;
  if (!readCount(r, definitionCount, "definition count")) return false;
  // Sized once, before any definition is read, because chunks keep pointers to elements of this
  // array. A later resize could leave those pointers at old storage.
  definitions.setCount(definitionCount);
  // The first definition in the file is the last of the set, so the root
  // object (the file's last) lands at index 0.
  for (int32_t i = definitionCount - 1; i >= 0; --i) {
    // Each definition keeps the address of this set, so the set must stay where it is while its
    // definitions are in use.
    definitions[i].set = this;
    if (!readDefinition(stream, definitions[i], error)) return false;
  }

  // Property records come last, so the property indexes read with the definitions cannot be held
  // against this count any earlier.
  int32_t propertyCount = 0;
  if (!readCount(r, propertyCount, "property record count")) return false;
  properties.setCount(propertyCount);
  for (CPhysicsObjectProperties& record : properties)
    if (!record.loadBinary(stream, error)) return false;
  return true;
}

bool CPhysicsObjectDefSet::readDefinition(CInStream* stream, SPhysicsObjectDef& def, String& error) {
  SAnimReader r{stream, &error};
  readString(r, def.name, "definition name", -4);
  r.i32(def.propertyIndex, "definition property index");
  // The index is judged, and the name printed, only once both have been read.
  if (!r.ok) return false;
  if (def.propertyIndex < 0)
    FATAL_ERROR("Invalid object def '%s' properties index '%d'", def.name.c_str(), def.propertyIndex);

  int32_t chunkCount = 0;
  if (!readCount(r, chunkCount, "chunk count")) return false;
  def.chunks.setCount(chunkCount);
  for (SPhysicsChunkDef& chunk : def.chunks) {
    // Declared inside the loop so that each chunk starts with an empty reference. The name is in
    // the plain form, unlike the padded definition name.
    String reference;
    r.i32(chunk.type, "chunk type");
    readString(r, reference, "chunk reference", 0);
    r.i32(chunk.valueN, "chunk value N");
    r.f32(chunk.hitPoints, "chunk hit points");
    r.i32(chunk.propertyIndex, "chunk property index");
    r.i32(chunk.valueD, "chunk value D");
    r.i32(chunk.valueF, "chunk value F");
    r.i32(chunk.debrisList, "chunk debris list");
    r.i32(chunk.linkCount, "chunk link count");
    if (!r.ok) return false;
    // The count limits the writes into chunk.links below, so it is checked before the first link
    // is read.
    if (chunk.linkCount < 0 || chunk.linkCount > kMaxChunkLinks) {
      r.fail("Invalid link count %d in object def '%s'", chunk.linkCount, def.name.c_str());
      return false;
    }
    for (int32_t i = 0; i < chunk.linkCount; ++i) r.i32(chunk.links[i], "chunk link");
    if (!r.ok) return false;
    if (!reference.isEmpty()) {
      // Definitions not read yet still have empty names: a chunk names its
      // own definition or one earlier in the file.
      const int32_t index = findDefinition(reference);
      if (index < 0)
        FATAL_ERROR("Can't find object def '%s' referenced by object '%s'", reference.c_str(), def.name.c_str());
      // With P, Q and R in the file, Q is read into index 1 while index 2 already holds P and
      // index 0 is still unnamed. Q can therefore point to P or itself, but not to R.
      chunk.reference = &definitions[index];
    }
  }

  int32_t bodyCount = 0;
  if (!readCount(r, bodyCount, "body count")) return false;
  def.bodies.setCount(bodyCount);
  for (SPhysicsBodyDef& body : def.bodies) {
    r.i32(body.kind, "body kind");
    r.i32(body.chunk, "body chunk index");
    r.i32(body.third, "body value");
    // The result is r.ok, so this one test covers the three integers above as well.
    if (!readMass(r, body.mass)) return false;
  }

  int32_t bindingCount = 0;
  if (!readCount(r, bindingCount, "part binding count")) return false;
  def.bindings.setCount(bindingCount);
  for (SPhysicsPartBinding& binding : def.bindings) {
    r.i32(binding.body, "binding body index");
    r.i32(binding.model, "binding model index");
    r.i32(binding.part, "binding model part");
  }

  int32_t geomCount = 0;
  if (!readCount(r, geomCount, "geom count")) return false;
  def.geoms.setCount(geomCount);
  for (SPhysicsGeomDef& geom : def.geoms) {
    r.i32(geom.body, "geom body index");
    r.i32(geom.model, "geom model index");
    r.i32(geom.collisionPart, "geom collision part");
    // The shape description is given the bare stream and not this reader, so a failure in the
    // three indexes must be caught before the call.
    if (!r.ok) return false;
    if (!geom.desc.loadBinary(stream, error)) return false;
  }

  r.f32(def.valueA, "definition value A");
  readMass(r, def.mass);
  r.i32(def.valueB, "definition value B");
  // Covers the last values, including the mass, whose own result is not looked at.
  return r.ok;
}
