/*
 * Builds the collision shapes of a physics object and gives its body a matching mass, then passes
 * later settings on to each shape. The box, sphere, capsule, cylinder and fitted-part modes are
 * turned into descriptions and meet in createFromDescs, while the two mesh modes make one convex
 * geom directly. Both routes begin with release, so building again replaces what was there, and
 * both report through centre where the body's origin belongs in the model. The query functions
 * work the other way: they carry a collision query into each geom's frame and bring its hits back.
 */
#include "physobj/geom_container.h"

#include <cstdlib>
#include <new>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "collision/collision_query.h"
#include "collision/mesh_records.h"
#include "collision/ray_hull.h"
#include "dynamics/body.h"
#include "dynamics/convex_geom.h"
#include "dynamics/mass.h"
#include "physics/physics_manager.h"
#include "physics/sweep_space.h"
#include "physobj/geom_desc.h"
#include "physobj/geom_shape.h"
#include "physobj/physics_object_def.h"

namespace {

rbxGeom* sweepSpace() { return CPhysics::instance().sweepSpace; }

// A single description keeps the single form only while it is unrotated.
bool isIdentityRotation(const CMatrix& r) {
  // Checking the diagonal is enough for a rotation matrix, as entries near 1 leave no room for
  // others. The limit of 0.999 is a turn of about 2.56 degrees: 2 degrees about one axis passes, 3
  // does not.
  for (int32_t row = 0; row < 3; ++row)
    if (r.m[row][row] < 1.0f - 0.001f) return false;
  return true;
}

void giveMass(rbxBody* body, rbMass& mass, const CVector& centre, float totalMass) {
  if (!body) return;
  // Shifts the mass by the opposite of centre so that its centre lies at the body's origin, then
  // scales the density-1 total to the wanted mass. Geoms without a body need no mass.
  rbMassTranslate(&mass, -centre.x, -centre.y, -centre.z);
  rbMassAdjust(&mass, totalMass);
  rbBodySetMass(body, &mass);
}

}  // namespace

void CGeomContainer::release() {
  // Null pointers reach rbGeomDestroy here: m_single in the array form, and the slots not yet
  // filled when createFromDescs fails half way.
  for (int32_t i = 0; i < m_count; ++i) rbGeomDestroy(m_geoms[i]);
  std::free(m_geoms);
  m_geoms = nullptr;
  m_count = 0;
  rbGeomDestroy(m_single);
  m_single = nullptr;
  delete[] m_sizes;
  m_sizes = nullptr;
}

void CGeomContainer::setup(int32_t count) {
  release();
  // Zeroed memory makes unfilled slots null, which release depends on after a partial build. This
  // array pairs with std::free and the sizes with delete[].
  m_geoms = static_cast<rbxGeom**>(std::calloc(static_cast<size_t>(count), sizeof(rbxGeom*)));
  m_sizes = new (std::nothrow) CVector[static_cast<size_t>(count)];
  if (!m_geoms || !m_sizes) {
    fatalErrorFile = "common/geomutil";
    fatalErrorLine = 909;
    fatalError("CGeomContainer::setup - Out of memory");
  }
  // Set only once both arrays exist, so that no loop over m_count meets a missing array.
  m_count = count;
}

