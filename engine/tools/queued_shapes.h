#pragma once

// Script-queued debug shapes: named debug primitives that code and scripts
// ask to be drawn for a number of game updates. Each entry holds a display
// list primitive record (scene/display_prims.h), a name and the updates it
// has left. The game's update ages the queue (CEditorTools::ageQueuedShapes)
// and every view adds the remaining entries to its display list while it
// builds a frame (CEditorTools::collectQueuedShapes); the list draws them
// with the debug drawing helpers.
//
// Names are compared over their first 32 characters without regard to case;
// a shape queued under the name of a queued shape replaces it in place. An
// unnamed shape always takes a new entry. The queue holds 250 entries; more
// are dropped silently.
//
// Scripts reach the queue through the global "CEditorTools editorTools" and
// three natives (queueSphere, queueLine, queueText3D); their shapes are
// named with " from script" appended, so they never replace the game's own.
//
// Main thread only.

#include <cstdint>

#include "base/math/angles.h"
#include "base/math/vector.h"
#include "scene/display_prims.h"

class CBoundingBox;

constexpr int32_t kQueuedShapeCapacity = 250;
constexpr int32_t kQueuedShapeNameLength = 32;

/// Room for the largest record a queued shape uses (the circle's outline).
constexpr int32_t kQueuedShapeRecordSize = static_cast<int32_t>(sizeof(CDisplayListPrim_SimpleMesh));

struct SQueuedShape {
  int32_t kind;  ///< the display list primitive type
  /// The primitive's record, starting with its type word.
  alignas(4) uint8_t record[kQueuedShapeRecordSize];
  char name[kQueuedShapeNameLength + 1];
  int32_t framesLeft;

  template <class T>
  T& as() {
    return *reinterpret_cast<T*>(record);
  }
  template <class T>
  const T& as() const {
    return *reinterpret_cast<const T*>(record);
  }
};

/// The tunable "Render Queued Render Calls" (category "Debug"); false at
/// start. Nothing here consults it.
extern bool g_renderQueuedRenderCalls;

// Queue management (the CEditorTools members live in editor_tools.h).
/// The entry of that name (case ignored, first 32 characters), or null.
SQueuedShape* findQueuedShape(const char* name);
/// A new entry at the end, or null when the queue is full.
SQueuedShape* allocQueuedShape();
/// The entry named name when one exists (replaced in place), else a new
/// one; null when full. Stores the name (32 characters) and frames.
SQueuedShape* getQueuedShape(const char* name, int32_t frames);
int32_t getQueuedShapeCount();
/// The entry at index (0 to getQueuedShapeCount() - 1), or null.
const SQueuedShape* getQueuedShapeAt(int32_t index);

// Queuing. Colours are packed ARGB. Each does nothing when the queue is
// full; null or empty names give unnamed shapes.
void queueCross2D(int32_t x, int32_t y, int32_t size, uint32_t colour, int32_t frames, const char* name);
void queueCross3D(const CVector& point, int32_t size, uint32_t colour, int32_t frames, const char* name);
/// Texts are cut to what a display list record holds (255 characters).
void queueText2D(const char* text, int32_t x, int32_t y, uint32_t colour, int32_t frames, const char* name);
void queueText3D(const char* text, const CVector& point, uint32_t colour, int32_t frames, const char* name);
void queueRect2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t frames, const char* name);
void queueAxes(float size, const CVector& position, const CEulerAngles& angles, uint32_t colour, int32_t frames,
               const char* name);
void queueAxesArrows(float size, const CVector& position, const CEulerAngles& angles, int32_t frames,
                     const char* name);
/// Lighting left as it is (CEditorTools::queueSphere switches it off).
void queueSphereLit(const CVector& centre, float radius, int32_t segments, uint32_t colour, int32_t frames,
                    const char* name);
void queueBox(const CVector& boxMin, const CVector& boxMax, uint32_t colour, int32_t frames, const char* name);
void queueJack(const CVector& centre, float size, uint32_t colour, int32_t frames, const char* name);
/// A circle across normal, drawn as a 32-sided outline (the display list has
/// no circle record).
void queueCircle(const CVector& centre, const CVector& normal, float radius, float tolerance, uint32_t colour,
                 int32_t frames, const char* name);
void queueCornerBox(const CVector& boxMin, const CVector& boxMax, uint32_t colour, int32_t frames, const char* name);
void queueCornerBox(const CBoundingBox& bounds, uint32_t colour, int32_t frames, const char* name);

/// Declares the script class "CEditorTools", the global "CEditorTools
/// editorTools", the tunable "Render Queued Render Calls" and the three
/// natives.
void registerEditorToolsScriptType();
/// Declares the three natives only.
void registerEditorToolsNatives();
