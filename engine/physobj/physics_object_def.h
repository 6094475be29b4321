#pragma once

// Physics-object definitions: one ".phys2b" file in the folder "physics" is
// one definition set (CPhysicsObjectDefSet): the models it uses, the debris
// lists, the object definitions (index 0 is the root object; the others are
// the objects its chunks turn into) and the property records with sound and
// effect names and tuning values.
//
// Sets are loaded on first request into a cache of 256 sets, without
// reference counts, and live until clearCache (resource purge, level
// unload): pointers into a set must not outlive it. After reading, a set is
// linked: its models come from the model cache (through the model source
// below), mesh geoms take their collision part's mesh, bounds are computed
// and the named sounds and effects are cached.
//
// The stored values the physics object interprets (values A, B, D, F, G,
// I to N, the third body value) are kept unchanged.
//
// Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/core/qx_array.h"
#include "base/math/bounding_box.h"
#include "dynamics/mass.h"
#include "physobj/geom_desc.h"
#include "sound/sound_handle.h"

class CInStream;
class CStrList;
class CChunkList;
class CChunkModel;
class CModel;
class CXform;
class CPhysicsObjectDefSet;

// ---------------------------------------------------------------- models

/// The mesh of one model collision part (not owned).
struct SCollisionMesh {
  int32_t vertexCount = 0;
  const float* vertices = nullptr;
  int32_t triangleCount = 0;
  const uint16_t* indices = nullptr;
};

/// What a set needs of the model cache. The scene renderer's model cache
/// installs an implementation; until then no model can be had.
class IPhysicsModelSource {
 public:
  virtual ~IPhysicsModelSource() = default;
  /// The cached (or newly loaded) model with one reference added; null with
  /// the model cache's error text.
  virtual CModel* findModel(const char* name, String& error) = 0;
  virtual void releaseModel(CModel* model) = 0;
  virtual int32_t getPartCount(const CModel* model) = 0;
  /// Model-space bounds of a part (feet).
  virtual void getPartBounds(const CModel* model, int32_t part, CBoundingBox& out) = 0;
  /// Collision parts are named by handles first .. first + count - 1.
  virtual int32_t getFirstCollisionPart(const CModel* model) = 0;
  virtual int32_t getCollisionPartCount(const CModel* model) = 0;
  virtual void getCollisionMesh(const CModel* model, int32_t handle, SCollisionMesh& out) = 0;
  /// A collision part's name (its shape suffixes) and its 32-bit value, which
  /// geoms made from the part take as user flags.
  virtual const char* getCollisionPartName(const CModel* /*model*/, int32_t /*handle*/) = 0;
  virtual uint32_t getCollisionPartValue(const CModel* /*model*/, int32_t /*handle*/) = 0;
  /// The model as the owner of debris chunk lists.
  virtual const CChunkModel* getChunkModel(const CModel* model) = 0;
  /// The model-space transform of the model's tag of that name (case
  /// ignored) at the model's first frame; false, out unchanged, when the
  /// model has no such tag.
  virtual bool findTag(const CModel* /*model*/, const char* /*tagName*/, CXform& /*out*/) = 0;
  /// Asks the material of a render part to load its textures.
  virtual void precachePartTextures(const CModel* /*model*/, int32_t /*part*/) = 0;
  /// Passes a texture cache-control value to the material of a render part.
  virtual void setPartTextureCacheState(const CModel* /*model*/, int32_t /*part*/, int32_t /*value*/) = 0;
};

/// The base of test fakes of the model source: no part names, values, tags
/// or texture caching; the fake answers the rest.
class CDoNothingPhysicsModelSource : public IPhysicsModelSource {
 public:
  const char* getCollisionPartName(const CModel* /*model*/, int32_t /*handle*/) override { return ""; }
  uint32_t getCollisionPartValue(const CModel* /*model*/, int32_t /*handle*/) override { return 0; }
  bool findTag(const CModel* /*model*/, const char* /*tagName*/, CXform& /*out*/) override { return false; }
  void precachePartTextures(const CModel* /*model*/, int32_t /*part*/) override {}
  void setPartTextureCacheState(const CModel* /*model*/, int32_t /*part*/, int32_t /*value*/) override {}
};

/// Installs the model source (not owned; null: none).
void setPhysicsModelSource(IPhysicsModelSource* source);
IPhysicsModelSource* getPhysicsModelSource();

// ---------------------------------------------------------------- records

/// Most chunks one chunk links to.
constexpr int32_t kMaxChunkLinks = 27;

/// Body kind of a body that belongs to no chunk.
constexpr int32_t kBodyKindNoChunk = 5;
/// Body flag bits set while linking.
constexpr uint32_t kBodyHasPart = 1;
constexpr uint32_t kBodyHasGeom = 2;

struct SPhysicsModelRef {
  String name;
  CModel* model = nullptr;          ///< one reference, taken at link time
  CChunkList* chunkList = nullptr;  ///< owned; made when a debris list names the model
};

struct SPhysicsDebrisPair {
  int32_t model;  ///< index into the set's models
  int32_t part;   ///< model part index
};

struct SPhysicsObjectDef;

