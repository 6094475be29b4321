#pragma once

// Debug and tool primitives recorded into the display list as self-contained
// records (CDisplayListPrim_<kind>) instead of being drawn at once, so that
// they draw in the right pass under the right transform and are culled like
// everything else. Every record starts with its type word; types 0-5 are
// screen primitives (queued callbacks), 6-16 world primitives (entries with
// a box). Build a record with its constructor (the defaults), fill it and
// hand it to CDisplayList::addPrim; the list copies recordSize bytes.
//
// Colours are packed ARGB (-1 opaque white); drawFlags is the drawing
// layer's draw-state flags while the primitive draws (192 by default).
// Text records hold a 32-bit font handle.
//
// The shape routines (markers, axes, spheres, boxes, crosses, arrows,
// cylinders, cones) come from the tool layer through IDisplayPrimRoutines;
// without them installed those shapes draw nothing. Text records print with
// the bitmap font their handle names (CBitFont::fromHandle: 0 the debug
// font); without that font they draw nothing. Main thread only.

#include <cstdint>

#include "base/math/matrix.h"
#include "base/math/vector.h"

struct SRenderContext;

/// The identity rotation, the default of the records' rotations.
inline CMatrix primIdentityMatrix() {
  CMatrix m;
  m.identity();
  return m;
}

/// Primitive types.
enum : uint32_t {
  kPrimScreenMarker = 0,
  kPrimWorldMarker = 1,
  kPrimText = 2,
  kPrimWorldText = 3,
  kPrimRectOutline = 4,
  kPrimBar = 5,
  kPrimAxes = 6,
  kPrimArrowAxes = 7,
  kPrimSphere = 8,
  kPrimBox = 9,
  kPrimCross = 10,
  kPrimLine = 11,
  kPrimArrow = 12,
  kPrimCornerBox = 13,
  kPrimCylinder = 14,
  kPrimCone = 15,
  kPrimSimpleMesh = 16,
};

/// Entry flags of world primitives: 0x942, or 0x902 for a lit sphere or box.
constexpr uint32_t kPrimEntryFlags = 0x942;
constexpr uint32_t kPrimEntryFlagsLit = 0x902;
constexpr uint32_t kPrimDefaultDrawFlags = 192;
/// Characters a text record holds, its NUL included.
constexpr int32_t kPrimTextCapacity = 256;
constexpr int32_t kPrimMeshVertices = 100;
constexpr int32_t kPrimMeshPolygonWords = 400;

struct CDisplayListPrim_ScreenMarker {
  uint32_t type = kPrimScreenMarker;
  int32_t x = 0, y = 0;
  int32_t size = 2;
  uint32_t colour = 0xFFFFFFFF;
};
struct CDisplayListPrim_WorldMarker {
  uint32_t type = kPrimWorldMarker;
  CVector point{0, 0, 0};
  int32_t size = 2;
  uint32_t colour = 0xFFFFFFFF;
};
struct CDisplayListPrim_Text {
  uint32_t type = kPrimText;
  uint32_t font = 0;  ///< 0: the default debug font
  uint32_t colour = 0xFFFFFFFF;
  uint32_t shadowColour = 0;  ///< 0: no shadow
  int32_t x = 0, y = 0;
  char text[kPrimTextCapacity] = {};
};
struct CDisplayListPrim_WorldText {
  uint32_t type = kPrimWorldText;
  uint32_t font = 0;
  uint32_t colour = 0xFFFFFFFF;
  uint32_t shadowColour = 0;
  float xOffset = 0, yOffset = 0;
  uint32_t background = 0;  ///< a byte in a word
  CVector point{0, 0, 0};
  char text[kPrimTextCapacity] = {};
};
struct CDisplayListPrim_RectOutline {
  uint32_t type = kPrimRectOutline;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  uint32_t colour = 0xFFFFFFFF;
};
struct CDisplayListPrim_Bar {
  uint32_t type = kPrimBar;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  float value = 0.0f;
  uint32_t outlineColour = 0xFFFFFFFF;
  uint32_t backgroundColour = 0xFF000000;
  uint32_t fillColour = 0xFF00FF00;
  uint32_t vertical = 0;
  float minimum = 0.0f, maximum = 1.0f;
};
struct CDisplayListPrim_Axes {
  uint32_t type = kPrimAxes;
  float size = 1.0f;
  CVector position{0, 0, 0};
  CMatrix rotation = primIdentityMatrix();
  uint32_t colour = 0xFFFFFFFF;
  uint32_t drawFlags = kPrimDefaultDrawFlags;
};
struct CDisplayListPrim_ArrowAxes {
  uint32_t type = kPrimArrowAxes;
  float size = 1.0f;
  CVector position{0, 0, 0};
  CMatrix rotation = primIdentityMatrix();
  uint32_t drawFlags = kPrimDefaultDrawFlags;
};
struct CDisplayListPrim_Sphere {
  uint32_t type = kPrimSphere;
  float radius = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
  CVector position{0, 0, 0};
  uint32_t detail = 0;
  uint32_t unlit = 1;
  uint32_t drawFlags = kPrimDefaultDrawFlags;
};
struct CDisplayListPrim_Box {
  uint32_t type = kPrimBox;
  CVector boxMin{0, 0, 0};
  CVector boxMax{0, 0, 0};
  uint32_t colour = 0xFFFFFFFF;
  CVector position{0, 0, 0};
  CMatrix rotation = primIdentityMatrix();
  uint32_t unlit = 1;
  uint32_t drawFlags = kPrimDefaultDrawFlags;
};
struct CDisplayListPrim_Cross {
  uint32_t type = kPrimCross;
  CVector position{0, 0, 0};
  float size = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
  uint32_t drawFlags = kPrimDefaultDrawFlags;
};
struct CDisplayListPrim_Line {
  uint32_t type = kPrimLine;
  CVector start{0, 0, 0};
  CVector end{0, 0, 0};
  uint32_t colour = 0xFFFFFFFF;
  uint32_t drawFlags = kPrimDefaultDrawFlags;
};
struct CDisplayListPrim_Arrow {
  uint32_t type = kPrimArrow;
  CVector direction{0, 0, 0};
  float size = 1.0f;
  CVector position{0, 0, 0};
  uint32_t colour = 0xFFFFFFFF;
  uint32_t drawFlags = kPrimDefaultDrawFlags;
  float head = 4.0f;
};
struct CDisplayListPrim_CornerBox {
  uint32_t type = kPrimCornerBox;
  CVector boxMin{0, 0, 0};
  CVector boxMax{0, 0, 0};
  CVector position{0, 0, 0};
  CMatrix rotation = primIdentityMatrix();
  uint32_t colour = 0xFFFFFFFF;
  uint32_t drawFlags = kPrimDefaultDrawFlags;
};
struct CDisplayListPrim_Cylinder {
  uint32_t type = kPrimCylinder;
  CVector start{0, 0, 0};
  CVector end{0, 0, 0};
  float radius = 0.0f;
  uint32_t colour = 0xFFFFFFFF;
  uint32_t drawFlags = kPrimDefaultDrawFlags;
  uint32_t solid = 1;
  uint32_t segments = 0;  ///< below 3 draws 12
  uint8_t startCap = 1;
  uint8_t endCap = 1;
};
struct CDisplayListPrim_Cone {
  uint32_t type = kPrimCone;
  CVector start{0, 0, 0};
  CVector end{0, 0, 0};
  float startRadius = 0.0f;
  uint32_t colour = 0xFFFFFFFF;
  uint32_t drawFlags = kPrimDefaultDrawFlags;
  uint32_t solid = 1;
  float endRadius = 0.0f;
  uint32_t segments = 0;
  uint8_t startCap = 1;
  uint8_t endCap = 0;
};
struct CDisplayListPrim_SimpleMesh {
  uint32_t type = kPrimSimpleMesh;
  uint32_t vertexCount = 0;
  CVector vertices[kPrimMeshVertices] = {};
  uint32_t polygonCount = 0;
  /// Per polygon its vertex count, then that many vertex indices.
  uint32_t polygons[kPrimMeshPolygonWords] = {};
  uint32_t colour = 0xFFFFFFFF;
  uint32_t drawFlags = kPrimDefaultDrawFlags;
  uint8_t filled = 1;
  uint8_t outline = 0;
  uint32_t outlineColour = 0xFFFFFFFF;
};

