#pragma once

// CChunkList: the flying pieces ("chunks") of a breakable model.
//
// A chunk is one part of the owner's model with a position, an orientation
// and a lifetime. Every chunk lives in a node of one shared pool of
// kChunkPoolSize nodes; a node is always in exactly one place, the pool or
// one list. Lists add chunks, age them every frame (processAll) and give
// expired nodes back to the pool, and draw their chunks into a display list;
// a chunk fades out during its last second.
//
// The base library knows neither models, display lists nor the breaker
// system that moves the pieces; each is reached through a narrow interface
// below that the scene renderer and the physics implement.
//
// Every list is linked into one global chain from construction to
// destruction, so a list must not be copied or moved.
//
// Thread: no lock; main thread only.

#include <cstdint>

#include "base/math/angles.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"

/// Number of chunk nodes in the pool that every list shares.
constexpr int32_t kChunkPoolSize = 300;

/// One chunk. Owned by the pool; a list or the pool links it.
struct SChunkNode {
  int32_t part;              ///< part index in the owner's model; -1 while in the pool
  CVector position;          ///< feet, world frame
  CEulerAngles orientation;  ///< radians, turned into a rotation by CMatrix::setEulerAngles
  float lifetime;            ///< seconds left
  SChunkNode* next;          ///< next node of the list or the pool
  SChunkNode** link;         ///< the link that points to this node (null in the pool)
};

/// The two words of a model part's link record that drawing reads.
struct SChunkPartLink {
  int32_t kind;    ///< the part's kind; kind 8 is classified with flags 0x42 instead of 0x41
  uint32_t flags;  ///< bit 0x200 adds visibility flag 0x80; bit 2 or 8 removes 0x40
};

/// What a chunk list needs from the model whose parts are its chunks.
/// Implemented by the scene renderer's model.
class CChunkModel {
 public:
  virtual ~CChunkModel() = default;
  /// The part's bounding box as six floats, the minimum corner then the
  /// maximum corner, in the part's model frame; null for a part the model
  /// lacks.
  virtual const float* getPartBounds(int32_t part) const = 0;
  /// The part's link record.
  virtual SChunkPartLink getPartLink(int32_t part) const = 0;
};

/// The display-list operations chunk drawing uses. Implemented by the scene
/// renderer's display list.
class CChunkDisplayList {
 public:
  virtual ~CChunkDisplayList() = default;
  /// Makes a new top matrix: the previous top combined with the rotation and
  /// then the translation.
  virtual void pushMatrix(const CVector& translation, const CMatrix& rotation) = 0;
  /// Drops the matrix of the last pushMatrix.
  virtual void popMatrix() = 0;
  /// Classifies a box (six floats, minimum then maximum corner, in the frame
  /// of the top matrix) with visibility flags; answers the visibility word.
  virtual uint32_t classifyBounds(const float box[6], uint32_t flags) = 0;
  /// Adds a primitive that draws one part of the model under the top matrix;
  /// answers it, or null when the display list is full.
  virtual void* addPartPrimitive(const CChunkModel& model, int32_t part, const float box[6],
                                 uint32_t visibility) = 0;
  /// Wraps the primitive's drawing so that the renderer's global alpha is the
  /// current global alpha times opacity (0..1) while it draws, and is set back
  /// afterwards. False when the display list has no room for the wrapper; the
  /// primitive then draws unfaded.
  virtual bool fadePrimitive(void* primitive, float opacity) = 0;

  // What effect instances (and other self-drawing systems) need besides the
  // chunks' operations. The defaults draw nothing and see everything, so a
  // display list that does not take such primitives stays correct.

  /// Draws a primitive's copied record when the list is drawn.
  using RecordCallback = void (*)(void* renderContext, const void* record);
  /// Adds a primitive with world bounds (six floats, minimum then maximum
  /// corner) drawn by callback with the list's own copy of recordSize bytes
  /// at record. Answers the primitive, or null when the list is full.
  virtual void* addRecordPrimitive(const float box[6], RecordCallback callback, uint32_t flags,
                                   const void* record, int32_t recordSize) {
    return nullptr;
  }
  /// Sets the depth bias the primitive is drawn with (0 by default).
  virtual void setPrimitiveDepthBias(void* primitive, float depthBias) {}
  /// Whether a sphere (world centre and radius in feet) can be seen under
  /// the visibility flags.
  virtual bool isSphereVisible(const CVector& centre, float radius, uint32_t flags) { return true; }
  /// The view's camera position in the world (feet).
  virtual void getCameraPosition(CVector& out) const { out.clear(); }
};

