#pragma once

// CGeomContainer: the collision geoms of one actor, attached to one rigid
// body with their combined mass. A container is empty, in the single form
// (one unrotated geom placed directly on the body) or in the array form
// (geoms with offset records relative to the body, whose origin is put at
// the combined centre of mass); never both. It owns its geoms.
//
// Geoms are made in the physics manager's sweep-and-prune space (no space
// while the manager is not initialised). Main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "dynamics/geom.h"

class CActor;
class CBoundingBox;
class CCollision;
class CMatrix;
class CModel;
class CModelInstance;
class String;
struct SGeomDesc;

/// Most descriptions mode 5 gathers from a model; reaching it fails.
constexpr int32_t kGeomContainerMaxParts = 32;

enum EGeomContainerMode : int32_t {
  kGeomModeBox = 1,        ///< a box around the model
  kGeomModeSphere = 2,
  kGeomModeCapsule = 3,
  kGeomModeCylinder = 4,
  kGeomModeParts = 5,      ///< primitives fitted to suffixed collision parts
  kGeomModeHull = 6,       ///< convex hull of the only collision part
  kGeomModeRigidMesh = 7,  ///< the first collision part unchanged
};

class CGeomContainer {
 public:
  CGeomContainer() = default;
  ~CGeomContainer() { release(); }
  CGeomContainer(const CGeomContainer&) = delete;
  CGeomContainer& operator=(const CGeomContainer&) = delete;

  /// Destroys every geom and frees the arrays; the container is empty.
  void release();
  /// Release, then room for count array geoms (null) and sizes; fatal
  /// "CGeomContainer::setup - Out of memory" when it cannot be had.
  void setup(int32_t count);

  /// Geoms of the descriptions on the body (or none), the body's mass the
  /// combined density-1 mass scaled to totalMass. centre: where the body's
  /// origin lies in model space (the caller places the body at its model
  /// position plus centre). False with the reason in message; nothing kept.
  bool createFromDescs(int32_t count, const SGeomDesc* descs, rbxBody* body, float totalMass,
                       uint32_t categoryBits, uint32_t collideBits, CVector& centre, String& message);
  /// setupFromModel with the instance's model; an instance without one is
  /// fatal (CModelInstance::getModel). Defined apart (geom_container_instance.cpp)
  /// so that only its callers link the scene library.
  bool setupFromModelInstance(const CModelInstance& instance, rbxBody* body, float totalMass, int32_t mode,
                              const float* box, uint32_t categoryBits, uint32_t collideBits, CVector& centre,
                              String& message);
  /// Geoms from a model (mode 1 to 7, see EGeomContainerMode; another mode
  /// makes nothing and succeeds). box: the model's bounds, min x, y, z then
  /// max x, y, z. Collision parts come through the installed physics model
  /// source (physobj/physics_object_def.h).
  bool setupFromModel(const CModel* model, rbxBody* body, float totalMass, int32_t mode, const float* box,
                      uint32_t categoryBits, uint32_t collideBits, CVector& centre, String& message);

  /// The single geom, else the first array geom; the container holds one.
  rbxGeom* getFirstGeom() const;
  /// 1 in the single form, else the array count.
  int32_t getGeomCount() const;
  /// The single geom (any index), else the array geom at index.
  rbxGeom* getGeom(int32_t index) const;
  /// Array form: the description size of geom index.
  const CVector& getGeomSize(int32_t index) const { return m_sizes[index]; }
  const CVector& getSingleSize() const { return m_size; }
  bool isSingleForm() const { return m_single != nullptr; }
  /// 28 plus the bytes of every geom.
  int32_t getMemorySize() const;

  /// Tests the query against the array form's geoms in order (a single-form
  /// container answers no hit), each as its box of the description size, a
  /// segment against a convex geom as the hull. Hits carry the geom index
  /// as levelIndex1 and its user flags as material; the query's own words
  /// are restored. Stops at the first hitting geom for firstHitOnly.
  bool collidesWith(CCollision& query) const;

  // Forwarded to the single geom, else to every array geom in order.
  void setActor(CActor* actor);
  void setUserFlags(uint32_t value);
  void setMaterial(int32_t code);
  void enable();
  void disable();
  void setPosition(const CVector& position);
  /// Rows in order (nine floats).
  void setRotation(const float* rotation3x3);
  void setBody(rbxBody* body);
  void setCallbackData(void* data);
  void setContactCallback(rbGeomContactCallback callback);
  void setFilterCallback(rbGeomFilterCallback callback);

 private:
  template <typename F>
  void forEachGeom(F f);

  CVector m_size{0, 0, 0};
  rbxGeom* m_single = nullptr;
  int32_t m_count = 0;
  rbxGeom** m_geoms = nullptr;
  CVector* m_sizes = nullptr;
};

/// Tests the query against one geom at position and rotation: the query is
/// moved into the geom's frame, tested against localBox (or the convex hull
/// for a segment) and any hit merged back. True on a hit.
bool collideQueryWithGeom(rbxGeom* geom, const CVector& position, const CMatrix& rotation, CCollision& query,
                          const CBoundingBox& localBox);
