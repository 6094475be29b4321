/*
 * Records debug and overlay shapes into the display list and draws them when the list is played
 * back. A record's first word is its type, which picks the queue, the copied size and the drawing
 * code. Types below kPrimAxes are queued as screen callbacks; the rest become entries with a
 * bounding box, culled and placed by the transform stack. Both drawing functions save the drawing
 * layer's colour, render flags and lighting mode and put them back on exit. Many shapes are drawn
 * by the installed IDisplayPrimRoutines, while lines, rectangles, text and simple meshes go
 * without it.
 */
#include "scene/display_prims.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "scene/display_list.h"

namespace {

// Shared by both drawing functions and not owned here. While it is null, the shapes that need it
// draw nothing.
IDisplayPrimRoutines* g_routines = nullptr;

// The drawing layer's lit-vertex record ("D3DLVertex").
struct SPrimVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
// The vertices are handed over as a plain array, so the layout must match: six 4-byte words and
// two floats make 32 bytes.
static_assert(sizeof(SPrimVertex) == 32);

// What every draw routine changes in the drawing layer, put back afterwards.
class CSavedPrimState {
 public:
  // Captures the state as it stands, so the object must be created before the first change.
  CSavedPrimState()
      : colour_(g_mini3d.colourPacked),
        renderFlags_(g_mini3d.renderFlags),
        lightingMode_(g_mini3d.lightingMode) {}
  // Runs on each way out of the drawing function, so a case may change the state and simply break.
  // Colour and lighting go back through their setters, the render flags directly.
  ~CSavedPrimState() {
    CMini3D::setColorARGB(colour_);
    g_mini3d.renderFlags = renderFlags_;
    CMini3D::setLightingMode(lightingMode_);
  }

 private:
  uint32_t colour_;
  uint32_t renderFlags_;
  uint32_t lightingMode_;
};

// Stops one short of the capacity, so a text without a NUL is cut there and the copied record
// still has room for one.
size_t boundedLength(const char* text) { return strnlen(text, kPrimTextCapacity - 1); }

// Returns false and leaves x and y untouched when the point gets any clip code, so callers must
// test the result before using them.
bool projectOnScreen(const CVector& point, float* x, float* y) {
  SProjectedPoint projected;
  const float p[3] = {point.x, point.y, point.z};
  CMini3D::projectPoint(p, &projected);
  if (projected.clipCode != 0) {
    return false;
  }
  *x = projected.screenX;
  *y = projected.screenY;
  return true;
}

// Draws the filled polygons in one call and then the outlines edge by edge. Polygons are packed as
// a corner count followed by that many vertex indices: 4, 0, 1, 2, 3 gives triangles (0, 1, 2) and
// (0, 2, 3), and the next polygon starts 5 words on.
void drawSimpleMesh(const CDisplayListPrim_SimpleMesh& mesh) {
  g_mini3d.renderFlags = mesh.drawFlags;
  CMini3D::setColorARGB(mesh.colour);
  // The count comes from the record, so it is held to the size of its vertex array.
  const uint32_t vertexCount = mesh.vertexCount > kPrimMeshVertices ? kPrimMeshVertices : mesh.vertexCount;
  // The extra vertex keeps the size above zero for an empty mesh; malloc(0) may return null, which
  // would be taken for running out of memory.
  auto* vertices = static_cast<SPrimVertex*>(std::malloc(sizeof(SPrimVertex) * (vertexCount + 1)));
  // A polygon of n corners uses n + 1 words and makes at most n triangles, so three indices per
  // polygon word is room enough.
  auto* indices = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * 3 * kPrimMeshPolygonWords));
  if (vertices == nullptr || indices == nullptr) {
    FATAL_ERROR("CDisplayListPrim_SimpleMesh_callback - Out of memory");
  }
  // Read back after being set, so the vertices carry the colour in the drawing layer's own packed
  // form.
  const uint32_t colour = g_mini3d.colourPacked;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    vertices[i] = {mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z, 0, colour, 0, 0.5f, 0.5f};
  }
  // Fan each polygon from its first index; polygons reaching past the record
  // or naming a vertex it lacks end the walk.
  int32_t triangles = 0;
  uint32_t word = 0;
  for (uint32_t p = 0; p < mesh.polygonCount && word < kPrimMeshPolygonWords; ++p) {
    const uint32_t n = mesh.polygons[word];
    if (word + 1 + n > kPrimMeshPolygonWords) {
      break;
    }
    const uint32_t* idx = &mesh.polygons[word + 1];
    bool valid = true;
    // All corners are checked before any triangle is written, so a bad polygon leaves no partial
    // fan behind. Triangles of earlier polygons are still drawn.
    for (uint32_t k = 0; k < n; ++k) {
      valid = valid && idx[k] < vertexCount;
    }
    if (!valid) {
      break;
    }
    // The condition leaves out polygons of fewer than three corners, which add no triangle but are
    // still stepped over.
    for (uint32_t k = 1; k + 1 < n; ++k) {
      indices[triangles * 3 + 0] = static_cast<uint16_t>(idx[0]);
      indices[triangles * 3 + 1] = static_cast<uint16_t>(idx[k]);
      indices[triangles * 3 + 2] = static_cast<uint16_t>(idx[k + 1]);
      ++triangles;
    }
    word += 1 + n;
  }
  if (mesh.filled != 0 && triangles > 0) {
    CMini3D::resetTextureStages();
    CMini3D::polyListColored(vertices, static_cast<int32_t>(vertexCount), indices, triangles);
  }
  if (mesh.outline != 0) {
    CMini3D::setColorARGB(mesh.outlineColour);
    // The outline pass walks the same packed polygons again from the start.
    word = 0;
    for (uint32_t p = 0; p < mesh.polygonCount && word < kPrimMeshPolygonWords; ++p) {
      const uint32_t n = mesh.polygons[word];
      if (word + 1 + n > kPrimMeshPolygonWords) {
        break;
      }
      const uint32_t* idx = &mesh.polygons[word + 1];
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t a = idx[k];
        // The remainder closes the loop: with four corners the last edge runs from 3 to 0.
        const uint32_t b = idx[(k + 1) % n];
        // Here a bad index drops only the edges that touch it, while the fill pass stops at such a
        // polygon.
        if (a < vertexCount && b < vertexCount) {
          const float p0[3] = {mesh.vertices[a].x, mesh.vertices[a].y, mesh.vertices[a].z};
          const float p1[3] = {mesh.vertices[b].x, mesh.vertices[b].y, mesh.vertices[b].z};
          CMini3D::drawLine(p0, p1);
        }
      }
      word += 1 + n;
    }
  }
  std::free(indices);
  std::free(vertices);
}

