#pragma once

// CDisplayList: the frame's render list. The current view resets it at the
// start of its frame, fills it with everything that may be drawn (models,
// debug primitives, queued callbacks, lights, passes) and then draws it pass
// by pass. Everything a frame records lives in fixed tables and one 5 MB
// bump arena ("user data"): building a frame allocates nothing from the
// general allocator. Entries carry a world-space sphere so passes cull them
// with one dot product per slab.
//
// Transforms: a stack of 4 slots, slot 0 the identity. A push composes the
// pushed transform followed by the slot below (a point is moved by the
// pushed transform first); callers lower `depth` themselves when done.
//
// One global list (g_displayList) exists for the run. Main thread only.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "base/math/xform.h"
#include "scene/render_context.h"
#include "scene/view_pass.h"
#include "world/convex_polyhedron.h"
#include "world/light_info.h"
#include "world/cull_slab_list.h"

class CMesh;
class CMaterialGen3;

/// Capacities.
constexpr uint32_t kDisplayListEntries = 2048;
constexpr uint32_t kDisplayListCallbacks = 256;
constexpr uint32_t kDisplayListLights = 128;
constexpr uint32_t kDisplayListPasses = 32;
constexpr uint32_t kDisplayListRooms = 512;
constexpr uint32_t kDisplayListStackSlots = 4;
constexpr uint32_t kDisplayListArenaBytes = 5242880;

/// Entry flags this list sets or reads (the passes read more).
enum : uint32_t {
  kEntryOpaque = 0x1,
  kEntryTranslucent = 0x2,
  kEntryCastsShadows = 0x4,
  kEntryIdentity = 0x8,
  kEntryOwnTransform = 0x10,
  kEntrySet = 0x20,
  kEntryNoDynamicLights = 0x40,
  kEntryProbe = 0x80,
  kEntryNoWater = 0x100,
  kEntryRefractionPrePass = 0x200,
  kEntryProjectorCaster = 0x800,
  /// An entry with none of these bits is not visible in any pass.
  kEntryVisibleMask = 0x807,
};

/// An entry's draw function: called with the render context, whose
/// currentItem is the entry being drawn.
using DisplayListDrawFn = void (*)(SRenderContext* ctx);
/// A queued callback's draw function. The views run the queue after the
/// passes and call each with their call record, whose first word points to
/// the SDisplayListCallback being run (its user data is the second word of
/// that), followed by the list and the view.
using DisplayListCallbackFn = void (*)(void* call);

struct SDisplayListEntry {
  float origin[3];      ///< translation of the transform recorded under
  float rotation[9];    ///< that transform's rotation, transposed (a CMatrix)
  CVector centre;       ///< box centre in world space
  CVector halfExtents;  ///< half the local box size per axis
  float radius;         ///< length of halfExtents
  uint32_t flags;
  float sortBias;
  uint32_t nearestLight;
  int32_t room;
  DisplayListDrawFn draw;
  uint32_t id;
  void* userData;
};

struct SDisplayListCallback {
  DisplayListCallbackFn draw;
  void* userData;
};

/// A light of the frame: the light, its volume and its shadow-caster
/// volume, and its shadow slot. Filled and used by the views.
struct SDisplayListLight {
  CBasicLightInfo info;
  SCullSlabList volume;
  SCullSlabList casterVolume;
  uint32_t shadowSlot;
};

/// The parts a model (or a set of rooms) draws through one entry; built in
/// the list's arena. Transforms are 4 x 4 row-vector matrices, or null.
struct SModelPartList {
  uint32_t count;
  CMesh** meshes;
  CMaterialGen3** materials;
  float* transforms;
  uint32_t word;
};

/// The draw function of model-part lists: renderMeshWithContext with the
/// entry's SModelPartList.
void renderModelPartsCallback(SRenderContext* ctx);

class CDisplayList {
 public:
  CDisplayList();
  ~CDisplayList();
  CDisplayList(const CDisplayList&) = delete;
  CDisplayList& operator=(const CDisplayList&) = delete;

  /// Empties the list for a new frame (see the members for what is kept).
  void reset();

  // Arena and transforms.

  /// size rounded up to 8 bytes from the arena; not cleared. Fatal when the
  /// arena would overflow.
  void* allocUserData(int32_t size);
  void pushTransform(const CXform& xform);
  /// rotation: a CMatrix (world = M local).
  void pushMatrix(const CVector& position, const CMatrix& rotation);
  void pushTranslation(const CVector& position);
  const CXform& topTransform() const { return stack[depth]; }