/// Starts a flying piece for a new chunk (the flying-chunk pool): the node,
/// the chunk's position, orientation and velocity (feet per second), and the
/// size of the part's box (maximum minus minimum corner).
using ChunkSpawnHook = void (*)(SChunkNode* node, const CVector& position, const CEulerAngles& orientation,
                                const CVector& velocity, const CVector& size);

/// Tells the breaker system that a node has gone back to the pool: the piece
/// that moved it must let it go, since the next chunk may take the node while
/// that piece still flies (a resting piece can outlive its node's lifetime).
using ChunkReleaseHook = void (*)(SChunkNode* node);

class CChunkList {
 public:
  /// Fills the pool with kChunkPoolSize cleared nodes from the general
  /// allocator. A failed allocation is the fatal error
  /// "CChunkList::initChunkPool - out of memory".
  static void initChunkPool();
  /// clearAll, then deletes every node of the pool.
  static void shutdownChunkPool();

  /// An empty list without owner, reference position zero and reference size
  /// 1, linked at the head of the global chain.
  CChunkList();
  /// Clears the list and unlinks it from the global chain.
  ~CChunkList();
  CChunkList(const CChunkList&) = delete;
  CChunkList& operator=(const CChunkList&) = delete;

  /// The model whose parts the chunks are; not owned. Null: no chunks can be
  /// added and nothing is drawn.
  void setOwner(const CChunkModel* model) { m_owner = model; }
  const CChunkModel* getOwner() const { return m_owner; }

  /// Adds a chunk of one part at a position (feet) and orientation (radians),
  /// flying with a velocity (feet per second), for a lifetime (seconds).
  /// False, adding nothing, when the list has no owner, the pool is empty or
  /// the model lacks the part. The first chunk of an empty list makes its
  /// position the reference position and the largest side of its part's box
  /// the reference size.
  bool addChunk(int32_t part, const CVector& position, const CEulerAngles& orientation,
                const CVector& velocity, float lifetime);

  /// Ages every chunk by the step (seconds); chunks whose lifetime is then 0
  /// or less go back to the pool.
  void process(float step);

  /// Draws every chunk into the display list: its part turned about the
  /// part's own centre and placed with that centre on the chunk's position;
  /// chunks in their last second fade by their lifetime.
  void render(CChunkDisplayList& displayList) const;

  /// Returns every chunk of this list to the pool.
  void clear();

  /// The list's chunks, newest first; null when empty.
  const SChunkNode* getHead() const { return m_head; }
  int32_t getChunkCount() const;
  const CVector& getReferencePosition() const { return m_referencePosition; }
  float getReferenceSize() const { return m_referenceSize; }

  /// process on every list of the chain that holds chunks.
  static void processAll(float step);
  /// render on every list of the chain that holds chunks.
  static void renderAll(CChunkDisplayList& displayList);
  /// clear on every list of the chain.
  static void clearAll();

  /// Installs the breaker system's hook; null (the default) starts no piece.
  static void setSpawnHook(ChunkSpawnHook hook);
  static ChunkSpawnHook getSpawnHook();
  /// Installs the breaker system's hook for nodes going back to the pool;
  /// null (the default) tells nobody.
  static void setReleaseHook(ChunkReleaseHook hook);
  static ChunkReleaseHook getReleaseHook();
  /// Nodes in the pool now.
  static int32_t getPoolFreeCount();

 private:
  static void returnToPool(SChunkNode* node);

  const CChunkModel* m_owner;
  uint32_t m_reserved;
  CVector m_referencePosition;
  float m_referenceSize;
  SChunkNode* m_head;
  CChunkList* m_nextList;
  CChunkList** m_listLink;
};
