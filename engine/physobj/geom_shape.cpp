/*
 * Turns named, triangulated collision parts into shape descriptions, and descriptions into geoms
 * and masses. classifyCollisionPart sets the kind, fitToMesh needs that kind to choose the shape's
 * axis, and createGeomFromDesc and computeMass read the fitted result. A geom is made about its
 * own centre; createTransformGeom gives it the description's rotation and centre as a separate
 * step. Failures come back as false or null with the reason in message. A convex description
 * borrows its mesh, so the mesh must live as long as the description is used.
 */
#include "physobj/geom_shape.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "base/core/engine_string.h"
#include "dynamics/convex_geom.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/geom.h"
#include "dynamics/mass.h"
#include "dynamics/primitives.h"

namespace {

struct SSuffixKind {
  const char* suffix;
  int32_t kind;
};

// Tried in this order; the first match decides.
constexpr SSuffixKind kKindSuffixes[] = {
    {"_BOX", kGeomDescBox},           {".BOX", kGeomDescBox},
    {"_SPHERE", kGeomDescSphere},     {".SPHERE", kGeomDescSphere},
    {"_CYLINDER", kGeomDescCylinder}, {".CYLINDER", kGeomDescCylinder},
    {"_CAPSULE", kGeomDescCapsule},   {".CAPSULE", kGeomDescCapsule},
    {"_CONVEX", kGeomDescConvex},     {".CONVEX", kGeomDescConvex},
};

// Finds the needle anywhere in the text, not just at its end, so "hull_box_01" counts as a box.
// Only the text is folded to upper case; the needle must already be upper case.
bool containsNoCase(const char* text, const char* upperNeedle) {
  const size_t n = std::strlen(upperNeedle);
  for (const char* p = text; *p; ++p) {
    size_t i = 0;
    while (i < n && p[i] && (p[i] >= 'a' && p[i] <= 'z' ? p[i] - 32 : p[i]) == upperNeedle[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

// The stride counts bytes, hence the step through a byte pointer. Nothing here checks i against
// the vertex count.
CVector vertexAt(const float* vertices, int32_t stride, int32_t i) {
  const float* v = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(vertices) +
                                                  static_cast<size_t>(i) * stride);
  return CVector(v[0], v[1], v[2]);
}

float dot(const CVector& a, const CVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

CVector cross(const CVector& a, const CVector& b) {
  return CVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

CVector normalised(const CVector& v) {
  const float len = std::sqrt(dot(v, v));
  if (len <= 0.0f) return CVector(0, 0, 0);
  return CVector(v.x / len, v.y / len, v.z / len);
}

CVector sub(const CVector& a, const CVector& b) { return CVector(a.x - b.x, a.y - b.y, a.z - b.z); }

CVector neg(const CVector& a) { return CVector(-a.x, -a.y, -a.z); }

// The normal (q1 - q0) x (q2 - q1) of a triangle, normalised (zero when degenerate).
CVector triangleNormal(const CVector& q0, const CVector& q1, const CVector& q2) {
  return normalised(cross(sub(q1, q0), sub(q2, q1)));
}

void setColumns(CMatrix& r, const CVector& c0, const CVector& c1, const CVector& c2) {
  const CVector* c[3] = {&c0, &c1, &c2};
  for (int32_t k = 0; k < 3; ++k) {
    r.m[0][k] = c[k]->x;
    r.m[1][k] = c[k]->y;
    r.m[2][k] = c[k]->z;
  }
}

void toRotation34(const CMatrix& r, float* out) {
  for (int32_t row = 0; row < 3; ++row) {
    out[row * 4 + 0] = r.m[row][0];
    out[row * 4 + 1] = r.m[row][1];
    out[row * 4 + 2] = r.m[row][2];
    out[row * 4 + 3] = 0.0f;
  }
}

}  // namespace

bool classifyCollisionPart(SGeomDesc& desc, const char* partName) {
  for (const SSuffixKind& s : kKindSuffixes) {
    if (!containsNoCase(partName, s.suffix)) continue;
    desc.kind = s.kind;
    // The material is written only once a kind has matched. A matching name with neither word
    // resets it to 0.
    desc.material = containsNoCase(partName, "_SLICK") ? 4u : containsNoCase(partName, "_STICKY") ? 2u : 0u;
    return true;
  }
  return false;
}

// A mesh is convex when no vertex lies in front of the plane of one of its triangles. The
// triangles must be wound counter-clockwise seen from outside; with the winding reversed, the far
// vertices would count as outside.
bool checkConvexMesh(int32_t vertexCount, const uint16_t* indices, int32_t triangleCount,
                     String& message, const float* vertices) {
  if (vertexCount < 1) return true;
  CVector lo = vertexAt(vertices, 12, 0);
  CVector hi = lo;
  for (int32_t i = 1; i < vertexCount; ++i) {
    const CVector v = vertexAt(vertices, 12, i);
    lo = CVector(std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z));
    hi = CVector(std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z));
  }
  const float extent = std::fmax(hi.x - lo.x, std::fmax(hi.y - lo.y, hi.z - lo.z));
  // The limit grows with the mesh: an extent of 9 ft allows 0.2 ft. The added 1 keeps at least
  // 0.02 ft for tiny meshes.
  const float tolerance = (extent + 1.0f) * 0.02f;
  for (int32_t t = 0; t < triangleCount; ++t) {
    const uint16_t* tri = indices + 3 * t;
    // Has to come before the vertexAt calls, which read without a bounds check.
    if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount) {
      message.sprintf("Collision part has an index beyond its %d vertices", vertexCount);
      return false;
    }
    const CVector q0 = vertexAt(vertices, 12, tri[0]);
    const CVector n = triangleNormal(q0, vertexAt(vertices, 12, tri[1]), vertexAt(vertices, 12, tri[2]));
    // A triangle without area has a zero normal, so its base and excesses are 0 and it passes.
    const float base = dot(n, q0);
    for (int32_t i = 0; i < vertexCount; ++i) {
      const float excess = dot(n, vertexAt(vertices, 12, i)) - base;
      if (excess > tolerance) {
        message.sprintf(
            "Collision part is not convex.  Vertex %d is %g ft out of spec.  Allowable limit is %gft", i,
            static_cast<double>(excess), static_cast<double>(tolerance));
        return false;
      }
    }
  }
  return true;
}

bool SGeomDesc::fitToMesh(const float* meshVertices, int32_t meshVertexCount, int32_t stride,
                          const uint16_t* meshIndices, int32_t meshTriangleCount, String& message) {
  if (kind == kGeomDescConvex) {
    vertices = meshVertices;
    vertexCount = meshVertexCount;
    indices = meshIndices;
    triangleCount = meshTriangleCount;
    rbMass m;
    rbMassSetTrimeshTotal(&m, 1.0f, meshVertices, meshVertexCount, meshIndices, meshTriangleCount);
    centre = CVector(m.c[0], m.c[1], m.c[2]);
    // The size is twice the farthest reach from the centre of mass, so it can be larger than the
    // mesh: x from -1 to 3 about a centre at 0 gives 6.
    for (int32_t i = 0; i < meshVertexCount; ++i) {
      const CVector d = sub(vertexAt(meshVertices, stride, i), centre);
      size.x = std::fmax(size.x, 2.0f * std::fabs(d.x));
      size.y = std::fmax(size.y, 2.0f * std::fabs(d.y));
      size.z = std::fmax(size.z, 2.0f * std::fabs(d.z));
    }
    rotation.identity();
    return true;
  }

  // The box axes come from the faces around the first corner.
  CVector axes[3];
  int32_t axisCount = 0;
  for (int32_t t = 0; t < meshTriangleCount; ++t) {
    const uint16_t* tri = meshIndices + 3 * t;
    // Three faces meet at a box's corner, so the triangles that use vertex 0 are enough to find
    // the axes. A mesh that repeats the corner once for each face yields a single axis and is
    // refused below.
    if (tri[0] != 0 && tri[1] != 0 && tri[2] != 0) continue;
    const CVector n = triangleNormal(vertexAt(meshVertices, stride, tri[0]),
                                     vertexAt(meshVertices, stride, tri[1]),
                                     vertexAt(meshVertices, stride, tri[2]));
    bool known = false;
    for (int32_t a = 0; a < axisCount; ++a) {
      // The absolute value makes opposite faces share an axis. Above 0.99, within about 8 degrees,
      // the normal repeats a known axis. Up to 0.1, about 84 degrees or more, it is taken as
      // square to it. Anything between is no box.
      const float d = std::fabs(dot(n, axes[a]));
      if (d > 0.99f) {
        known = true;
        break;
      }
      if (d > 0.1f) {
        message = "Mesh isn't a simple box, it has a pair of faces that are neither perpendicular nor parallel.";
        return false;
      }
    }
    if (known) continue;
    if (axisCount == 3) {
      message = "Mesh isn't a simple box";
      return false;
    }
    axes[axisCount++] = n;
  }
  if (axisCount < 3) {
    message = "Mesh isn't a simple box, it's probably a degenerate plane";
    return false;
  }
  const CVector u0 = axes[0];
  // The cross products remove the small error that the 0.1 limit lets through and make the frame
  // right-handed, whichever way the normals pointed. The third axis found serves only to show that
  // a third face exists.
  const CVector u2 = normalised(cross(u0, axes[1]));
  const CVector u1 = normalised(cross(u2, u0));
  setColumns(rotation, u0, u1, u2);

  CVector lo(1e37f, 1e37f, 1e37f);
  CVector hi(-1e37f, -1e37f, -1e37f);
  for (int32_t i = 0; i < meshVertexCount; ++i) {
    const CVector v = vertexAt(meshVertices, stride, i);
    const CVector l(dot(v, u0), dot(v, u1), dot(v, u2));
    lo = CVector(std::fmin(lo.x, l.x), std::fmin(lo.y, l.y), std::fmin(lo.z, l.z));
    hi = CVector(std::fmax(hi.x, l.x), std::fmax(hi.y, l.y), std::fmax(hi.z, l.z));
  }
  const CVector mid((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
  // The middle was measured along the box's own axes. Those axes are the rotation's columns, so
  // this brings it back to model space.
  CMatrix::transformVector(centre, rotation, mid);
  // A side thinner than kGeomMinSize is thickened to it, so that createGeomFromDesc does not
  // refuse a thin part as too small.
  size = CVector(std::fmax(hi.x - lo.x, kGeomMinSize), std::fmax(hi.y - lo.y, kGeomMinSize),
                 std::fmax(hi.z - lo.z, kGeomMinSize));

  // These are copies because setColumns overwrites the rotation. Each reordering below swaps two
  // columns and negates one, which keeps the frame right-handed, and the matching sizes swap with
  // them.
  const CVector c0 = rotation.getColumn(0);
  const CVector c1 = rotation.getColumn(1);
  const CVector c2 = rotation.getColumn(2);
  switch (kind) {
    case kGeomDescBox:
    case kGeomDescSphere:
      return true;
    case kGeomDescCapsule:
      // The capsule's axis is z: turn the longest side onto it.
      if (size.x > size.y && size.x > size.z) {
        setColumns(rotation, c2, neg(c1), c0);
        std::swap(size.x, size.z);
      } else if (size.y > size.z) {
        setColumns(rotation, neg(c0), c2, c1);
        std::swap(size.y, size.z);
      }
      return true;
    case kGeomDescCylinder: {
      // The cylinder's axis is y: the odd side out of three is the axis.
      const float dxy = std::fabs(size.x - size.y);
      const float dxz = std::fabs(size.x - size.z);
      const float dyz = std::fabs(size.y - size.z);
      // The pair of sides with the smallest difference is the round cross-section. Sides 2, 2, 5
      // give differences 0, 3, 3, so z is the axis and moves to y. When x and z agree, the axis is
      // on y already and nothing moves.
      if (dxy < dxz && dxy < dyz) {
        setColumns(rotation, neg(c0), c2, c1);
        std::swap(size.y, size.z);
      } else if (dxz < dxy && dxz < dyz) {
      } else if (dyz < dxy && dyz < dxz) {
        setColumns(rotation, c1, c0, neg(c2));
        std::swap(size.x, size.y);
      } else {
        message = "Can't determine cylinder axis from box size.  (Box can't be a cube.  Yes, this is a kludge.)";
        return false;
      }
      const float across = std::fmax(size.x, size.z);
      size.x = across;
      size.z = across;
      return true;
    }
    default:
      message = "BUG: bogus shape.";
      return false;
  }
}

void SGeomDesc::createTransformGeom(rbxGeom* geom) const {
  float r[12];
  toRotation34(rotation, r);
  const float pos[3] = {centre.x, centre.y, centre.z};
  rbCreateGeomTransform(geom, pos, r);
}

// The sizes are used without the margin that createGeomFromDesc adds. A convex mesh is already in
// model space, so that branch returns before the rotation and centre are applied.
void SGeomDesc::computeMass(rbMass* mass, float density) const {
  if (kind == kGeomDescConvex) {
    rbMassSetTrimesh(mass, density, vertices, vertexCount, indices, triangleCount);
    const float c[3] = {mass->c[0], mass->c[1], mass->c[2]};
    mass->c[0] = mass->c[1] = mass->c[2] = 0.0f;
    rbMassTranslate(mass, c[0], c[1], c[2]);
    return;
  }
  switch (kind) {
    case kGeomDescSphere:
      rbMassSetSphere(mass, density, size.x * 0.5f);
      break;
    case kGeomDescCapsule:
      // Axis 3 is z, where the fit put the longest side. The length leaves out the caps: 1 x 1 x 3
      // gives radius 0.5 and length 2.
      rbMassSetCapsule(mass, density, 3, size.x * 0.5f, size.z - size.x);
      break;
    case kGeomDescCylinder:
      rbMassSetCylinder(mass, density, 2, size.x * 0.5f, size.y);
      break;
    default:
      rbMassSetBox(mass, density, size.x, size.y, size.z);
      break;
  }
  float r[12];
  toRotation34(rotation, r);
  // The order matters: the mass is turned while it is still about its own centre, then moved. The
  // other way round, the turn would swing its centre about the model origin.
  rbMassRotate(mass, r);
  rbMassTranslate(mass, centre.x, centre.y, centre.z);
}

rbxGeom* createConvexHullGeom(rbxGeom* space, const float* vertices, int32_t vertexCount,
                              const uint16_t* indices, int32_t triangleCount, const CVector& centre,
                              String& message) {
  // The hull's working tables index vertices by byte: refuse what they cannot hold.
  if (vertexCount < 4 || vertexCount > kConvexMaxVertices || triangleCount < 4) {
    message.sprintf("Convex hull needs 4 to %d vertices and 4 triangles, has %d and %d", kConvexMaxVertices,
                    vertexCount, triangleCount);
    return nullptr;
  }
  for (int32_t i = 0; i < 3 * triangleCount; ++i) {
    if (indices[i] >= vertexCount) {
      message.sprintf("Convex hull index %d is beyond its %d vertices", indices[i], vertexCount);
      return nullptr;
    }
  }
  std::unique_ptr<float[]> local(new (std::nothrow) float[static_cast<size_t>(vertexCount) * 3]);
  if (!local) {
    message = "Out of memory for convex hull";
    return nullptr;
  }
  for (int32_t i = 0; i < vertexCount; ++i) {
    // The vertices are moved so that centre becomes the geom's origin. The geom then has to be
    // placed at that same centre to line up with the model.
    local[3 * i + 0] = vertices[3 * i + 0] - centre.x;
    local[3 * i + 1] = vertices[3 * i + 1] - centre.y;
    local[3 * i + 2] = vertices[3 * i + 2] - centre.z;
  }
  char text[256] = {};
  int32_t failed = 0;
  rbxGeom* geom = rbCreateConvex(space, local.get(), vertexCount, indices, triangleCount, text, &failed);
  // A failed creation still hands back a geom, which is destroyed here; the text it filled in
  // becomes the reason.
  if (failed) {
    message = text;
    rbGeomDestroy(geom);
    return nullptr;
  }
  return geom;
}

rbxGeom* createGeomFromDesc(const SGeomDesc& desc, rbxGeom* space, uint32_t categoryBits,
                            uint32_t collideBits, String& message) {
  const CVector& s = desc.size;
  if (desc.kind != kGeomDescConvex) {
    // A NaN extent fails as well, since comparisons with it are false. Convex descriptions skip
    // this check because their hull is built from the vertices and not from the size.
    const bool inRange = s.x >= kGeomMinSize && s.x <= kGeomMaxSize && s.y >= kGeomMinSize &&
                         s.y <= kGeomMaxSize && s.z >= kGeomMinSize && s.z <= kGeomMaxSize;
    if (!inRange) {
      message.sprintf("Invalid size: %g,%g,%g", static_cast<double>(s.x), static_cast<double>(s.y),
                      static_cast<double>(s.z));
      return nullptr;
    }
  }
  rbxGeom* geom = nullptr;
  switch (desc.kind) {
    case kGeomDescSphere:
      geom = rbCreateSphere(space, s.x * 0.5f + kGeomMargin);
      break;
    case kGeomDescCapsule: {
      const float radius = s.x * 0.5f + kGeomMargin;
      // The margin is added once to the whole length: z = 3 and x = 1 give 3.025 - 1 = 2.025.
      // Equal sides pass the range check but leave a length of just the margin, so the length
      // needs its own test.
      const float length = (s.z + kGeomMargin) - s.x;
      if (radius < kGeomMinSize || length < kGeomMinSize) {
        message.sprintf("Invalid bounding box for capsule: X:%f Y:%f Z:%f", static_cast<double>(s.x),
                        static_cast<double>(s.y), static_cast<double>(s.z));
        return nullptr;
      }
      geom = rbCreateCapsule(space, radius, length);
      break;
    }
    case kGeomDescCylinder:
      geom = rbCreateCylinder(space, s.x * 0.5f + kGeomMargin, s.y + kGeomMargin);
      break;
    case kGeomDescConvex:
      if (!desc.vertices || !desc.indices) {
        message = "Convex description without a mesh";
        return nullptr;
      }
      // An empty mesh passes this check and is turned down by the vertex count in
      // createConvexHullGeom.
      if (!checkConvexMesh(desc.vertexCount, desc.indices, desc.triangleCount, message, desc.vertices))
        return nullptr;
      geom = createConvexHullGeom(space, desc.vertices, desc.vertexCount, desc.indices, desc.triangleCount,
                                  desc.centre, message);
      if (!geom) return nullptr;
      break;
    default:
      geom = rbCreateBox(space, s.x + kGeomMargin, s.y + kGeomMargin, s.z + kGeomMargin);
      break;
  }
  rbGeomSetMaterial(geom, static_cast<int32_t>(desc.material));
  rbGeomSetUserFlags(geom, desc.userFlags);
  rbGeomSetCategoryBits(geom, categoryBits);
  rbGeomSetCollideBits(geom, collideBits);
  return geom;
}