static_assert(sizeof(CDisplayListPrim_ScreenMarker) == 20);
static_assert(sizeof(CDisplayListPrim_WorldMarker) == 24);
static_assert(sizeof(CDisplayListPrim_RectOutline) == 24);
static_assert(sizeof(CDisplayListPrim_Bar) == 48);
static_assert(sizeof(CDisplayListPrim_Axes) == 64);
static_assert(sizeof(CDisplayListPrim_ArrowAxes) == 60);
static_assert(sizeof(CDisplayListPrim_Sphere) == 36);
static_assert(sizeof(CDisplayListPrim_Box) == 88);
static_assert(sizeof(CDisplayListPrim_Cross) == 28);
static_assert(sizeof(CDisplayListPrim_Line) == 36);
static_assert(sizeof(CDisplayListPrim_Arrow) == 44);
static_assert(sizeof(CDisplayListPrim_CornerBox) == 84);
static_assert(sizeof(CDisplayListPrim_Cylinder) == 52);
static_assert(sizeof(CDisplayListPrim_Cone) == 56);
static_assert(sizeof(CDisplayListPrim_SimpleMesh) == 2828);

/// Bytes the list copies of a record: the fixed size, for text records 25
/// or 41 plus the text's length. 0 for an unknown type.
int32_t getPrimRecordSize(const void* record);

/// The shape routines the primitives draw with.
class IDisplayPrimRoutines {
 public:
  virtual void screenMarker(int32_t x, int32_t y, int32_t size) = 0;
  virtual void axes(float size, uint32_t colour) = 0;
  virtual void arrowAxes(float size) = 0;
  virtual void sphere(float radius, uint32_t detail) = 0;
  virtual void box(const CVector& boxMin, const CVector& boxMax) = 0;
  virtual void cornerBox(const CVector& boxMin, const CVector& boxMax) = 0;
  virtual void cross(const CVector& position, float size) = 0;
  virtual void arrow(const CVector& position, const CVector& direction, float size, float head) = 0;
  virtual void cylinder(const CVector& start, const CVector& end, float radius, bool startCap,
                        bool endCap, int32_t segments, bool wireframe) = 0;
  virtual void cone(const CVector& start, const CVector& end, float startRadius, float endRadius,
                    bool startCap, bool endCap, int32_t segments, bool wireframe) = 0;

 protected:
  ~IDisplayPrimRoutines() = default;
};

/// Installs the routines (null: those shapes draw nothing).
void setDisplayPrimRoutines(IDisplayPrimRoutines* routines);

/// The draw routines, one per record kind. Screen routines take the record;
/// world routines read it from the context's current entry.
void drawPrimScreen(void* record);
/// The queued form of the screen routines: call is the views' call record
/// (its first word points to the SDisplayListCallback being run); draws that
/// callback's record with drawPrimScreen.
void drawQueuedPrimScreen(void* call);
void drawPrimWorld(SRenderContext* ctx);
/// The bar's filled extent in pixels along its axis (0: nothing filled).
int32_t getBarFillExtent(const CDisplayListPrim_Bar& bar);
