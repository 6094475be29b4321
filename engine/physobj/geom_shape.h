#pragma once

// Making collision shapes from geom descriptions: the name suffixes of model
// collision parts, the convexity check of a part's mesh and the geom of one
// description. Fitting descriptions to meshes, their offset records and
// masses are SGeomDesc's own operations (physobj/geom_desc.h).
//
// Sizes are full extents in feet; every geom made here is grown by
// kGeomMargin on each side so resting shapes keep a thin skin apart.

#include <cstdint>

#include "physobj/geom_desc.h"

class String;
struct rbxGeom;

/// Skin added to every made geom, feet.
constexpr float kGeomMargin = 0.025f;
/// Accepted range of each size component of a non-convex description.
constexpr float kGeomMinSize = 0.1f;
constexpr float kGeomMaxSize = 99999.9f;

/// Sets kind and material from the part name's suffixes ("_BOX"/".BOX",
/// sphere, cylinder, capsule, convex; "_SLICK" 4, else "_STICKY" 2, else 0),
/// any case, anywhere in the name. False (nothing changed) when no kind
/// suffix matches.
bool classifyCollisionPart(SGeomDesc& desc, const char* partName);

/// True when every vertex lies within (largest extent + 1) x 0.02 ft inside
/// every triangle's plane; otherwise false with the first offending vertex
/// in message. Triangles wind counter-clockwise seen from outside.
bool checkConvexMesh(int32_t vertexCount, const uint16_t* indices, int32_t triangleCount,
                     String& message, const float* vertices);

/// A geom of the description in the space (null: none) with its material,
/// user flags and bits; null with the reason in message when the sizes are
/// out of range or a convex mesh is refused.
rbxGeom* createGeomFromDesc(const SGeomDesc& desc, rbxGeom* space, uint32_t categoryBits,
                            uint32_t collideBits, String& message);

/// A convex geom of the mesh minus centre; null with a message when the mesh
/// breaks the hull's limits (vertex count, indices) or the hull is refused.
rbxGeom* createConvexHullGeom(rbxGeom* space, const float* vertices, int32_t vertexCount,
                              const uint16_t* indices, int32_t triangleCount, const CVector& centre,
                              String& message);