// Paints outline, background and fill in that order. Background and fill are inset by one pixel so
// the frame stays visible, and the fill covers part of the background. Colour is left changed; the
// caller's saved state restores it.
void drawBar(const CDisplayListPrim_Bar& bar) {
  CMini3D::setColorARGB(bar.outlineColour);
  CMini3D::drawRectOutline(bar.left, bar.top, bar.right, bar.bottom);
  CMini3D::setColorARGB(bar.backgroundColour);
  CMini3D::drawRect(bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1);
  const int32_t extent = getBarFillExtent(bar);
  if (extent <= 0) {
    return;
  }
  CMini3D::setColorARGB(bar.fillColour);
  if (bar.vertical != 0) {
    // A vertical bar fills from the top downwards, a horizontal one from the left.
    CMini3D::drawRect(bar.left + 1, bar.top + 1, bar.right - 1, bar.top + 1 + extent);
  } else {
    CMini3D::drawRect(bar.left + 1, bar.top + 1, bar.left + 1 + extent, bar.bottom - 1);
  }
}

}  // namespace

// Stores the pointer alone, so the object must stay alive while primitives are drawn. Null turns
// those shapes off.
void setDisplayPrimRoutines(IDisplayPrimRoutines* routines) { g_routines = routines; }

// Gives the fill length in pixels inside the one-pixel frame. For left 0 and right 12 the span is
// 11 - 1 = 10; a quarter-full bar gives 2.5, and adding 0.5 before the floor makes it 3.
int32_t getBarFillExtent(const CDisplayListPrim_Bar& bar) {
  const float range = bar.maximum - bar.minimum;
  // An empty range counts as an empty bar, which avoids dividing by zero.
  float f = range != 0.0f ? (bar.value - bar.minimum) / range : 0.0f;
  // Written as a negated test so that a NaN also gives 0; f <= 0 would let it through.
  if (!(f > 0.0f)) {
    return 0;
  }
  if (f > 1.0f) {
    f = 1.0f;
  }
  const int32_t span = bar.vertical != 0 ? (bar.bottom - 1) - (bar.top + 1) : (bar.right - 1) - (bar.left + 1);
  return static_cast<int32_t>(std::floor(static_cast<float>(span) * f + 0.5f));
}

