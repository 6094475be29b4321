#pragma once

// Physics debug drawing: every geom of a space as a translucent shape in a
// colour that shows the state of its body. The shapes go to a display list
// through the narrow interface below, which the scene renderer implements
// (and tests record). Positions in feet; rotations are 3x4 (three rows of
// four floats, world = R local); colours 32-bit ARGB.
//
// Threads: the main thread, while the main world's jobs may run; only geom
// poses, shapes, flags and body states are read.

#include <cstdint>

struct rbxGeom;

class IPhysicsDisplayList {
 public:
  virtual void addSphere(const float* position, float radius, uint32_t colour) = 0;
  /// sides: full side lengths along the local axes.
  virtual void addBox(const float* position, const float* rotation, const float* sides, uint32_t colour) = 0;
  /// Core segment along the local z axis.
  virtual void addCapsule(const float* position, const float* rotation, float radius, float length,
                          uint32_t colour) = 0;
  /// Standing on the local y axis.
  virtual void addCylinder(const float* position, const float* rotation, float radius, float length,
                           uint32_t colour) = 0;
  /// A flat polygon: count points of three floats (convex faces, plane pieces).
  virtual void addPolygon(const float* points, int32_t count, uint32_t colour) = 0;

 protected:
  ~IPhysicsDisplayList() = default;
};

/// Debug colours (alpha 0x3F).
constexpr uint32_t kDebugColourStaticEnabled = 0x3F9900CC;
constexpr uint32_t kDebugColourStaticDisabled = 0x3FFF9900;
constexpr uint32_t kDebugColourLocked = 0x3F000000;
constexpr uint32_t kDebugColourGeomDisabled = 0x3FFF9900;
constexpr uint32_t kDebugColourBodyDisabled = 0x3FFF0000;
constexpr uint32_t kDebugColourIdle = 0x3F0000FF;
constexpr uint32_t kDebugColourAwake = 0x3F00FF00;

/// The colour of a geom's state (table above).
uint32_t physicsDebugColour(const rbxGeom* geom);
/// Adds the geom's shape in the colour; false for classes that are not drawn
/// (spaces, the world set).
bool debugDrawGeom(IPhysicsDisplayList* list, const rbxGeom* geom, uint32_t colour);