bool CGeomContainer::createFromDescs(int32_t count, const SGeomDesc* descs, rbxBody* body, float totalMass,
                                     uint32_t categoryBits, uint32_t collideBits, CVector& centre,
                                     String& message) {
  release();
  centre = CVector(0, 0, 0);
  if (count < 1) {
    message = "Must have at least one geom";
    return false;
  }
  rbMass mass;
  // One unrotated shape needs no offset: the body's origin is put at the description's centre and
  // the geom sits directly on it. A single rotated description takes the array form with a count
  // of 1.
  if (count == 1 && isIdentityRotation(descs[0].rotation)) {
    m_single = createGeomFromDesc(descs[0], sweepSpace(), categoryBits, collideBits, message);
    if (!m_single) {
      release();
      return false;
    }
    descs[0].computeMass(&mass, 1.0f);
    rbGeomSetBody(m_single, body);
    centre = descs[0].centre;
    m_size = descs[0].size;
    giveMass(body, mass, centre, totalMass);
    return true;
  }

  setup(count);
  rbMassSetZero(&mass);
  for (int32_t i = 0; i < count; ++i) {
    rbxGeom* geom = createGeomFromDesc(descs[i], sweepSpace(), categoryBits, collideBits, message);
    if (!geom) {
      release();
      return false;
    }
    m_geoms[i] = geom;
    descs[i].createTransformGeom(geom);
    rbGeomSetBody(geom, body);
    rbMass part;
    descs[i].computeMass(&part, 1.0f);
    // Every part is weighed at density 1, so its share of the combined centre follows its volume,
    // not the number of parts.
    rbMassAdd(&mass, &part);
    m_sizes[i] = descs[i].size;
  }
  // The body's origin goes to the combined centre of mass.
  centre = CVector(mass.c[0], mass.c[1], mass.c[2]);
  for (int32_t i = 0; i < count; ++i) {
    const float* p = rbGeomGetOffsetPosition(m_geoms[i]);
    // Moves each offset by the same amount, which keeps the parts in place relative to each other.
    // With volumes 1 at x = 0 and 3 at x = 4 the centre is x = 3, and the offsets become -3 and 1.
    rbGeomSetOffsetPosition(m_geoms[i], p[0] - centre.x, p[1] - centre.y, p[2] - centre.z);
  }
  giveMass(body, mass, centre, totalMass);
  return true;
}

