#pragma once

// SGeomDesc: the description of one collision shape of an actor, read from
// physics-object definition sets and fitted to model collision parts. This
// header holds the record and its stored 72-byte form; making geoms and
// masses from descriptions belongs to the geom containers.
//
// Units: feet; the rotation's columns are the shape frame's axes.

#include <cstdint>

#include "base/math/matrix.h"
#include "base/math/vector.h"

class CInStream;
class String;
struct rbMass;
struct rbxGeom;

enum EGeomDescKind : int32_t {
  kGeomDescNone = 0,
  kGeomDescBox = 1,
  kGeomDescSphere = 2,
  kGeomDescCapsule = 3,
  kGeomDescCylinder = 4,
  kGeomDescConvex = 6,  ///< the mesh of a model collision part
};

struct SGeomDesc {
  /// Kind 0, centre and size zero, identity rotation, flags, material and
  /// the mesh fields zero.
  SGeomDesc();

  /// Reads kind, centre, size, rotation (9 floats row by row), user flags
  /// and material code: 72 bytes, little-endian. The mesh fields are not
  /// stored. False with "Short file reading <field>" when the stream ends.
  bool loadBinary(CInStream* stream, String& error);

  /// Fits centre, size and rotation to a triangle mesh for the kind already
  /// set (see physobj/geom_shape.h). stride: bytes from one vertex to the
  /// next. A convex description keeps the mesh pointers (stride 12). False
  /// with the reason in message when the mesh does not fit the kind.
  bool fitToMesh(const float* meshVertices, int32_t meshVertexCount, int32_t stride,
                 const uint16_t* meshIndices, int32_t meshTriangleCount, String& message);
  /// Gives the geom an offset record: the description's rotation and centre.
  void createTransformGeom(rbxGeom* geom) const;
  /// The shape's mass record at the density, rotated and moved to the centre
  /// (a convex mesh's inertia refers to the model origin).
  void computeMass(rbMass* mass, float density) const;

  int32_t kind;
  CVector centre;     ///< in the owner's model space, feet
  CVector size;       ///< full extents in the shape's own frame, feet
  CMatrix rotation;   ///< rows in order
  uint32_t userFlags;
  uint32_t material;  ///< 4 slick, 2 sticky, else 0
  // The mesh of a convex description (kind 6), taken from a model's
  // collision part; not owned.
  int32_t vertexCount;
  const float* vertices;      ///< x, y, z per vertex
  int32_t triangleCount;
  const uint16_t* indices;    ///< three per triangle
};

/// Bytes of the stored form.
constexpr int32_t kGeomDescStoredSize = 72;