struct SPhysicsChunkDef {
  int32_t type = 0;
  SPhysicsObjectDef* reference = nullptr;  ///< the object it becomes when it separates
  int32_t valueN = 0;
  CBoundingBox bounds;
  float hitPoints = 0.0f;
  int32_t propertyIndex = -1;
  int32_t valueD = -1;
  int32_t debrisList = -1;
  int32_t valueF = 1;
  int32_t linkCount = 0;
  int32_t links[kMaxChunkLinks] = {};
  uint32_t state = 0;  ///< kept by the physics object, not stored
};

struct SPhysicsBodyDef {
  int32_t kind = 0;
  int32_t chunk = -1;
  int32_t third = -1;
  CBoundingBox bounds;
  rbMass mass = {};
  uint32_t flags = 0;  ///< kBodyHasPart, kBodyHasGeom
};

struct SPhysicsPartBinding {
  int32_t body = 0;
  int32_t model = 0;
  int32_t part = 0;
};

struct SPhysicsGeomDef {
  SGeomDesc desc;
  int32_t body = -1;
  int32_t model = -1;
  int32_t collisionPart = -1;  ///< collision part handle
};

struct SPhysicsObjectDef {
  String name;
  int32_t propertyIndex = 0;
  QXArray<SPhysicsChunkDef> chunks;
  QXArray<SPhysicsBodyDef> bodies;
  QXArray<SPhysicsPartBinding> bindings;
  QXArray<SPhysicsGeomDef> geoms;
  CPhysicsObjectDefSet* set = nullptr;
  CBoundingBox bounds;
  float valueA = 0.0f;
  rbMass mass = {};
  int32_t valueB = -1;
};

class CPhysicsObjectPropertiesBase {
 public:
  CPhysicsObjectPropertiesBase() { CPhysicsObjectPropertiesBase::reset(); }
  virtual ~CPhysicsObjectPropertiesBase() = default;
  virtual void reset();
  /// Reads the record's fields; false with a text on a short stream.
  virtual bool loadBinary(CInStream* stream, String& error);
  /// Caches effect 2, effect 1 and sounds 1-4; each failure adds
  /// "Can't cache '%s'.  %s" to the warnings. Always true.
  virtual bool cache(String& error, CStrList& warnings);

  float valueG;
  float debrisChance;  ///< 0..1
  String sound1, effect1, sound2, sound3, sound4, effect2;
  HSound sounds[4];
  float valueI;
  float contactValue;
  float gravityScale;
  uint32_t flags;
};

class CPhysicsObjectProperties : public CPhysicsObjectPropertiesBase {
 public:
  CPhysicsObjectProperties() { CPhysicsObjectProperties::reset(); }
  void reset() override;
  bool loadBinary(CInStream* stream, String& error) override;
  /// The base's caching, then effect 3, whose failure fails.
  bool cache(String& error, CStrList& warnings) override;

  float valueJ;
  String effect3;
  float valueK;
  String furtherName;  ///< not cached
  float valueL;
  int32_t valueM;
};

// ---------------------------------------------------------------- sets

class CPhysicsObjectDefSet {
 public:
  static constexpr int32_t kCacheCapacity = 256;

  CPhysicsObjectDefSet() = default;
  /// Releases the models' references, deletes the chunk lists.
  ~CPhysicsObjectDefSet();
  CPhysicsObjectDefSet(const CPhysicsObjectDefSet&) = delete;
  CPhysicsObjectDefSet& operator=(const CPhysicsObjectDefSet&) = delete;

  /// The cached set of that name (case ignored), or a newly loaded and
  /// linked one; null with the error text (nothing is cached then).
  static CPhysicsObjectDefSet* findOrLoad(const char* name, String& error, CStrList& warnings);
  /// Deletes every cached set.
  static void clearCache();
  static int32_t getCacheCount();
  static CPhysicsObjectDefSet* getCacheEntry(int32_t index);

  /// Reads "physics/<name>.phys2b"; true on success.
  bool load(const char* name, String& error, CStrList& warnings);
  /// Reads a whole set. Versions other than 6, 1, 1, a negative property
  /// index and a missing referenced definition are fatal; damaged counts,
  /// names and short data return false with the text.
  bool read(CInStream* stream, String& error);
  /// Checks every index, then models, bounds, mesh geoms, chunk lists and
  /// property caching; false with the error text.
  bool link(String& error, CStrList& warnings);
  /// Index of the first definition of that name (case ignored), or -1.
  int32_t findDefinition(const char* name) const;

  String name;
  QXArray<SPhysicsModelRef> models;
  QXArray<QXArray<SPhysicsDebrisPair>> debrisLists;
  QXArray<SPhysicsObjectDef> definitions;
  QXArray<CPhysicsObjectProperties> properties;

 private:
  bool readDefinition(CInStream* stream, SPhysicsObjectDef& def, String& error);
  bool checkIndices(String& error) const;
  void computeBounds();
  bool bindMeshGeoms(String& error);
};

/// The root definition (index 0) of the named set, or null.
SPhysicsObjectDef* getPhysicsObjectDefinition(const char* name, String& error, CStrList& warnings);
