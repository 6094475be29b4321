/*
 * Keeps a fixed-size queue of debug shapes that stay visible for a number of frames. A queuing
 * function takes an entry by name, or a new one, and builds a display list primitive inside its
 * record. Collecting hands the records to a display list without changing them, while ageing
 * counts the frames down and closes the gaps left by expired entries. A shape queued for one frame
 * is therefore lost if ageing runs before collecting. Scripts reach the sphere, line and 3D text
 * functions through natives that check the object and unpack the argument block.
 */
#include "tools/queued_shapes.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "scene/display_list.h"
#include "script/script_value.h"
#include "script/script_vm.h"
#include "tools/editor_tools.h"
#include "tools/var_table.h"
#include "base/core/string_utils.h"

// Exposed as a debug variable; queuing, ageing and collecting do not consult it, so changing it
// neither stops nor empties the queue.
bool g_renderQueuedRenderCalls = false;

namespace {

// Entries 0 to g_queueCount - 1 are live and the rest hold stale data. Ageing moves entries, so a
// pointer into this array is good only until the next ageing or clearing.
SQueuedShape g_queue[kQueuedShapeCapacity];
int32_t g_queueCount = 0;

constexpr int32_t kCircleSides = 32;

/// Resets the entry's record to the type's defaults and returns it.
template <class T>
T& resetRecord(SQueuedShape* shape) {
  // The record is raw storage shared by different primitive types, so one that outgrows it has to
  // fail at compile time instead of overwriting the next entry.
  static_assert(sizeof(T) <= sizeof shape->record);
  // Constructing in place wipes what an earlier shape, perhaps of another type, left there, so
  // fields a queuing function does not set have the type's defaults. The old record's destructor
  // is not run.
  T* record = new (shape->record) T();
  shape->kind = static_cast<int32_t>(record->type);
  return *record;
}

void copyText(char* out, const char* text) {
  // Text that is too long is cut to kPrimTextCapacity - 1 characters and still ends in a zero;
  // null becomes an empty text.
  snprintf(out, kPrimTextCapacity, "%s", text != nullptr ? text : "");
}

CMatrix rotationOf(const CEulerAngles& angles) {
  CMatrix m;
  m.setEulerAngles(angles);
  return m;
}

// ---------------------------------------------------------------- script

bool isEditorToolsClass(const void*, uint32_t classHash) { return classHash == hashString("CEditorTools"); }
const SMirtoObjectType g_editorToolsScriptType = {"CEditorTools", isEditorToolsClass};

/// The object check of every native: a null or foreign object is reported to
/// the script thread and nothing is queued.
bool checkEditorTools(CMirtoArgs& args, const char* method) {
  if (MirtoVirtualMachine::getObject(args.getRaw(0), &g_editorToolsScriptType) != nullptr) return true;
  char text[96];
  snprintf(text, sizeof text, "CEditorTools::%s - called on NULL object", method);
  setNativeError(text, kMirtoNativeErrorCode);
  return false;
}

/// Scripts pass each component as an int: only its low byte counts.
uint32_t packScriptColour(const CMirtoArgs& args, int32_t offset) {
  // The four ints lie in the order a, b, r, g, but are packed as ARGB: 255, 0, 128, 64 gives
  // 0xFF804000. Masking wraps rather than clamps, so 256 counts as 0 and -1 as 255.
  const uint32_t a = args.getRaw(offset) & 0xFF;
  const uint32_t b = args.getRaw(offset + 4) & 0xFF;
  const uint32_t r = args.getRaw(offset + 8) & 0xFF;
  const uint32_t g = args.getRaw(offset + 12) & 0xFF;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// The suffix keeps a script's shape from replacing an engine shape of the same name. It also means
// the result is not empty, so script shapes with an empty name share one entry and replace one
// another.
void scriptName(char* out, size_t size, const char* name) { snprintf(out, size, "%s from script", name); }

// Argument blocks: the object, then the parameters (Vectors take 12 bytes).
void nativeQueueSphere(CMirtoArgs& args) {
  if (!checkEditorTools(args, "mirto_queueSphere")) return;
  char name[256];
  scriptName(name, sizeof name, args.getString(20));
  // The offsets follow the declared signature: object 0, point 4, radius 16, name 20, frames 24,
  // colour 28 to 43. Changing a parameter in registerEditorToolsNatives shifts those behind it, so
  // both places must change together.
  CEditorTools::queueSphere(args.getVector(4), args.getFloat(16), 0, packScriptColour(args, 28), args.getInt(24),
                            name);
}

void nativeQueueLine(CMirtoArgs& args) {
  if (!checkEditorTools(args, "mirto_queueLine")) return;
  char name[256];
  scriptName(name, sizeof name, args.getString(28));
  // Two 12-byte points push the later arguments back: name 28, frames 32, colour from 36.
  CEditorTools::queueLine(args.getVector(4), args.getVector(16), packScriptColour(args, 36), args.getInt(32), name);
}

void nativeQueueText3D(CMirtoArgs& args) {
  if (!checkEditorTools(args, "mirto_queueText3D")) return;
  char name[256];
  scriptName(name, sizeof name, args.getString(20));
  // The text is a 4-byte argument, so the position starts at 8 and the name at 20.
  queueText3D(args.getString(4), args.getVector(8), packScriptColour(args, 28), args.getInt(24), name);
}

}  // namespace

// ---------------------------------------------------------------- queue

SQueuedShape* findQueuedShape(const char* name) {
  // Nameless shapes match nothing, so each gets its own entry instead of replacing another.
  if (name == nullptr || name[0] == '\0') return nullptr;
  for (int32_t i = 0; i < g_queueCount; ++i) {
    // Case is ignored and at most kQueuedShapeNameLength characters count, so longer names that
    // differ only after that point are the same shape.
    if (strncasecmp(g_queue[i].name, name, kQueuedShapeNameLength) == 0) return &g_queue[i];
  }
  return nullptr;
}

SQueuedShape* allocQueuedShape() {
  // A full queue yields null, and the queuing functions then drop the shape silently.
  if (g_queueCount >= kQueuedShapeCapacity) return nullptr;
  SQueuedShape* shape = &g_queue[g_queueCount++];
  shape->name[0] = '\0';
  shape->framesLeft = 0;
  return shape;
}

SQueuedShape* getQueuedShape(const char* name, int32_t frames) {
  // Queuing a known name again replaces that shape and restarts its life, which also works when
  // the queue is full. The record still holds the old shape, so the caller must reset it before
  // filling in fields.
  SQueuedShape* shape = findQueuedShape(name);
  if (shape == nullptr) shape = allocQueuedShape();
  if (shape == nullptr) return nullptr;
  snprintf(shape->name, sizeof shape->name, "%s", name != nullptr ? name : "");
  shape->framesLeft = frames;
  return shape;
}

int32_t getQueuedShapeCount() { return g_queueCount; }

const SQueuedShape* getQueuedShapeAt(int32_t index) {
  return index >= 0 && index < g_queueCount ? &g_queue[index] : nullptr;
}

void CEditorTools::clearQueuedShapes() { g_queueCount = 0; }

void CEditorTools::ageQueuedShapes() {
  int32_t kept = 0;
  for (int32_t i = 0; i < g_queueCount; ++i) {
    // With 2, 1 and 3 frames left, the first entry stays with 1, the second reaches 0 and is
    // dropped, and the third moves to index 1 with 2 left. A shape queued with 1, 0 or a negative
    // count goes at the first ageing.
    if (--g_queue[i].framesLeft <= 0) continue;
    // The target lies before the source, so the copy does not overlap, and the surviving shapes
    // keep their order.
    if (kept != i) memcpy(&g_queue[kept], &g_queue[i], sizeof g_queue[i]);
    ++kept;
  }
  g_queueCount = kept;
}

void CEditorTools::collectQueuedShapes(CDisplayList& list) {
  for (int32_t i = 0; i < g_queueCount; ++i) list.addPrim(g_queue[i].record);
}

// ---------------------------------------------------------------- queuing

void queueCross2D(int32_t x, int32_t y, int32_t size, uint32_t colour, int32_t frames, const char* name) {
  SQueuedShape* shape = getQueuedShape(name, frames);
  if (shape == nullptr) return;
  // The reset comes before the fields because an entry found by name may hold another type of
  // primitive; the other queuing functions keep the same order.
  auto& r = resetRecord<CDisplayListPrim_ScreenMarker>(shape);
  r.x = x;
  r.y = y;
  r.size = size;
  r.colour = colour;
}

void queueCross3D(const CVector& point, int32_t size, uint32_t colour, int32_t frames, const char* name) {
  SQueuedShape* shape = getQueuedShape(name, frames);
  if (shape == nullptr) return;
  auto& r = resetRecord<CDisplayListPrim_WorldMarker>(shape);
  r.point = point;
  r.size = size;
  r.colour = colour;
}

void queueText2D(const char* text, int32_t x, int32_t y, uint32_t colour, int32_t frames, const char* name) {
  SQueuedShape* shape = getQueuedShape(name, frames);
  if (shape == nullptr) return;
  auto& r = resetRecord<CDisplayListPrim_Text>(shape);
  r.colour = colour;
  r.x = x;
  r.y = y;
  copyText(r.text, text);
}

void queueText3D(const char* text, const CVector& point, uint32_t colour, int32_t frames, const char* name) {
  SQueuedShape* shape = getQueuedShape(name, frames);
  if (shape == nullptr) return;
  auto& r = resetRecord<CDisplayListPrim_WorldText>(shape);
  r.colour = colour;
  r.point = point;
  copyText(r.text, text);
}

void queueRect2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t frames,
                 const char* name) {
  SQueuedShape* shape = getQueuedShape(name, frames);
  if (shape == nullptr) return;
  auto& r = resetRecord<CDisplayListPrim_RectOutline>(shape);
  r.left = x0;
  r.top = y0;
  r.right = x1;
  r.bottom = y1;
  r.colour = colour;
}