// The size decides how many bytes are copied into the arena, so a new record type needs a case
// here as well as in the add and draw switches.
int32_t getPrimRecordSize(const void* record) {
  const uint32_t type = *static_cast<const uint32_t*>(record);
  switch (type) {
    case kPrimScreenMarker: return sizeof(CDisplayListPrim_ScreenMarker);
    case kPrimWorldMarker: return sizeof(CDisplayListPrim_WorldMarker);
    case kPrimText:
      // The text starts at byte 24, and one more byte holds the NUL: five characters make a
      // 30-byte copy. The unused end of the text array is left out, so a queued copy must not be
      // read as a full record.
      return 25 + static_cast<int32_t>(boundedLength(static_cast<const CDisplayListPrim_Text*>(record)->text));
    case kPrimWorldText:
      // As above, with the text starting at byte 40.
      return 41 + static_cast<int32_t>(
                      boundedLength(static_cast<const CDisplayListPrim_WorldText*>(record)->text));
    case kPrimRectOutline: return sizeof(CDisplayListPrim_RectOutline);
    case kPrimBar: return sizeof(CDisplayListPrim_Bar);
    case kPrimAxes: return sizeof(CDisplayListPrim_Axes);
    case kPrimArrowAxes: return sizeof(CDisplayListPrim_ArrowAxes);
    case kPrimSphere: return sizeof(CDisplayListPrim_Sphere);
    case kPrimBox: return sizeof(CDisplayListPrim_Box);
    case kPrimCross: return sizeof(CDisplayListPrim_Cross);
    case kPrimLine: return sizeof(CDisplayListPrim_Line);
    case kPrimArrow: return sizeof(CDisplayListPrim_Arrow);
    case kPrimCornerBox: return sizeof(CDisplayListPrim_CornerBox);
    case kPrimCylinder: return sizeof(CDisplayListPrim_Cylinder);
    case kPrimCone: return sizeof(CDisplayListPrim_Cone);
    case kPrimSimpleMesh: return sizeof(CDisplayListPrim_SimpleMesh);
    default: return 0;
  }
}

// The result is an entry for types from kPrimAxes on and a queued callback below that, so the
// caller must know the type before casting it. World markers and world texts take the screen path
// and are projected when drawn.
void* CDisplayList::addPrim(const void* record) {
  if (*static_cast<const uint32_t*>(record) >= kPrimAxes) {
    return addWorldPrim(record);
  }
  return addScreenPrim(record);
}

// Queues the record without any visibility test or transform. Null means that the type is not a
// screen type or that the queue refused it.
SDisplayListCallback* CDisplayList::addScreenPrim(const void* record) {
  const uint32_t type = *static_cast<const uint32_t*>(record);
  if (type > kPrimBar) {
    return nullptr;
  }
  // A text record copies only what its text needs, so the copy must end in
  // the NUL even when the caller's buffer was filled to the brim.
  const int32_t size = getPrimRecordSize(record);
  SDisplayListCallback* queued = queueCallback(drawQueuedPrimScreen, size, record);
  if (queued != nullptr && (type == kPrimText || type == kPrimWorldText)) {
    // size counts the NUL, so size - 1 is its place: byte 29 for a five-character kPrimText. This
    // writes to the copy and leaves the caller's record alone.
    static_cast<char*>(queued->userData)[size - 1] = '\0';
  }
  return queued;
}

namespace {

// Replaces the box with a cube around centre; what the box held before is lost.
void growBox(CBoundingBox& box, const CVector& centre, float amount) {
  box.min.set(centre.x - amount, centre.y - amount, centre.z - amount);
  box.max.set(centre.x + amount, centre.y + amount, centre.z + amount);
}

// Takes the minimum and maximum per axis, so the two points may come in any order.
void boxOf(CBoundingBox& box, const CVector& a, const CVector& b, float grow) {
  box.min.set(std::fmin(a.x, b.x) - grow, std::fmin(a.y, b.y) - grow, std::fmin(a.z, b.z) - grow);
  box.max.set(std::fmax(a.x, b.x) + grow, std::fmax(a.y, b.y) + grow, std::fmax(a.z, b.z) + grow);
}

}  // namespace

