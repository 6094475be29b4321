#pragma once

// Per-section timing of what the OpenGL device draws, for the benchmark
// programs that break a frame down by pass and by kind of object. While a
// profile is on, the frame is cut into sections wherever the pass label,
// the kind label or the colour target changes; each section ends with a
// wait until the driver has drawn it (glFinish), so that its time is the
// time the driver took for its draws, the engine's own work between them
// included. Each section also counts its draws, triangles, clears and
// copies, and the pixels its draws wrote (an occlusion query: samples that
// passed the depth test).
//
// The labels are set by the engine where it knows what it draws (a view's
// pass, the sky, the set's geometry, an actor's models, the HUD): scopes
// that put the previous label back when they end. They are static strings,
// compared by address. Off unless a benchmark turns it on: a label scope
// and a draw then cost one pointer test each.
//
// The waits change how the driver batches its work (a software renderer
// rasterises at each wait), so a profiled frame is slower than a plain
// one: time other frames for the frame rate, and read the profile for the
// shares.
//
// Threads: the thread the device's context is current on.

#include <cstdint>
#include <vector>

/// One section of a profiled frame, in drawing order.
struct SGpuProfileSection {
  const char* pass = "";
  const char* kind = "";
  /// What the kind's draws belong to, when the engine knows more than the
  /// kind (an actor's class as typeid names it); null otherwise.
  const char* detail = nullptr;
  const void* target = nullptr;  ///< the colour target's identity
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  uint32_t targetFormat = 0;  ///< its OpenGL internal format
  bool backBuffer = false;
  double ms = 0.0;  ///< wall-clock time until the driver had drawn it
  double cpuMs = 0.0;  ///< the drawing thread's processor time meanwhile
  uint32_t draws = 0;
  uint64_t triangles = 0;
  uint64_t samples = 0;  ///< pixels that passed the depth test
  uint32_t clears = 0;
  uint32_t copies = 0;   ///< target-to-target copies (stretchRect)
  /// The draw capture's op range of the section when a capture was on.
  uint32_t firstOp = 0;
  uint32_t endOp = 0;
};

struct SGpuProfile {
  std::vector<SGpuProfileSection> sections;
  /// Whether kind labels cut sections (each with its wait); otherwise only
  /// passes and targets do, and the kinds are left empty.
  bool byKind = true;
};

/// Starts profiling into profile (its sections are emptied). The device's
/// context must be current.
void beginGpuProfile(SGpuProfile* profile);
/// Ends the open section (with its wait) and stops profiling.
void endGpuProfile();
bool gpuProfileOn();

/// Label scopes: the label holds until the scope ends; a null label changes
/// nothing.
class CGpuProfilePass {
 public:
  explicit CGpuProfilePass(const char* pass);
  ~CGpuProfilePass();
  CGpuProfilePass(const CGpuProfilePass&) = delete;
  CGpuProfilePass& operator=(const CGpuProfilePass&) = delete;

 private:
  const char* m_previous = nullptr;
  bool m_on = false;
};

class CGpuProfileKind {
 public:
  explicit CGpuProfileKind(const char* kind, const char* detail = nullptr);
  ~CGpuProfileKind();
  CGpuProfileKind(const CGpuProfileKind&) = delete;
  CGpuProfileKind& operator=(const CGpuProfileKind&) = delete;

 private:
  const char* m_previous = nullptr;
  const char* m_previousDetail = nullptr;
  bool m_on = false;
};

/// Tags for what the engine puts in a frame's lists and draws later: the
/// tag of an object (a display-list entry) is looked up where it is drawn.
/// Kept until the profile ends; nothing while no profile is on.
void gpuProfileTag(const void* object, const char* kind, const char* detail);
/// The object's tag; false when it has none.
bool gpuProfileTagOf(const void* object, const char** kind, const char** detail);

// The device's side (gl_device.cpp only).
extern SGpuProfile* g_gpuProfile;
void gpuProfileTarget(const void* target, int32_t width, int32_t height, uint32_t format, bool backBuffer);
void gpuProfileDraw(uint64_t triangles);
void gpuProfileClear();
void gpuProfileCopy();