void queueAxes(float size, const CVector& position, const CEulerAngles& angles, uint32_t colour, int32_t frames,
               const char* name) {
  SQueuedShape* shape = getQueuedShape(name, frames);
  if (shape == nullptr) return;
  auto& r = resetRecord<CDisplayListPrim_Axes>(shape);
  r.size = size;
  r.position = position;
  r.rotation = rotationOf(angles);
  r.colour = colour;
}

void queueAxesArrows(float size, const CVector& position, const CEulerAngles& angles, int32_t frames,
                     const char* name) {
  SQueuedShape* shape = getQueuedShape(name, frames);
  if (shape == nullptr) return;
  // There is no colour parameter, so the primitive's default look is kept.
  auto& r = resetRecord<CDisplayListPrim_ArrowAxes>(shape);
  r.size = size;
  r.position = position;
  r.rotation = rotationOf(angles);
}

namespace {

void queueSphereWith(const CVector& centre, float radius, int32_t segments, uint32_t colour, int32_t frames,
                     const char* name, bool unlit) {
  SQueuedShape* shape = getQueuedShape(name, frames);
  if (shape == nullptr) return;
  auto& r = resetRecord<CDisplayListPrim_Sphere>(shape);
  r.position = centre;
  r.radius = radius;
  // Negative counts become 0 first, as the cast to unsigned would turn -1 into 4294967295.
  r.detail = static_cast<uint32_t>(segments < 0 ? 0 : segments);
  r.colour = colour;
  r.unlit = unlit ? 1 : 0;
}

}  // namespace

