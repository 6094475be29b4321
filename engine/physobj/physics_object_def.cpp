/*
 * Loads physics object definition sets by name, links them to models, effects and sounds, and
 * keeps the linked ones in a fixed table shared by the whole program. A request searches the table
 * first; on a miss the set is read from its file, then linked, and enters the table only if both
 * steps succeed. Linking runs from plain index checks to model lookup, part checks, bounds,
 * collision meshes, chunk lists and finally property caching, and each step relies on what the
 * earlier ones have proved. Models come through one installed source, which must be in place
 * before a set that names models is linked and still be there when that set is destroyed.
 */
#include "physobj/physics_object_def.h"

#include <cstdio>
#include <cstring>

#include "base/core/seam_registry.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/file_stream.h"
#include "base/io/content_name.h"
#include "base/io/file_system.h"
#include "base/jobs/chunk_list.h"
#include "base/io/effect_cache_seam.h"

namespace {

IPhysicsModelSource* s_modelSource = nullptr;

// Filled in order of first use; no reference counts.
CPhysicsObjectDefSet* s_cache[CPhysicsObjectDefSet::kCacheCapacity] = {};
// Entries 0 to s_cacheCount - 1 are non-null, linked sets; the slots after them are null.
int32_t s_cacheCount = 0;

bool validIndex(int32_t index, int32_t count) { return index >= 0 && index < count; }
// Accepts -1 as "none"; other negative values fail just as too large ones do.
bool validOptionalIndex(int32_t index, int32_t count) { return index == -1 || validIndex(index, count); }

/// The geom's box from minus to plus half its size, turned by its rotation
/// and moved to its centre.
CBoundingBox geomBounds(const SGeomDesc& desc) {
  CBoundingBox box;
  box.setEmpty();
  for (int32_t corner = 0; corner < 8; ++corner) {
    // Bits 0, 1 and 2 of the corner number choose the sign of x, y and z. With size (2, 4, 6),
    // corner 5 (binary 101) gives (1, -2, 3).
    const CVector local((corner & 1) ? desc.size.x * 0.5f : desc.size.x * -0.5f,
                        (corner & 2) ? desc.size.y * 0.5f : desc.size.y * -0.5f,
                        (corner & 4) ? desc.size.z * 0.5f : desc.size.z * -0.5f);
    CVector turned;
    // Turning comes before moving, so the box rotates about its own centre and not about the
    // model's origin. All eight corners are needed because a turned box can have its extremes at
    // any of them.
    desc.rotation.multiplyVector(turned, local);
    box.includePoint(CVector(turned.x + desc.centre.x, turned.y + desc.centre.y, turned.z + desc.centre.z));
  }
  return box;
}

/// Grows the body's bounds (setting its flag), its chunk's (unless the body
/// belongs to no chunk) and the definition's.
void growBounds(SPhysicsObjectDef& def, int32_t bodyIndex, const CBoundingBox& box, uint32_t flag) {
  // A geom may have body -1; it then enlarges the definition's bounds alone and sets no flag.
  if (bodyIndex >= 0) {
    SPhysicsBodyDef& body = def.bodies[bodyIndex];
    body.bounds.includeBox(box);
    body.flags |= flag;
    if (body.kind != kBodyKindNoChunk && body.chunk >= 0) def.chunks[body.chunk].bounds.includeBox(box);
  }
  def.bounds.includeBox(box);
}

}  // namespace

// Sets hand their models back to whichever source is installed when they are destroyed, not to the
// one that supplied them. Clear the cache before replacing or removing the source, or the
// references go to the wrong source or are never released.
void setPhysicsModelSource(IPhysicsModelSource* source) { s_modelSource = source; }
IPhysicsModelSource* getPhysicsModelSource() { return s_modelSource; }

const CSeamRegistration kPhysicsModelSeam("the physics objects' models", [] { return s_modelSource != nullptr; });

// ---------------------------------------------------------------- property records

void CPhysicsObjectPropertiesBase::reset() {
  valueG = 0.0f;
  debrisChance = 0.0f;
  for (String* text : {&sound1, &effect1, &sound2, &sound3, &sound4, &effect2}) *text = "";
  // The handles go with the names, so a reused record doesn't keep sounds that were found for its
  // earlier names.
  for (HSound& sound : sounds) sound.reset();
  valueI = 1e30f;
  contactValue = 0.0f;
  gravityScale = 1.0f;
  flags = 10;
}