// Pushes the shape's own placement where it has one, bounds the shape in that local space and lets
// addIfVisible cull it. Null means a type outside the world range, a culled shape or a refused
// entry.
SDisplayListEntry* CDisplayList::addWorldPrim(const void* record) {
  const uint32_t type = *static_cast<const uint32_t*>(record);
  if (type < kPrimAxes || type > kPrimSimpleMesh) {
    return nullptr;
  }
  // Some cases push a transform and others do not; going back to the saved depth serves both
  // without a matching pop.
  const uint32_t savedDepth = depth;
  uint32_t flags = kPrimEntryFlags;
  CBoundingBox box;
  switch (type) {
    case kPrimAxes:
    case kPrimArrowAxes: {
      const auto& axes = *static_cast<const CDisplayListPrim_Axes*>(record);
      // Position and rotation are read through the record's own type; size is the one field taken
      // through the shared view.
      const CMatrix& rotation = type == kPrimAxes ? axes.rotation
                                                  : static_cast<const CDisplayListPrim_ArrowAxes*>(record)->rotation;
      const CVector& position = type == kPrimAxes ? axes.position
                                                  : static_cast<const CDisplayListPrim_ArrowAxes*>(record)->position;
      const float size = axes.size;  // the same place in both records
      pushMatrix(position, rotation);
      box.min.set(0, 0, 0);
      // The axes run from the origin towards positive values, so the box covers that corner only.
      box.max.set(size, size, size);
      break;
    }
    case kPrimSphere: {
      const auto& sphere = *static_cast<const CDisplayListPrim_Sphere*>(record);
      pushTranslation(sphere.position);
      growBox(box, CVector(0, 0, 0), sphere.radius);
      // The lit entry flags go together with drawPrimWorld, which turns lighting off when unlit is
      // set. The two tests must agree.
      if (sphere.unlit == 0) {
        flags = kPrimEntryFlagsLit;
      }
      break;
    }
    case kPrimBox: {
      const auto& b = *static_cast<const CDisplayListPrim_Box*>(record);
      pushMatrix(b.position, b.rotation);
      box.min = b.boxMin;
      box.max = b.boxMax;
      if (b.unlit == 0) {
        flags = kPrimEntryFlagsLit;
      }
      break;
    }
    case kPrimCornerBox: {
      const auto& b = *static_cast<const CDisplayListPrim_CornerBox*>(record);
      pushMatrix(b.position, b.rotation);
      box.min = b.boxMin;
      box.max = b.boxMax;
      break;
    }
    case kPrimCross: {
      const auto& c = *static_cast<const CDisplayListPrim_Cross*>(record);
      // No transform is pushed, because the position is passed on when the cross is drawn; pushing
      // it too would move the shape twice. Lines, arrows, cylinders, cones and meshes work the
      // same way.
      growBox(box, c.position, c.size);
      break;
    }
    case kPrimLine: {
      const auto& l = *static_cast<const CDisplayListPrim_Line*>(record);
      boxOf(box, l.start, l.end, 0.0f);
      break;
    }
    case kPrimArrow: {
      const auto& a = *static_cast<const CDisplayListPrim_Arrow*>(record);
      // The cube takes no account of the arrow's direction.
      growBox(box, a.position, a.size);
      break;
    }
    case kPrimCylinder: {
      const auto& c = *static_cast<const CDisplayListPrim_Cylinder*>(record);
      boxOf(box, c.start, c.end, c.radius);
      // Growing by the radius on every axis is enough for any direction. From (0, 0, 0) to (0, 4,
      // 0) with radius 1 the box runs from -1 to 5 in y, a little more than needed.
      break;
    }
    case kPrimCone: {
      const auto& c = *static_cast<const CDisplayListPrim_Cone*>(record);
      // The larger of the two radii covers both ends.
      boxOf(box, c.start, c.end, std::fmax(c.startRadius, c.endRadius));
      break;
    }
    case kPrimSimpleMesh: {
      const auto& m = *static_cast<const CDisplayListPrim_SimpleMesh*>(record);
      // Must start empty, or the box's earlier contents would be merged with the vertices.
      box.setEmpty();
      const uint32_t n = m.vertexCount > kPrimMeshVertices ? kPrimMeshVertices : m.vertexCount;
      for (uint32_t i = 0; i < n; ++i) {
        box.includePoint(m.vertices[i]);
      }
      // With no vertices the box would stay in its empty state, so it becomes a single point at
      // the local origin.
      if (n == 0) {
        box.min.set(0, 0, 0);
        box.max.set(0, 0, 0);
      }
      break;
    }
    default:
      break;
  }
  // Must come before the depth is restored, because the entry takes its placement from the top of
  // the stack.
  SDisplayListEntry* entry = addIfVisible(box, drawPrimWorld, flags, getPrimRecordSize(record), record);
  depth = savedDepth;
  return entry;
}

