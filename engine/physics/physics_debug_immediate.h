#pragma once

// Physics debug shapes drawn at once through the drawing layer, for callers
// that have no display list (soft bodies draw their bones this way). The
// shapes are those of the debug view: spheres, boxes, capsules, cylinders
// and convex faces as solids at the geom's pose, a plane as a 20 x 20 piece.
//
// Main thread only (the drawing layer's thread).

#include <cstdint>
#include <vector>

#include "physics/physics_debug_draw.h"
#include "world/coloured_vertex.h"

struct rbxGeom;

/// Triangles in world space with per-vertex colour, ready for
/// CMini3D::polyListColored.
class CPhysicsDebugMesh final : public IPhysicsDisplayList {
 public:
  void addSphere(const float* position, float radius, uint32_t colour) override;
  void addBox(const float* position, const float* rotation, const float* sides, uint32_t colour) override;
  void addCapsule(const float* position, const float* rotation, float radius, float length,
                  uint32_t colour) override;
  void addCylinder(const float* position, const float* rotation, float radius, float length,
                   uint32_t colour) override;
  void addPolygon(const float* points, int32_t count, uint32_t colour) override;

  void clear();
  /// Draws what was added, in batches the 16-bit indices can address.
  void draw() const;

  std::vector<SColouredVertex> vertices;
  std::vector<uint16_t> indices;

 private:
  // A solid of revolution about local axis `axis`: profile points as
  // (distance from the axis, position along it), first and last on the axis.
  void addLathe(const float* position, const float* rotation, int32_t axis, const float* profile,
                int32_t profileCount, uint32_t colour);
  uint16_t addVertex(const float* point, uint32_t colour);
  void flushIfFull(int32_t more);
};