void CPhysicsObjectProperties::reset() {
  CPhysicsObjectPropertiesBase::reset();
  valueJ = 0.0f;
  effect3 = "";
  valueK = 0.0f;
  furtherName = "";
  valueL = -1.0f;
  valueM = 0;
}

bool CPhysicsObjectPropertiesBase::cache(String& error, CStrList& warnings) {
  for (const String* effect : {&effect2, &effect1}) {
    if (effect->isEmpty()) continue;
    String reason;
    // The reason goes to a local string and then to the warnings, so a missing effect here leaves
    // the caller's error text alone and the set still loads.
    if (!cacheEffectByName(*effect, reason)) warnings.addf("Can't cache '%s'.  %s", effect->c_str(), reason.c_str());
  }
  const String* names[4] = {&sound1, &sound2, &sound3, &sound4};
  for (int32_t i = 0; i < 4; ++i) {
    if (names[i]->isEmpty()) continue;
    // The slot follows the name's number: sound1 fills sounds[0] and sound4 fills sounds[3]. An
    // empty name leaves its slot as it was.
    if (!findSound(sounds[i], *names[i]))
      warnings.addf("Can't cache '%s'.  %s", names[i]->c_str(), "Sound not found");
  }
  return true;
}

bool CPhysicsObjectProperties::cache(String& error, CStrList& warnings) {
  // The result can be ignored because the base version reports its failures only as warnings.
  CPhysicsObjectPropertiesBase::cache(error, warnings);
  if (effect3.isEmpty()) return true;
  String reason;
  if (cacheEffectByName(effect3, reason)) return true;
  // Unlike the base's effects, this failure ends link, and findOrLoad then discards the whole set.
  error.sprintf("Can't cache '%s'.  %s", effect3.c_str(), reason.c_str());
  return false;
}

// ---------------------------------------------------------------- the cache

CPhysicsObjectDefSet::~CPhysicsObjectDefSet() {
  for (SPhysicsModelRef& model : models) {
    // A set whose linking stopped halfway also ends here, so models that were never found are
    // still null and are skipped.
    if (model.model != nullptr && s_modelSource != nullptr) s_modelSource->releaseModel(model.model);
    model.model = nullptr;
    delete model.chunkList;
    model.chunkList = nullptr;
  }
}

CPhysicsObjectDefSet* CPhysicsObjectDefSet::findOrLoad(const char* name, String& error, CStrList& warnings) {
  // Compares with the name as it was first requested, which load stored, so "Crate" finds "crate".
  // The search precedes the capacity test, so a full cache still serves the sets it holds.
  for (int32_t i = 0; i < s_cacheCount; ++i)
    if (strcmpNoCase(s_cache[i]->name, name) == 0) return s_cache[i];
  if (s_cacheCount >= kCacheCapacity) {
    error.sprintf("Physics object definition cache is full. (%d definitions).", s_cacheCount);
    return nullptr;
  }
  CPhysicsObjectDefSet* set = new CPhysicsObjectDefSet;
  // link runs only after a successful load. On failure the destructor gives back the models linked
  // so far, and since nothing was stored, the next request for this name tries again.
  if (!set->load(name, error, warnings) || !set->link(error, warnings)) {
    delete set;
    return nullptr;
  }
  s_cache[s_cacheCount++] = set;
  return set;
}

void CPhysicsObjectDefSet::clearCache() {
  for (int32_t i = 0; i < s_cacheCount; ++i) {
    delete s_cache[i];
    s_cache[i] = nullptr;
  }
  s_cacheCount = 0;
}

int32_t CPhysicsObjectDefSet::getCacheCount() { return s_cacheCount; }

CPhysicsObjectDefSet* CPhysicsObjectDefSet::getCacheEntry(int32_t index) {
  return validIndex(index, s_cacheCount) ? s_cache[index] : nullptr;
}

SPhysicsObjectDef* getPhysicsObjectDefinition(const char* name, String& error, CStrList& warnings) {
  CPhysicsObjectDefSet* set = CPhysicsObjectDefSet::findOrLoad(name, error, warnings);
  if (set == nullptr) return nullptr;
  // An empty set has already been cached by now, so later requests fail here again without reading
  // the file.
  if (set->definitions.count() == 0) {
    error.sprintf("Physics object definition set '%s' has no definitions", name);
    return nullptr;
  }
  // Points into the cached set's own array, so it is valid only while that set exists and the
  // array isn't resized.
  return &set->definitions[0];
}