bool CGeomContainer::setupFromModel(const CModel* model, rbxBody* body, float totalMass, int32_t mode,
                                    const float* box, uint32_t categoryBits, uint32_t collideBits,
                                    CVector& centre, String& message) {
  release();
  centre = CVector(0, 0, 0);
  if (mode < kGeomModeBox || mode > kGeomModeRigidMesh) return true;

  if (mode <= kGeomModeCylinder) {
    SGeomDesc desc;
    // The mode numbers 1 to 4 serve directly as description kinds, so the two numberings must stay
    // equal.
    desc.kind = mode;
    // Bounds of (-1, 0, -1) to (1, 6, 1) give a size of (2, 6, 2) and a centre of (0, 3, 0).
    desc.size = CVector(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
    desc.centre = CVector((box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f);
    return createFromDescs(1, &desc, body, totalMass, categoryBits, collideBits, centre, message);
  }

  IPhysicsModelSource* source = getPhysicsModelSource();
  const int32_t first = source ? source->getFirstCollisionPart(model) : 0;
  // With no source installed the part count is 0, and each of the three remaining modes then fails
  // with its own message before it uses the source pointer.
  const int32_t parts = source ? source->getCollisionPartCount(model) : 0;

  if (mode == kGeomModeParts) {
    SGeomDesc descs[kGeomContainerMaxParts];
    int32_t accepted = 0;
    for (int32_t p = 0; p < parts; ++p) {
      const int32_t handle = first + p;
      const char* name = source->getCollisionPartName(model, handle);
      SGeomDesc& d = descs[accepted];
      // A part that is not accepted leaves accepted as it was, so the next part uses the same slot
      // and the descriptions stay without gaps.
      if (!classifyCollisionPart(d, name)) continue;
      SCollisionMesh mesh;
      source->getCollisionMesh(model, handle, mesh);
      String why;
      if (!d.fitToMesh(mesh.vertices, mesh.vertexCount, 12, mesh.indices, mesh.triangleCount, why)) {
        message.sprintf("Error with part '%.200s'.  %.400s", name, why.c_str());
        return false;
      }
      d.userFlags = source->getCollisionPartValue(model, handle);
      // Stops when the last slot has been filled, so at most 31 parts succeed and descs[accepted]
      // stays inside the array.
      if (++accepted == kGeomContainerMaxParts) {
        message = "Too many geoms";
        return false;
      }
    }
    return createFromDescs(accepted, descs, body, totalMass, categoryBits, collideBits, centre, message);
  }

  if (mode == kGeomModeHull) {
    if (parts != 1) {
      message = "Can't find single collision part for convex hull";
      return false;
    }
    SCollisionMesh mesh;
    source->getCollisionMesh(model, first, mesh);
    // The mesh is checked before its mass is computed or a hull is made from it, and a failed
    // check leaves its reason in message.
    if (!checkConvexMesh(mesh.vertexCount, mesh.indices, mesh.triangleCount, message, mesh.vertices))
      return false;
    rbMass mass;
    rbMassSetTrimeshTotal(&mass, totalMass, mesh.vertices, mesh.vertexCount, mesh.indices, mesh.triangleCount);
    centre = CVector(mass.c[0], mass.c[1], mass.c[2]);
    // The hull is built about the mesh's centre of mass, the same point the caller receives as
    // centre.
    m_single = createConvexHullGeom(sweepSpace(), mesh.vertices, mesh.vertexCount, mesh.indices,
                                    mesh.triangleCount, centre, message);
    if (!m_single) return false;
    rbGeomSetBody(m_single, body);
    if (body) rbBodySetMass(body, &mass);
    rbGeomSetCategoryBits(m_single, categoryBits);
    rbGeomSetCollideBits(m_single, collideBits);
    return true;
  }

  // The first collision part as it stands, in model space.
  if (parts < 1) {
    message = "Rigid Mesh - No Collision Parts in Model";
    return false;
  }
  SCollisionMesh mesh;
  source->getCollisionMesh(model, first, mesh);
  // Unlike the hull mode, this passes a zero centre, and the caller's centre stays zero too: the
  // body's origin is the model's origin.
  m_single = createConvexHullGeom(sweepSpace(), mesh.vertices, mesh.vertexCount, mesh.indices,
                                  mesh.triangleCount, CVector(0, 0, 0), message);
  if (!m_single) return false;
  rbGeomSetBody(m_single, body);
  rbGeomSetCategoryBits(m_single, categoryBits);
  rbGeomSetCollideBits(m_single, collideBits);
  if (body) {
    rbMass mass;
    rbMassSetTrimeshTotal(&mass, totalMass, mesh.vertices, mesh.vertexCount, mesh.indices, mesh.triangleCount);
    rbBodySetMass(body, &mass);
  }
  return true;
}

rbxGeom* CGeomContainer::getFirstGeom() const { return m_single ? m_single : m_geoms[0]; }

int32_t CGeomContainer::getGeomCount() const { return m_single ? 1 : m_count; }

rbxGeom* CGeomContainer::getGeom(int32_t index) const { return m_single ? m_single : m_geoms[index]; }

int32_t CGeomContainer::getMemorySize() const {
  int32_t bytes = 28;
  if (m_single) return bytes + rbGeomGetMemorySize(m_single);
  for (int32_t i = 0; i < m_count; ++i)
    if (m_geoms[i]) bytes += rbGeomGetMemorySize(m_geoms[i]);
  return bytes;
}

bool collideQueryWithGeom(rbxGeom* geom, const CVector& position, const CMatrix& rotation, CCollision& query,
                          const CBoundingBox& localBox) {
  CCollisionInfo local;
  query.instance(position, rotation, local);
  bool hit = false;
  // Only a segment is tested against the true hull; other query kinds use the box, even for a
  // convex geom.
  if (query.kind == kQuerySegment && rbGeomGetClass(geom) == kGeomClassConvex) {
    const float* vertices = nullptr;
    const uint8_t* faces = nullptr;
    const uint8_t* edges = nullptr;
    const float* centre = nullptr;
    int32_t vertexCount = 0, faceCount = 0, edgeCount = 0;
    rbGeomConvexGetLocalParams(geom, &vertices, &vertexCount, &faces, &faceCount, &edges, &edgeCount, &centre);
    // If the geom lacks any of its hull data the segment counts as a miss; the box is not tried
    // instead.
    if (vertices && faces && edges && centre && vertexCount > 0 && faceCount > 0) {
      SConvexHull hull;
      hull.init();
      // The cast requires CVector to be exactly three packed floats, like the geom's vertex array.
      hull.fill(reinterpret_cast<const CVector*>(vertices), vertexCount, faces, faceCount, edges, edgeCount,
                CVector(centre[0], centre[1], centre[2]));
      hit = collideRayWithGeomQuery(local, local.shape.segment, hull);
      hull.release();
    }
  } else {
    hit = local.collideBox(localBox);
  }
  // Merging reads the local results and turns them back with the same position and rotation, so it
  // must come before the reset.
  if (hit) query.mergeInstancedResults(position, rotation, local);
  local.reset();
  return hit;
}

bool CGeomContainer::collidesWith(CCollision& query) const {
  const int32_t savedIndex = query.current.levelIndex1;
  const int32_t savedMaterial = query.current.material;
  bool any = false;
  for (int32_t i = 0; i < m_count; ++i) {
    rbxGeom* geom = m_geoms[i];
    const CVector half(m_sizes[i].x * 0.5f, m_sizes[i].y * 0.5f, m_sizes[i].z * 0.5f);
    const CBoundingBox box(CVector(-half.x, -half.y, -half.z), half);
    // Set before the test so that hits on this geom carry its index and material. The saved values
    // go back after the loop, which is also where the early break leads.
    query.current.levelIndex1 = i;
    query.current.material = static_cast<int32_t>(rbGeomGetUserFlags(geom));
    const float* p = rbGeomGetPosition(geom);
    const float* r = rbGeomGetRotation(geom);
    CMatrix rotation;
    for (int32_t row = 0; row < 3; ++row)
      for (int32_t col = 0; col < 3; ++col) rotation.m[row][col] = r[row * 4 + col];
    if (collideQueryWithGeom(geom, CVector(p[0], p[1], p[2]), rotation, query, box)) {
      any = true;
      if (query.firstHitOnly) break;
    }
  }
  query.current.levelIndex1 = savedIndex;
  query.current.material = savedMaterial;
  return any;
}

template <typename F>
void CGeomContainer::forEachGeom(F f) {
  if (m_single) {
    f(m_single);
    return;
  }
  // An empty container has a count of 0, so the forwarded calls below do nothing on it.
  for (int32_t i = 0; i < m_count; ++i) f(m_geoms[i]);
}

void CGeomContainer::setActor(CActor* actor) {
  forEachGeom([&](rbxGeom* g) { rbGeomSetActor(g, actor); });
}
// Gives all geoms one value, replacing the separate values that collidesWith reports as material.
void CGeomContainer::setUserFlags(uint32_t value) {
  forEachGeom([&](rbxGeom* g) { rbGeomSetUserFlags(g, value); });
}
void CGeomContainer::setMaterial(int32_t code) {
  forEachGeom([&](rbxGeom* g) { rbGeomSetMaterial(g, code); });
}
void CGeomContainer::enable() {
  forEachGeom([](rbxGeom* g) { rbGeomEnable(g); });
}
void CGeomContainer::disable() {
  forEachGeom([](rbxGeom* g) { rbGeomDisable(g); });
}
void CGeomContainer::setPosition(const CVector& p) {
  forEachGeom([&](rbxGeom* g) { rbGeomSetPosition(g, p.x, p.y, p.z); });
}
void CGeomContainer::setRotation(const float* r) {
  // Widens three floats to a row into the four that rbGeomSetRotation takes, so r[3], the start of
  // the second row, lands at index 4.
  const float r34[12] = {r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0};
  forEachGeom([&](rbxGeom* g) { rbGeomSetRotation(g, r34); });
}
// Changes the attachment only: no mass is set on the new body here, as it is when the geoms are
// built.
void CGeomContainer::setBody(rbxBody* body) {
  forEachGeom([&](rbxGeom* g) { rbGeomSetBody(g, body); });
}
void CGeomContainer::setCallbackData(void* data) {
  forEachGeom([&](rbxGeom* g) { rbGeomSetCallbackData(g, data); });
}
void CGeomContainer::setContactCallback(rbGeomContactCallback callback) {
  forEachGeom([&](rbxGeom* g) { rbGeomSetContactCallback(g, callback); });
}
void CGeomContainer::setFilterCallback(rbGeomFilterCallback callback) {
  forEachGeom([&](rbxGeom* g) { rbGeomSetFilterCallback(g, callback); });
}
