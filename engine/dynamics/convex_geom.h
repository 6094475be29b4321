#pragma once

// rbxConvex (class 4): a convex polyhedron built from a closed triangle list.
// Creation merges coplanar triangles into polygon faces, orders each face's
// boundary into a loop of vertex indices, keeps one representative edge per
// edge direction, and finds an interior centre with the radius of the largest
// ball around it inside every face plane. Each bounds refresh recomputes the
// world vertices. Also: the mass of a closed triangle mesh.
//
// Limits of the working tables (input beyond them is a fatal error naming
// the limit, never a write out of range): kConvexMaxVertices vertices (indices
// are bytes), kConvexMaxFaces faces, kConvexMaxFaceEdges boundary edges in a
// face while merging, kConvexMaxLoop vertices in a face loop,
// kConvexMaxDirections edge directions with kConvexMaxDirectionEdges edges
// each. Triangles are wound so that (p1 - p0) x (p2 - p1) points outwards.

#include <cstdint>

#include "dynamics/geom.h"

struct rbMass;

constexpr int32_t kConvexMaxVertices = 256;
constexpr int32_t kConvexMaxFaces = 36;
constexpr int32_t kConvexMaxFaceEdges = 28;
constexpr int32_t kConvexMaxLoop = 16;
constexpr int32_t kConvexMaxDirections = 48;
constexpr int32_t kConvexMaxDirectionEdges = 16;
/// Ends a face loop shorter than kConvexMaxLoop.
constexpr uint8_t kConvexLoopEnd = 255;

struct rbxConvex : rbxGeom {
  explicit rbxConvex(rbxGeom* space);
  ~rbxConvex() override;
  void computeAABB() override;
  /// Builds the shape. message (at least 128 bytes, may be null) receives a
  /// warning and *warning is set to 1 when two edges of a face are nearly
  /// co-linear; creation goes on.
  void setParams(const float* vertices, int32_t vertexCount, const uint16_t* triangles,
                 int32_t triangleCount, char* message, int32_t* warning);

  float localCentre[3] = {};
  float worldCentre[3] = {};
  float innerRadius = 0.0f;
  float* localVertices = nullptr;  ///< vertexCount x 3 floats
  float* worldVertices = nullptr;  ///< start of the block: world vertices, face loops, edges
  int32_t vertexCount = 0;
  uint8_t* faceLoops = nullptr;  ///< faceCount x 16 vertex indices
  int32_t faceCount = 0;
  uint8_t* edges = nullptr;  ///< edgeCount x 2 vertex indices
  int32_t edgeCount = 0;
  /// faceCount x 4: each face's outward unit normal (Newell's sum over its
  /// loop) and offset d, n.x <= d inside, in the local frame; owned.
  float* localPlanes = nullptr;
};

/// A new convex geom in the space (or none); fatal
/// "rbCreateConvex - Unable to allocate memory for geom".
rbxGeom* rbCreateConvex(rbxGeom* space, const float* vertices, int32_t vertexCount,
                        const uint16_t* triangles, int32_t triangleCount, char* message,
                        int32_t* warning);
void rbGeomConvexGetParams(rbxGeom* geom, const float** vertices, int32_t* vertexCount,
                           const uint8_t** faces, int32_t* faceCount, const uint8_t** edges,
                           int32_t* edgeCount, const float** centre);
void rbGeomConvexGetLocalParams(rbxGeom* geom, const float** vertices, int32_t* vertexCount,
                                const uint8_t** faces, int32_t* faceCount, const uint8_t** edges,
                                int32_t* edgeCount, const float** centre);
float rbGeomConvexGetInnerRadius(const rbxGeom* geom);
/// The local face planes (faceCount x 4 floats), so that colliders turn them
/// with the pose instead of rebuilding them from the world vertices.
const float* rbGeomConvexGetLocalPlanes(const rbxGeom* geom);

/// Mass of the closed mesh at the density, its centre, and its inertia about
/// the mesh's origin (the record's reference point). Counts and density must
/// be above 0: fatal "Non-Positive vertex or face count in mesh mass
/// calculation"; an index beyond the vertices is fatal as well.
void rbMassSetTrimesh(rbMass* m, float density, const float* vertices, int32_t vertexCount,
                      const uint16_t* triangles, int32_t triangleCount);
/// The same scaled to the total mass.
void rbMassSetTrimeshTotal(rbMass* m, float total, const float* vertices, int32_t vertexCount,
                           const uint16_t* triangles, int32_t triangleCount);