// ---------------------------------------------------------------- loading and linking

bool CPhysicsObjectDefSet::load(const char* setName, String& error, CStrList& warnings) {
  char fileName[kMaxPath];
  std::snprintf(fileName, sizeof fileName, "%s", setName);
  replaceExtension(fileName, ".phys2b");
  CInStreamFile file;
  // The name is tested first, so one that isn't content-relative never reaches the file system.
  // Both failures give the same text.
  if (!isContentRelativeName(fileName) || !file.openInFolder("physics", fileName, true)) {
    error.sprintf("Can't open '%s'", fileName);
    return false;
  }
  const bool ok = read(&file, error);
  file.close();
  if (!ok) return false;
  // Set only after a complete read; findOrLoad matches later requests against it.
  name = setName;
  return true;
}

int32_t CPhysicsObjectDefSet::findDefinition(const char* definitionName) const {
  for (int32_t i = 0; i < definitions.count(); ++i)
    if (strcmpNoCase(definitions[i].name, definitionName) == 0) return i;
  return -1;
}

// Covers what can be checked without any model. Part indices wait until link has the models, and a
// geom's model index is checked in bindMeshGeoms, since only convex geoms use it.
bool CPhysicsObjectDefSet::checkIndices(String& error) const {
  const int32_t modelCount = models.count();
  for (const QXArray<SPhysicsDebrisPair>& list : debrisLists)
    for (const SPhysicsDebrisPair& pair : list)
      if (!validIndex(pair.model, modelCount)) {
        error.sprintf("Invalid debris model index %d", pair.model);
        return false;
      }
  for (const SPhysicsObjectDef& def : definitions) {
    const char* defName = def.name;
    const int32_t chunkCount = def.chunks.count();
    const int32_t bodyCount = def.bodies.count();
    if (!validIndex(def.propertyIndex, properties.count())) {
      error.sprintf("Invalid object def '%s' properties index '%d'", defName, def.propertyIndex);
      return false;
    }
    for (const SPhysicsChunkDef& chunk : def.chunks) {
      // A chunk may have no property record or debris list of its own (-1), whereas the
      // definition's property index above must name a record.
      if (!validOptionalIndex(chunk.propertyIndex, properties.count())) {
        error.sprintf("Invalid chunk properties index %d in object def '%s'", chunk.propertyIndex, defName);
        return false;
      }
      if (!validOptionalIndex(chunk.debrisList, debrisLists.count())) {
        error.sprintf("Invalid debris list %d in object def '%s'", chunk.debrisList, defName);
        return false;
      }
      for (int32_t i = 0; i < chunk.linkCount; ++i)
        if (!validIndex(chunk.links[i], chunkCount)) {
          error.sprintf("Invalid chunk link %d in object def '%s'", chunk.links[i], defName);
          return false;
        }
    }
    for (const SPhysicsBodyDef& body : def.bodies)
      if (!validOptionalIndex(body.chunk, chunkCount)) {
        error.sprintf("Invalid body chunk index %d in object def '%s'", body.chunk, defName);
        return false;
      }
    for (const SPhysicsPartBinding& binding : def.bindings)
      if (!validIndex(binding.body, bodyCount) || !validIndex(binding.model, modelCount)) {
        error.sprintf("Invalid part binding (body %d, model %d) in object def '%s'", binding.body, binding.model,
                      defName);
        return false;
      }
    for (const SPhysicsGeomDef& geom : def.geoms)
      if (!validOptionalIndex(geom.body, bodyCount)) {
        error.sprintf("Invalid geom body index %d in object def '%s'", geom.body, defName);
        return false;
      }
  }
  return true;
}

void CPhysicsObjectDefSet::computeBounds() {
  for (SPhysicsObjectDef& def : definitions) {
    // growBounds can only enlarge, so every box must start empty; otherwise earlier values would
    // remain in the result.
    def.bounds.setEmpty();
    for (SPhysicsChunkDef& chunk : def.chunks) chunk.bounds.setEmpty();
    for (SPhysicsBodyDef& body : def.bodies) body.bounds.setEmpty();
    for (const SPhysicsPartBinding& binding : def.bindings) {
      CBoundingBox box;
      // Needs no null test: a binding that passed checkIndices proves the set has a model, and
      // link has by then refused a missing source and looked up every model.
      s_modelSource->getPartBounds(models[binding.model].model, binding.part, box);
      growBounds(def, binding.body, box, kBodyHasPart);
    }
    // A geom of any kind counts by the box of its size, rotation and centre, so this can run
    // before convex geoms have their meshes.
    for (const SPhysicsGeomDef& geom : def.geoms) growBounds(def, geom.body, geomBounds(geom.desc), kBodyHasGeom);
  }
}