  // Entries and callbacks.

  /// Records an entry for a local box under the top transform; with a
  /// positive dataSize the data is copied into the arena (when given),
  /// otherwise data itself is the user data. Null when the table is full.
  SDisplayListEntry* addPrimitive(const CBoundingBox& box, DisplayListDrawFn draw, uint32_t flags,
                                  int32_t dataSize, const void* data);
  /// The flags left after culling a local box: 0 for a caster outside every
  /// viewpoint; without 0x1 and 0x2 when outside the scene volume.
  uint32_t classifyBounds(const CBoundingBox& box, uint32_t flags) const;
  SDisplayListEntry* addIfVisible(const CBoundingBox& box, DisplayListDrawFn draw, uint32_t flags,
                                  int32_t dataSize, const void* data);
  /// Null when 256 callbacks exist. A positive size copies the data into
  /// the arena; size 0 keeps the caller's pointer.
  SDisplayListCallback* queueCallback(DisplayListCallbackFn draw, int32_t dataSize,
                                      const void* data);
  /// Wraps an entry's drawing: a block of size bytes (at least two words)
  /// whose first two words keep the entry's draw function and user data;
  /// the entry then draws with draw and the block.
  void* chainCallback(SDisplayListEntry* entry, DisplayListDrawFn draw, int32_t size);
  /// Calls the function saved in block with the entry's user data set to
  /// the saved user data, restoring it afterwards.
  static void callChained(void* block, SRenderContext* ctx);
  /// Records count meshes with their materials as one SModelPartList entry.
  SDisplayListEntry* addMeshList(CMesh* const* meshes, CMaterialGen3* const* materials,
                                 int32_t count, const CBoundingBox& box, uint32_t flags);
  /// 0x40 for no materials; else opaque 0x5 / blended 0x2 per material,
  /// 0x40 removed by material flag 2 or 8, 0x80 added by 0x200, 0x200 by 0x800.
  static uint32_t getMaterialRenderFlags(int32_t count, CMaterialGen3* const* materials);

  // Culling volumes.

  static bool sphereOutside(const SCullSlabList& list, const CVector& centre, float radius);
  static bool pointsOutside(const SCullSlabList& list, int32_t count, const CVector* points);
  static int32_t classifyBox(const SCullSlabList& list, const CBoundingBox& box);
  /// rows: the box's rotation as three rows (row-vector form).
  static bool orientedBoxOutside(const SCullSlabList& list, const CVector& centre,
                                 const CVector rows[3], const CBoundingBox& box);
  /// 1 unless the sphere, moved by the top transform, is outside viewpointVolume.
  uint32_t sphereInViewpoints(const CVector& centre, float radius) const;

  // Debug and tool primitives (display_prims.h gives the records).

  /// World records (type 6 and up) as entries, screen records as callbacks;
  /// the entry or callback record, or null.
  void* addPrim(const void* record);
  SDisplayListCallback* addScreenPrim(const void* record);
  SDisplayListEntry* addWorldPrim(const void* record);

  // Members, in order.
  /// The view currently building the list (set by its camera set-up).
  CBaseView* currentView = nullptr;
  uint32_t entryCount = 0;
  SDisplayListEntry entries[kDisplayListEntries];
  uint32_t callbackCount = 0;
  SDisplayListCallback callbacks[kDisplayListCallbacks];
  uint32_t lightCount = 0;
  SDisplayListLight lights[kDisplayListLights];
  SDisplayListLight directionalLights[2];
  float lightValues[2] = {};
  uint8_t collectingRooms = 0;
  /// Some pass sees an outdoor room and the directional lights are lit.
  uint8_t outdoorVisible = 0;
  SCullSlabList viewpointVolume;
  SCullSlabList sceneVolume;
  CConvexPolyhedron sceneHull;
  uint32_t renderTargetPassCount = 0;
  uint32_t passCount = 0;
  SViewPass* passes;  ///< 32 records, held apart for their size
  SViewPass* passOrder[kDisplayListPasses] = {};
  uint8_t roomMarks[kDisplayListRooms] = {};
  SRenderPassFlags passFlags;
  uint8_t viewFlag = 0;
  CXform stack[kDisplayListStackSlots];
  uint32_t depth = 0;
  uint32_t userDataUsed = 0;
  uint8_t* userData;  ///< the arena, 8-byte aligned
};

/// The frame's display list.
extern CDisplayList g_displayList;
