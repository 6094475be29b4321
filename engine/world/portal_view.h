#pragma once

// SPortalView: one view's camera (projection, transform, viewport), its
// screen clip rectangle and camera room, and the scratch and results of room
// visibility: the visible rooms with a screen rectangle and four clip planes
// each, the potentially visible list, and a slab volume around the visible
// region. Every view of the level (player view, render pass, mirror or
// render-to-texture camera) owns one; views are plain records and copy as a
// whole.
//
// Conventions: screen rectangles are (x0, y0, x1, y1) in viewport pixels, x
// right and y down, empty while x1 <= x0 or y1 <= y0. View space is x right,
// y up, z forward; matrices are 4 x 4 floats for row vectors (v' = v M).
// Planes are a normal n and distance d with n . p = d on the plane; the
// rectangle planes of a room point inward (n . p >= d inside).
//
// Calling order of a pass: setupCamera (or setProjection, setTransform,
// setViewport); setCameraPosition; setClipRect or resetClipRect; fill
// viewVolume (buildFullViewVolume, then SCullSlabList::build);
// computeVisibleRoomList; setCurrentRoom.
//
// Main thread only: the walk's queue is one global shared by every view.

#include <cstdint>

#include "base/math/vector.h"
#include "world/convex_polyhedron.h"
#include "world/cull_slab_list.h"

class CPortalSetView;

/// Table capacities of a view.
constexpr int32_t kMaxVisibilityRooms = 512;
constexpr int32_t kMaxVisibilityDoorways = 1000;

/// Visibility states of room and doorway records.
enum : int32_t {
  kVisNotInView = 0,  ///< out of view, or a closed doorway
  kVisInView = 1,     ///< in view, not yet reached
  kVisVisible = 2,    ///< reached
};

struct SScreenRect {
  float x0;
  float y0;
  float x1;
  float y1;
};

struct SDoorwayVisibility {
  int32_t state;
  SScreenRect own;   ///< bounds of the projected points
  SScreenRect seen;  ///< union of the screen regions it is seen through
  uint8_t queued;
};

struct SRoomVisibility {
  int32_t state;
  SScreenRect own;
  SScreenRect seen;
  uint8_t queued;
  CVector planeNormals[4];  ///< left, top, right, bottom; inward
  float planeDistances[4];
};

struct SPortalView {
  int32_t projectionKind;  ///< 1 orthographic, anything else perspective
  float scaleX;
  float scaleY;
  float nearDistance;  ///< feet
  float farDistance;
  CVector eye;
  float orientation[9];  ///< row-major; columns right, up, forward (f)
  CVector nearNormal;    ///< -f
  float nearD;           ///< -(f . eye + near)
  CVector farNormal;     ///< f
  float farD;            ///< f . eye + far
  float viewportX0;
  float viewportY0;
  float viewportX1;
  float viewportY1;
  float centreX;
  float centreY;
  float halfWidth;
  float negHalfHeight;  ///< minus half the height
  float viewMatrix[16];
  float inverseScaledView[16];  ///< only its 3 x 3 part is used
  float projectionMatrix[16];
  float viewProjection[16];
  float inverseViewProjection[16];
  int32_t visibleCount;
  int32_t visibleRooms[kMaxVisibilityRooms];
  int32_t potentiallyVisibleCount;
  uint32_t potentiallyVisible[kMaxVisibilityRooms];  ///< high bit marks a doorway
  SDoorwayVisibility doorways[kMaxVisibilityDoorways];
  SRoomVisibility rooms[kMaxVisibilityRooms];
  SCullSlabList regionVolume;  ///< slabs around the visible region
  SScreenRect clipRect;
  CVector cameraPosition;
  int32_t cameraRoom;  ///< -1 outside every room
  SCullSlabList viewVolume;  ///< filled by the caller before visibility

  /// Stores the projection and builds its matrix.
  void setProjection(int32_t kind, float xScale, float yScale, float nearDist, float farDist);
  /// Stores eye and orientation (9 floats, columns right, up, forward) and
  /// builds the near and far planes and every matrix. After setProjection.
  void setTransform(const CVector& eyePosition, const float* orientation3x3);
  void setViewport(float x, float y, float width, float height);
  /// Takes viewport, projection and transform from the drawing layer.
  void setupCamera();
  /// Hands viewport, projection kind, scales, clip distances, eye and
  /// orientation back to the drawing layer.
  void applyToRenderer() const;
  /// Stores the point and finds its room in the current portal set (-1 when
  /// there is none or no set).
  void setCameraPosition(const CVector& point);
  /// setCameraPosition with the eye.
  void updateCameraRoom();
  void setClipRect(float x0, float y0, float x1, float y1);
  /// Clip rectangle = viewport.
  void resetClipRect();
  /// The lowest world height of the near clip rectangle of a perspective
  /// view (its corners at the near distance along forward, out to the
  /// projection's edges); minus infinity for an orthographic one.
  float nearRectangleLowest() const;

  /// (point, 1) x view-projection.
  void transformToClip(const CVector& point, float out[4]) const;
  /// Outcode bits: 1 x >= w, 2 x <= -w, 4 y >= w, 8 y <= -w. With w <= 0 the
  /// result is those bits plus 16 with the sign bit set, and no screen point
  /// is written; otherwise 16 when z < 0, 32 when z >= w, and screen gets the
  /// pixel position (x and y; z is left alone).
  int32_t projectPoint(const CVector& point, CVector* screen) const;
  /// The world point on pixel (x, y)'s ray at view depth z.
  CVector unproject(float screenX, float screenY, float depth) const;
  /// A view-space direction (x scaled by 1 / x scale, y by 1 / y scale) in
  /// world space.
  CVector viewDirectionToWorld(const CVector& direction) const;
  /// The four planes through the rectangle's edges (left, top, right,
  /// bottom), normals pointing into its region.
  void computeRectPlanes(float x0, float y0, float x1, float y1, CVector normals[4],
                         float distances[4]) const;
  /// The hexahedron of the clip rectangle between near and far.
  void buildClippedViewVolume(CConvexPolyhedron& out) const;
  /// buildViewVolume.
  void buildFullViewVolume(CConvexPolyhedron& out, bool capped) const;
  /// Perspective uncapped: the pyramid from the eye to the far rectangle.
  /// Orthographic: the box between near and far. Otherwise: a hexahedron
  /// whose near face is as wide as its far face (contains the capped frustum).
  void buildViewVolume(CConvexPolyhedron& out, bool capped) const;

  /// Visibility for a camera outside every room: each room whose box meets
  /// the view volume, in index order.
  void computeOutdoorVisibility(const CPortalSetView& set);
  /// Visibility for a camera in an all-outdoor room: the room, then each
  /// room of its potentially visible list whose box meets the view volume.
  void computeAllOutdoorVisibility(const CPortalSetView& set);
  /// Copies the camera room and the visible list into the current set.
  void setCurrentRoom() const;

  /// The potentially visible list, each visible room's planes and the
  /// region volume; the end of every visibility path.
  void finishVisibility(const CPortalSetView& set);
};

/// Walks the set from the camera room through doorways breadth first,
/// narrowing a screen rectangle per room and doorway; the outdoor paths for
/// a camera outside every room or in an all-outdoor room.
void computeVisibleRoomList(const CPortalSetView& set, SPortalView& view);

/// The most pairs the walk's queue held at once since the last reset
/// (benchmarks report it); the queue has 256 slots.
int32_t getVisibilityQueuePeak();
void resetVisibilityQueuePeak();