void CEditorTools::queueSphere(const CVector& centre, float radius, int32_t segments, uint32_t colour, int32_t frames,
                               const char* name) {
  queueSphereWith(centre, radius, segments, colour, frames, name, true);
}

void queueSphereLit(const CVector& centre, float radius, int32_t segments, uint32_t colour, int32_t frames,
                    const char* name) {
  queueSphereWith(centre, radius, segments, colour, frames, name, false);
}

void queueBox(const CVector& boxMin, const CVector& boxMax, uint32_t colour, int32_t frames, const char* name) {
  SQueuedShape* shape = getQueuedShape(name, frames);
  if (shape == nullptr) return;
  auto& r = resetRecord<CDisplayListPrim_Box>(shape);
  r.boxMin = boxMin;
  r.boxMax = boxMax;
  r.colour = colour;
  r.unlit = 1;
}

void queueJack(const CVector& centre, float size, uint32_t colour, int32_t frames, const char* name) {
  SQueuedShape* shape = getQueuedShape(name, frames);
  if (shape == nullptr) return;
  auto& r = resetRecord<CDisplayListPrim_Cross>(shape);
  r.position = centre;
  r.size = size;
  r.colour = colour;
}

void CEditorTools::queueLine(const CVector& from, const CVector& to, uint32_t colour, int32_t frames,
                             const char* name) {
  SQueuedShape* shape = getQueuedShape(name, frames);
  if (shape == nullptr) return;
  auto& r = resetRecord<CDisplayListPrim_Line>(shape);
  r.start = from;
  r.end = to;
  r.colour = colour;
}

