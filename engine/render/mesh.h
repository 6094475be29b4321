#pragma once

// Meshes (a render packet with an axis-aligned bounding box) and morph
// targets (per-vertex offsets of a packet, blended in by the skinned-mesh
// renderer with a weight).
//
// Mesh header: version u32 (2), the box (min x, y, z, max x, y, z as floats),
// then the packet header. Morph header: index (2 bytes), vertexChannel (4),
// vertexCount (4); morph data: vertexCount records of vertexIndex u32 and four
// offsets of three floats (position, normal, first and second basis vector),
// 52 bytes each.
//
// Threads: as render packets.

#include <cstdint>

#include "render/render_packet.h"

class CInStream;

/// Bytes of one stored morph vertex.
constexpr int32_t kMorphVertexBytes = 52;
/// Entries of SMorphWeights.
constexpr int32_t kMorphWeightSlots = 50;

struct SMorphVertex {
  uint32_t vertexIndex;  ///< the packet vertex it moves; 0xFFFFFFFF cleared
  float position[3];
  float normal[3];
  float basis1[3];
  float basis2[3];
};

class CMorphTarget {
 public:
  int32_t index = -1;          ///< the target's number; -1 not loaded
  int32_t vertexChannel = -1;  ///< 0 u, 1 v of the extra texture coordinates
  SMorphVertex* vertices = nullptr;
  int32_t vertexCount = 0;

  CMorphTarget() = default;
  ~CMorphTarget();
  CMorphTarget(const CMorphTarget&) = delete;
  CMorphTarget& operator=(const CMorphTarget&) = delete;

  /// Grows (zero-filled) or shrinks (memory kept) to count; fatal below 0.
  void setMorphCount(int32_t count);
  int32_t getCount() const { return vertexCount; }
  /// Reads one morph header and allocates its vertices; a vertex count
  /// above maxVertices (the room the packet gives it) is fatal before
  /// anything is allocated.
  void loadHeader(CInStream* stream, int32_t maxVertices);
  void loadData(CInStream* stream);
};

/// The active morph targets a skinned instance hands the renderer.
struct SMorphWeights {
  uint32_t count;
  int32_t targets[kMorphWeightSlots];  ///< -1 none
  float weights[kMorphWeightSlots];
  /// count 0, every target -1, every weight 0.
  void clear();
};

class CMesh : public CRenderPacket {
 public:
  float boxMin[3];
  float boxMax[3];

  /// Packet init, box empty (minimum 1e37, maximum -1e37).
  CMesh();
  void loadHeader(CInStream* stream);
  void loadData(CInStream* stream);
  void render();
  void reset();
  void getVertexInfo(uint32_t* objectBytes, uint32_t* dataBytes) const;
  /// other lies inside this box on all three axes.
  bool containsBox(const CMesh& other) const;

 private:
  void emptyBox();
};

/// After a portal set's bounds are known: rebuilds the level grid of the
/// sweep-and-prune object set over the set's bounds and re-sorts its lists,
/// through the finisher the physics layer installs (the grid lives above
/// the drawing layer); nothing while none is installed. Changes no mesh.
void finishSetMeshes();
/// Installs (or, with null, removes) what finishSetMeshes runs.
void setSetMeshesFinisher(void (*finisher)());