bool CPhysicsObjectDefSet::bindMeshGeoms(String& error) {
  for (SPhysicsObjectDef& def : definitions) {
    for (SPhysicsGeomDef& geom : def.geoms) {
      if (geom.desc.kind != kGeomDescConvex) continue;
      if (!validIndex(geom.model, models.count())) {
        error.sprintf("Invalid model index '%d' for model '%s'.", geom.model, def.name.c_str());
        return false;
      }
      const CModel* model = models[geom.model].model;
      if (model == nullptr) {
        error = "Can't find model";
        return false;
      }
      // Handles need not start at zero: with first 10 and a count of 3, the handles 10, 11 and 12
      // pass.
      const int32_t first = s_modelSource->getFirstCollisionPart(model);
      if (geom.collisionPart < first || geom.collisionPart >= first + s_modelSource->getCollisionPartCount(model)) {
        error.sprintf("Invalid collision part handle %d for part", geom.collisionPart);
        return false;
      }
      SCollisionMesh mesh;
      s_modelSource->getCollisionMesh(model, geom.collisionPart, mesh);
      // Only counts and pointers are taken over; the vertices and indices stay in the source's
      // mesh data, which must remain in place as long as the geom is used.
      geom.desc.vertexCount = mesh.vertexCount;
      geom.desc.vertices = mesh.vertices;
      geom.desc.triangleCount = mesh.triangleCount;
      geom.desc.indices = mesh.indices;
    }
  }
  return true;
}

bool CPhysicsObjectDefSet::link(String& error, CStrList& warnings) {
  if (!checkIndices(error)) return false;
  // A set without models links even with no source: its debris pairs and bindings would have
  // failed checkIndices, so no later step has a model to ask about.
  if (models.count() > 0 && s_modelSource == nullptr) {
    error = "No model cache";
    return false;
  }
  for (SPhysicsModelRef& ref : models) {
    CModel* model = s_modelSource->findModel(ref.name, error);
    // On a repeated link the old reference is dropped only after the new one is taken, so a model
    // found again never falls to zero references in between. The new pointer is stored before the
    // null test, so a failed lookup doesn't leave the released model behind.
    if (ref.model != nullptr) s_modelSource->releaseModel(ref.model);
    ref.model = model;
    if (model == nullptr) return false;
  }
  // Part indices can only be checked against the models themselves.
  for (const QXArray<SPhysicsDebrisPair>& list : debrisLists)
    for (const SPhysicsDebrisPair& pair : list)
      if (!validIndex(pair.part, s_modelSource->getPartCount(models[pair.model].model))) {
        error.sprintf("Invalid debris model part %d for model '%s'", pair.part, models[pair.model].name.c_str());
        return false;
      }
  // Must pass before computeBounds, which asks for the bounds of these parts without checking
  // them.
  for (const SPhysicsObjectDef& def : definitions)
    for (const SPhysicsPartBinding& binding : def.bindings)
      if (!validIndex(binding.part, s_modelSource->getPartCount(models[binding.model].model))) {
        error.sprintf("Invalid model part %d for model '%s'", binding.part, models[binding.model].name.c_str());
        return false;
      }

  computeBounds();
  if (!bindMeshGeoms(error)) return false;

  for (const QXArray<SPhysicsDebrisPair>& list : debrisLists)
    for (const SPhysicsDebrisPair& pair : list) {
      SPhysicsModelRef& ref = models[pair.model];
      // Pairs that name the same model share one list: (2, 0) and (2, 4) make a single list for
      // model 2.
      if (ref.chunkList != nullptr) continue;
      ref.chunkList = new CChunkList;
      ref.chunkList->setOwner(s_modelSource->getChunkModel(ref.model));
    }

  // Comes last, so no effects or sounds are cached for a set whose indices or models are bad. It
  // stops at the first record that fails.
  for (CPhysicsObjectProperties& record : properties)
    if (!record.cache(error, warnings)) return false;
  return true;
}
