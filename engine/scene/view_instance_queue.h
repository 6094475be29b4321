#pragma once

// CViewInstanceQueue: single meshes with their material and world transform,
// handed to the display list as one entry that draws them all with one
// renderMeshWithContext call, grouped by material cache index (ascending)
// and, within one material, newest first. A view empties it before it
// collects its scene and flushes it after the portal set's scene; a flush
// does not empty it.
//
// One queue in the program (g_viewInstanceQueue). Main thread only.

#include <cstdint>

class CDisplayList;
class CMesh;
class CMaterialGen3;
struct SRenderContext;

constexpr uint32_t kViewInstanceCapacity = 100;
constexpr uint32_t kViewInstanceBuckets = 1024;

struct SQueuedInstance {
  CMesh* mesh;
  CMaterialGen3* material;
  float transform[16];  ///< 4 x 4 row-vector matrix
  SQueuedInstance* next;  ///< previous instance of the same bucket
};

class CViewInstanceQueue {
 public:
  CViewInstanceQueue() { clear(); }

  void clear();
  /// Queues an instance; answers the material's cache index, or count (100)
  /// when the queue is full and nothing was queued.
  int32_t add(CMesh* mesh, CMaterialGen3* material, const float* transform);
  /// One display-list entry drawing every queued instance; nothing when the
  /// queue is empty or the list has no free entry.
  void flush(CDisplayList* list);

  uint32_t count = 0;
  SQueuedInstance instances[kViewInstanceCapacity];
  SQueuedInstance* buckets[kViewInstanceBuckets];
};

/// The entry's draw function: renderMeshWithContext of the flushed block.
void renderQueuedInstancesCallback(SRenderContext* ctx);

extern CViewInstanceQueue g_viewInstanceQueue;
