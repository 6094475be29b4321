#pragma once

// Flying chunks: short-lived rigid pieces knocked out of breakable level
// objects, and the debris pieces of the chunk lists. A pool of 512 records
// is used round robin; the 513th chunk takes the oldest slot (hiding its
// breaker piece). A small chunk (|size|^2 <= 4) integrates itself: it flies
// ballistically to the ground the parabola probe found, bounces and comes
// to rest. A large chunk rides on a box body of the physics manager's
// second world, which meets only the level. Chunks end 10 feet below the
// floor (or the water), when their body stops, when their 10-second
// lifetime runs out, or (debris pieces) when the chunk list gives their node
// back to its pool.
//
// What the level's portal set offers them (and the breakers) comes through
// IBreakerWorld, installed by the portal set.
//
// Units: feet, seconds, radians. Main thread only.

#include <cstddef>
#include <cstdint>

#include "base/math/angles.h"
#include "base/math/bounding_box.h"
#include "base/math/vector.h"
#include "base/math/xform.h"
#include "base/core/time_scale.h"

struct rbxBody;
struct rbxGeom;
struct SChunkNode;
class CBreaker;

/// The ground a parabola query found.
struct SParabolaHit {
  float t = 0.0f;   ///< the query's hit parameter: seconds of flight
  CVector normal;   ///< of the hit triangle
  CVector vertex;   ///< the hit triangle's first vertex
};

/// The portal set as breakers and flying chunks see it. Rooms, meshes and
/// items are the portal set's indices; every index is checked by the caller
/// against the counts first.
class IBreakerWorld {
 public:
  virtual ~IBreakerWorld() = default;
  virtual int32_t getRoomCount() = 0;
  virtual int32_t getMeshCount(int32_t room) = 0;
  virtual int32_t getItemCount(int32_t room) = 0;
  /// Sets or clears the hidden flag 0x1000 of a mesh or item record.
  virtual void setMeshHidden(int32_t room, int32_t mesh, bool hidden) = 0;
  virtual void setItemHidden(int32_t room, int32_t item, bool hidden) = 0;
  /// The mesh's moving transform; null clears it.
  virtual void setMeshTransform(int32_t room, int32_t mesh, const CXform* transform) = 0;
  /// The mesh's world bounds.
  virtual void getMeshBounds(int32_t room, int32_t mesh, CBoundingBox& out) = 0;
  /// The mesh's bounds follow a moved mesh.
  virtual void moveMeshBounds(int32_t room, int32_t mesh, const CXform& transform) = 0;
  virtual float getFloorLevel() = 0;
  virtual bool hasWater() = 0;
  virtual float getWaterLevel() = 0;
  /// The set's intact byte of its breaker number breaker (its place in the
  /// set's breaker list), which the collision trees read: 0 once broken.
  virtual void setBreakerIntact(int32_t breaker, bool intact) {}
  /// Tells the actors within radius of centre that something broke there.
  virtual void noticeNearActors(const CVector& centre, float radius) = 0;
  /// A parabola from start with velocity and acceleration over duration
  /// seconds against the level; true with the hit.
  virtual bool probeParabola(const CVector& start, const CVector& velocity, const CVector& acceleration,
                             float duration, SParabolaHit& hit) = 0;
};

/// Installs the portal set's view (not owned); null: none (no ground, floor
/// at -1e30, breakers change no mesh).
void setBreakerWorld(IBreakerWorld* world);
IBreakerWorld* getBreakerWorld();

constexpr int32_t kFlyingChunkPoolSize = 512;
/// Time to ground when the probe found none.
constexpr float kNoGround = 999.9f;

/// One flying chunk.
struct CChunkable {
  /// The game-time channel whose factor a chunk's body runs at.
  STimeChannelRef timeChannel;
  CVector position{0, 0, 0};
  CEulerAngles orientation{0, 0, 0};
  CVector velocity{0, 0, 0};
  CVector acceleration{0, 0, 0};
  CVector angularVelocity{0, 0, 0};
  CVector groundNormal{0, 1, 0};
  float timeToGround = kNoGround;
  float inertia[3] = {1, 1, 1};
  float groundDistance = 0.0f;
  rbxBody* body = nullptr;
  rbxGeom* geom = nullptr;
  CBoundingBox localBox;
  CXform restToLocal;
  CXform chunkToWorld;
  CBreaker* breaker = nullptr;
  int32_t chunkIndex = -1;
  uint32_t noCollide = 0;
  int32_t effect = 0;
  SChunkNode* node = nullptr;
  float lifetime = 0.0f;
  bool resting = false;
  bool active = false;
};

class CFlyingChunks {
 public:
  /// Advances every active chunk; finished ones are released and replaced
  /// in the list by the last.
  static void processActiveChunks(float dt);
  /// Releases the physics of every active chunk and empties the pool.
  static void releaseAllChunks();
  /// Starts a pooled chunk for a debris piece of a chunk list.
  static void spawnChunk(SChunkNode* node, const CVector& position, const CEulerAngles& orientation,
                         const CVector& velocity, const CVector& size);
  /// Ends the debris piece that moves a chunk-list node going back to the
  /// pool: nothing draws it any more, and the node may be taken by the next
  /// piece at once.
  static void releaseNode(SChunkNode* node);
  /// Installs spawnChunk and releaseNode as the chunk lists' hooks.
  static void installChunkListHook();

  /// The record at the next index, cleared of its owner (hiding a breaker
  /// piece it still carried).
  static CChunkable& takeChunk();
  /// Starts a taken chunk.
  static void startChunk(CChunkable& chunk, const CVector& size, const CVector& position,
                         const CEulerAngles& orientation, const CVector& velocity);

  static int32_t getActiveCount();
  static CChunkable& getChunk(int32_t index);
  static int32_t getUsedCount();
  static int32_t getNextIndex();
  /// Drops the chunks a breaker owns without touching it (the breaker is
  /// being released).
  static void forgetBreaker(const CBreaker* breaker);

 private:
  static bool advance(CChunkable& chunk, float dt);
  /// Releases the chunk at this place of the active list, which the last
  /// active chunk takes.
  static void endActive(size_t slot);
  static void release(CChunkable& chunk);
  static void probeGround(CChunkable& chunk);
};
