#pragma once

// Render packets: indexed triangle geometry (a vertex description, vertices,
// faces of three 16-bit indices, optional morph targets) and, once created,
// its device vertex and index buffers. Owners read packets from their files
// in two steps (loadBinary: the header; loadData: the data, which may come
// much later in the same stream) and draw them with renderPacketList.
//
// Per-frame geometry comes from two banks of 1024 packets whose memory lives
// in one 7 MB dynamic packet heap: a packet handed out in frame N stays valid
// through frame N + 1 and is recycled at the second resetDynamicHeap after
// it.
//
// File form (little-endian): version u32 (9), dataSize u32, 22 slots of
// {offset u32, a discarded u32, type u32}, vertexCount u32, faceCount u32,
// headerWord u32, morphCount i32, morphCount morph headers; later the data:
// vertexCount x vertexSize bytes, faceCount x 6 bytes, each morph target's
// vertices. Every read is checked, sizes are computed without 32-bit
// overflow, face indices are checked against vertexCount and a morph
// target's vertex count may not pass vertexCount nor take the packet's data
// (vertices, faces and all morph vertices) past 2 GB: a bad file is a fatal
// error naming the fault.
//
// Threads: main thread (and the loading thread while a level loads, under
// the render lock for device work).

#include <cstdint>

#include "render/render_device.h"

class CInStream;
class CMorphTarget;
struct CVertexDescription;

/// Packets per bank of the per-frame pool.
constexpr int32_t kDynamicPacketsPerBank = 1024;
/// Bytes of the dynamic packet heap.
constexpr int32_t kDynamicPacketHeapBytes = 0x700000;

class CRenderPacket {
 public:
  uint32_t dataSize;
  CVertexDescription* description;
  int32_t vertexCount;
  int32_t faceCount;
  uint32_t headerWord;
  int32_t firstFace;
  int32_t lastFace;  ///< 0: draw all faces
  int32_t morphCount;
  CMorphTarget* morphTargets;
  uint8_t* vertexData;
  uint16_t* faceData;
  IRenderVertexBuffer* vertexBuffer;
  IRenderIndexBuffer* indexBuffer;

  /// Every field zero.
  void init();
  /// The description's vertex size; fatal without a description.
  uint32_t getVertexSize() const;
  void allocMemory();
  void loadBinary(CInStream* stream);
  void loadData(CInStream* stream);
  void allocDeviceBuffers();
  void reloadDeviceBuffers();
  /// Copies the vertices and, right after them in block, the faces.
  void setData(const void* block);
  void create(int32_t vertices, int32_t faces, const CVertexDescription* desc);
  void freeData();
  void freeDeviceBuffers();
  void free();
  void destroy() { free(); }
  bool hasData() const { return vertexData != nullptr || vertexBuffer != nullptr; }
  void getRecordInfo(uint32_t* objectBytes, uint32_t* dataBytes) const;

  /// Draws count packets, binding a vertex declaration only when the type
  /// changes from the last one bound.
  static void renderPacketList(CRenderPacket* const* packets, int32_t count);

  static void allocPacketMemory();
  /// A packet of the current bank with room for the given counts; null when
  /// 1024 are out this frame or the heap has no room.
  static CRenderPacket* allocDynamic(const CVertexDescription* desc, int32_t vertices,
                                     int32_t faces);
  /// Once per frame after the present: switches banks and recycles the other.
  static void resetDynamicHeap();
  static void freePacketHeap();
};

/// Reads count bytes or ends the program with "<owner> - unable to read
/// <what>.".
void readPacketField(CInStream* stream, void* out, int32_t count, const char* owner,
                     const char* what);