// Draws one screen record at once. It reads the type from the first word, so it accepts full
// records as well as the shortened text copies in the queue.
void drawPrimScreen(void* record) {
  const CSavedPrimState saved;
  switch (*static_cast<const uint32_t*>(record)) {
    case kPrimScreenMarker: {
      const auto& m = *static_cast<const CDisplayListPrim_ScreenMarker*>(record);
      CMini3D::setColorARGB(m.colour);
      if (g_routines != nullptr) g_routines->screenMarker(m.x, m.y, m.size);
      break;
    }
    case kPrimWorldMarker: {
      const auto& m = *static_cast<const CDisplayListPrim_WorldMarker*>(record);
      CMini3D::setColorARGB(m.colour);
      float x = 0, y = 0;
      // A point that is clipped draws no marker. The conversion to whole pixels drops the
      // fraction.
      if (projectOnScreen(m.point, &x, &y) && g_routines != nullptr) {
        g_routines->screenMarker(static_cast<int32_t>(x), static_cast<int32_t>(y), m.size);
      }
      break;
    }
    case kPrimText: {
      const auto& t = *static_cast<const CDisplayListPrim_Text*>(record);
      // The handle is turned into a font at drawing time, and a handle that gives none skips the
      // text.
      CBitFont* font = CBitFont::fromHandle(t.font);
      if (font != nullptr) font->printAt(t.x, t.y, t.colour, t.shadowColour, t.text);
      break;
    }
    case kPrimWorldText: {
      const auto& t = *static_cast<const CDisplayListPrim_WorldText*>(record);
      float x = 0, y = 0;
      CBitFont* font = CBitFont::fromHandle(t.font);
      if (!projectOnScreen(t.point, &x, &y) || font == nullptr) {
        break;
      }
      // The offsets are added after projection, so they are in pixels and do not shrink with
      // distance.
      const int32_t tx = static_cast<int32_t>(x + t.xOffset);
      const int32_t ty = static_cast<int32_t>(y + t.yOffset);
      // The low byte alone decides: a background of 0x100 draws no rectangle.
      if ((t.background & 0xFF) != 0) {
        const int32_t w = static_cast<int32_t>(font->getStringWidth(t.text));
        const int32_t h = font->getStringHeight(t.text);
        CMini3D::setColorARGB(0xFF000000);
        // Leaves a margin of 5 pixels around the measured text and is drawn first, so that the
        // text lies on top.
        CMini3D::drawRect(tx - 5, ty - 5, tx + w + 5, ty + h + 5);
      }
      font->printAt(tx, ty, t.colour, t.shadowColour, t.text);
      break;
    }
    case kPrimRectOutline: {
      const auto& r = *static_cast<const CDisplayListPrim_RectOutline*>(record);
      CMini3D::setColorARGB(r.colour);
      CMini3D::drawRectOutline(r.left, r.top, r.right, r.bottom);
      break;
    }
    case kPrimBar:
      drawBar(*static_cast<const CDisplayListPrim_Bar*>(record));
      break;
    default:
      break;
  }
}

// The argument is the address of a pointer to the queued callback, hence the double indirection
// before its userData is reached.
void drawQueuedPrimScreen(void* call) {
  const auto* pair = *static_cast<const SDisplayListCallback* const*>(call);
  if (pair != nullptr && pair->userData != nullptr) drawPrimScreen(pair->userData);
}