void queueCircle(const CVector& centre, const CVector& normal, float radius, float tolerance, uint32_t colour,
                 int32_t frames, const char* name) {
  SQueuedShape* shape = getQueuedShape(name, frames);
  if (shape == nullptr) return;
  auto& r = resetRecord<CDisplayListPrim_SimpleMesh>(shape);
  // Two unit vectors across the normal span the circle's plane.
  CVector n = normal;
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // A zero normal has no direction, so it falls back to the y axis, which also avoids dividing by
  // zero.
  n = length > 0.0f ? CVector(n.x / length, n.y / length, n.z / length) : CVector(0, 1, 0);
  // The helper must not be nearly parallel to n, or the cross product would shrink towards zero
  // and could not be normalised. For n = (1, 0, 0) the y axis is taken, which gives u = (0, 0,
  // -1).
  const CVector helper = std::fabs(n.x) < 0.9f ? CVector(1, 0, 0) : CVector(0, 1, 0);
  CVector u(helper.y * n.z - helper.z * n.y, helper.z * n.x - helper.x * n.z, helper.x * n.y - helper.y * n.x);
  const float ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  u = CVector(u.x / ul, u.y / ul, u.z / ul);
  // n and u are perpendicular unit vectors, so v has length 1 without normalising. For n = (0, 1,
  // 0), u is (0, 0, 1) and v is (1, 0, 0): vertex 0 lies at the centre plus radius along z, and
  // vertex 8, a quarter turn on, along x.
  const CVector v(n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x);
  r.vertexCount = kCircleSides;
  for (int32_t i = 0; i < kCircleSides; ++i) {
    // Dividing by the number of sides stops one step short of a full turn, so the first vertex is
    // not stored twice.
    const float angle = 6.2831853f * static_cast<float>(i) / kCircleSides;
    const float c = std::cos(angle) * radius;
    const float s = std::sin(angle) * radius;
    r.vertices[i] = CVector(centre.x + u.x * c + v.x * s, centre.y + u.y * c + v.y * s, centre.z + u.z * c + v.z * s);
  }
  r.polygonCount = 1;
  // A polygon is stored as its vertex count followed by its indices: 32, then 0 to 31, which takes
  // 33 entries.
  r.polygons[0] = kCircleSides;
  for (int32_t i = 0; i < kCircleSides; ++i) r.polygons[1 + i] = static_cast<uint32_t>(i);
  r.colour = colour;
  r.outlineColour = colour;
  r.filled = 0;
  r.outline = 1;
  (void)tolerance;  // the outline has a fixed number of sides
}

void queueCornerBox(const CVector& boxMin, const CVector& boxMax, uint32_t colour, int32_t frames, const char* name) {
  SQueuedShape* shape = getQueuedShape(name, frames);
  if (shape == nullptr) return;
  auto& r = resetRecord<CDisplayListPrim_CornerBox>(shape);
  r.boxMin = boxMin;
  r.boxMax = boxMax;
  r.colour = colour;
}

void queueCornerBox(const CBoundingBox& bounds, uint32_t colour, int32_t frames, const char* name) {
  queueCornerBox(bounds.min, bounds.max, colour, frames, name);
}

// ---------------------------------------------------------------- script

void registerEditorToolsNatives() {
  // The defaults in these signatures apply when a script leaves arguments out: 60 frames and
  // opaque white. The colour order a, b, r, g is the one packScriptColour reads.
  MirtoVirtualMachine::declareNative(
      "CEditorTools",
      "void queueSphere(Vector point, float radius, String name, int howManyFrames = 60, int a = 255, int b = 255, "
      "int r = 255, int g = 255)",
      nativeQueueSphere);
  MirtoVirtualMachine::declareNative(
      "CEditorTools",
      "void queueLine(Vector point1, Vector point2, String name, int howManyFrames = 60, int a = 255, int b = 255, "
      "int r = 255, int g = 255)",
      nativeQueueLine);
  MirtoVirtualMachine::declareNative(
      "CEditorTools",
      "void queueText3D(String text, Vector worldPosition, String name, int howManyFrames = 60, int a = 255, "
      "int b = 255, int r = 255, int g = 255)",
      nativeQueueText3D);
}

void registerEditorToolsScriptType() {
  MirtoVirtualMachine::declareClass("CEditorTools", nullptr, -1);
  // Ties the script variable to the engine's object, under the same type description that
  // checkEditorTools tests for on every call.
  MirtoVirtualMachine::declareGlobal("CEditorTools editorTools", &editorTools, 4, nullptr, nullptr,
                                     &g_editorToolsScriptType);
  gVarTable.addBool("Debug", "Render Queued Render Calls", &g_renderQueuedRenderCalls);
  registerEditorToolsNatives();
}