// Draws the record of the current entry. Spheres, boxes and axes are handed over without position
// or rotation, so the entry's transform must already be set in the drawing layer.
void drawPrimWorld(SRenderContext* ctx) {
  const void* record = ctx->currentItem->userData;
  const CSavedPrimState saved;
  const uint32_t type = *static_cast<const uint32_t*>(record);
  // Sets what nearly every shape needs first. The saved state must already exist when this is
  // called.
  auto start = [](uint32_t drawFlags, uint32_t colour) {
    g_mini3d.renderFlags = drawFlags;
    CMini3D::setColorARGB(colour);
  };
  switch (type) {
    case kPrimAxes: {
      const auto& a = *static_cast<const CDisplayListPrim_Axes*>(record);
      start(a.drawFlags, a.colour);
      if (g_routines != nullptr) g_routines->axes(a.size, a.colour);
      break;
    }
    case kPrimArrowAxes: {
      const auto& a = *static_cast<const CDisplayListPrim_ArrowAxes*>(record);
      // Sets the flags without a colour and passes none on, unlike the plain axes.
      g_mini3d.renderFlags = a.drawFlags;
      if (g_routines != nullptr) g_routines->arrowAxes(a.size);
      break;
    }
    case kPrimSphere: {
      const auto& s = *static_cast<const CDisplayListPrim_Sphere*>(record);
      start(s.drawFlags, s.colour);
      // Lighting is switched off for unlit shapes and otherwise stays as the caller had it; the
      // saved state brings the old mode back.
      if (s.unlit != 0) CMini3D::setLightingMode(0);
      if (g_routines != nullptr) g_routines->sphere(s.radius, s.detail);
      break;
    }
    case kPrimBox: {
      const auto& b = *static_cast<const CDisplayListPrim_Box*>(record);
      start(b.drawFlags, b.colour);
      if (b.unlit != 0) CMini3D::setLightingMode(0);
      if (g_routines != nullptr) g_routines->box(b.boxMin, b.boxMax);
      break;
    }
    case kPrimCross: {
      const auto& c = *static_cast<const CDisplayListPrim_Cross*>(record);
      start(c.drawFlags, c.colour);
      if (g_routines != nullptr) g_routines->cross(c.position, c.size);
      break;
    }
    case kPrimLine: {
      const auto& l = *static_cast<const CDisplayListPrim_Line*>(record);
      start(l.drawFlags, l.colour);
      const float p0[3] = {l.start.x, l.start.y, l.start.z};
      const float p1[3] = {l.end.x, l.end.y, l.end.z};
      CMini3D::drawLine(p0, p1);
      break;
    }
    case kPrimArrow: {
      const auto& a = *static_cast<const CDisplayListPrim_Arrow*>(record);
      start(a.drawFlags, a.colour);
      if (g_routines != nullptr) g_routines->arrow(a.position, a.direction, a.size, a.head);
      break;
    }
    case kPrimCornerBox: {
      const auto& b = *static_cast<const CDisplayListPrim_CornerBox*>(record);
      start(b.drawFlags, b.colour);
      if (g_routines != nullptr) g_routines->cornerBox(b.boxMin, b.boxMax);
      break;
    }
    case kPrimCylinder: {
      const auto& c = *static_cast<const CDisplayListPrim_Cylinder*>(record);
      start(c.drawFlags, c.colour);
      // Fewer than three segments cannot enclose an area, so such a count, 0 included, means 12.
      const int32_t segments = c.segments < 3 ? 12 : static_cast<int32_t>(c.segments);
      if (g_routines != nullptr) {
        // The last argument is the reverse of the field: true when solid is 0.
        g_routines->cylinder(c.start, c.end, c.radius, c.startCap != 0, c.endCap != 0, segments, c.solid == 0);
      }
      break;
    }
    case kPrimCone: {
      const auto& c = *static_cast<const CDisplayListPrim_Cone*>(record);
      start(c.drawFlags, c.colour);
      const int32_t segments = c.segments < 3 ? 12 : static_cast<int32_t>(c.segments);
      if (g_routines != nullptr) {
        g_routines->cone(c.start, c.end, c.startRadius, c.endRadius, c.startCap != 0, c.endCap != 0,
                         segments, c.solid == 0);
      }
      break;
    }
    case kPrimSimpleMesh:
      // Sets its own flags and colours from the record, so start is not called here.
      drawSimpleMesh(*static_cast<const CDisplayListPrim_SimpleMesh*>(record));
      break;
    default:
      break;
  }
}
