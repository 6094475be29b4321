/*
 * Loads, builds, draws and frees indexed triangle geometry. For packets from files, loadBinary
 * reads the header, and loadData then uses its counts to allocate, read and check the arrays.
 * renderPacketList draws a packet from its device buffers when it has them and otherwise from its
 * arrays in main memory. Per-frame packets come from g_pool, where allocDynamic takes heap blocks
 * and resetDynamicHeap returns them two calls later. Arrays may thus come from malloc or from that
 * heap, and freeBlock picks the matching release by address.
 */
#include "render/render_packet.h"

#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/rem_heap.h"
#include "base/io/stream.h"
#include "platform/renderer_table.h"
#include "render/device_errors.h"
#include "render/draw_calls.h"
#include "render/mesh.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/vertex_types.h"

namespace {

constexpr uint32_t kPacketVersion = 9;
// Packet data larger than this is a corrupt count, not geometry.
constexpr uint64_t kMaxPacketDataBytes = 0x7FFFFFFF;
// The file stores a target's number in 16 bits.
constexpr int32_t kMaxMorphTargets = 0x10000;
// Heap addresses start above 0, which the heap keeps for "no block".
constexpr uint32_t kHeapBase = 32;

// count covers the current bank only. heap deals in numeric addresses, and block is the real
// memory behind them; block is null until allocPacketMemory succeeds and again after
// freePacketHeap.
struct SPacketPool {
  CRenderPacket banks[2][kDynamicPacketsPerBank] = {};
  int32_t bank = 0;
  int32_t count = 0;
  CRemHeap heap;
  uint8_t* block = nullptr;
};
SPacketPool g_pool;

// Address 32 is the first byte of block, and address 96 is 64 bytes in. Address 0 means the heap
// gave no block, so it becomes null for callers to test.
uint8_t* heapPointer(uint32_t address) {
  return address == 0 ? nullptr : g_pool.block + (address - kHeapBase);
}
uint32_t heapAddress(const void* pointer) {
  return static_cast<uint32_t>(static_cast<const uint8_t*>(pointer) - g_pool.block) + kHeapBase;
}
// Recognises heap blocks only while g_pool.block is set, so they must be returned before it is
// freed; afterwards freeBlock would pass their addresses to std::free.
bool fromHeap(const void* pointer) {
  const uint8_t* p = static_cast<const uint8_t*>(pointer);
  return g_pool.block != nullptr && p >= g_pool.block && p < g_pool.block + kDynamicPacketHeapBytes;
}

uint32_t readU32(CInStream* stream, const char* what) {
  uint8_t bytes[4];
  readPacketField(stream, bytes, 4, "CRenderPacket::loadBinary", what);
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Multiplies in 64 bits so that limit checks see the true size: 100000000 vertices of 68 bytes
// give 6800000000, which 32 bits would wrap to 2505032704. A negative count turns into a
// meaningless size, so callers that take counts from outside test the sign separately.
uint64_t vertexBytes(const CRenderPacket& p) {
  return static_cast<uint64_t>(p.vertexCount) * p.getVertexSize();
}
uint64_t faceBytes(const CRenderPacket& p) { return static_cast<uint64_t>(p.faceCount) * 6u; }

void releaseBuffers(CRenderPacket* p) {
  if (p->vertexBuffer != nullptr && g_rendererTable.APIDLLfreeVertexBuffer != nullptr) {
    g_rendererTable.APIDLLfreeVertexBuffer(p->vertexBuffer);
  }
  p->vertexBuffer = nullptr;
  if (p->indexBuffer != nullptr && g_rendererTable.APIDLLfreeIndexBuffer != nullptr) {
    g_rendererTable.APIDLLfreeIndexBuffer(p->indexBuffer);
  }
  p->indexBuffer = nullptr;
}

void freeBlock(void* pointer) {
  if (pointer == nullptr) {
    return;
  }
  if (fromHeap(pointer)) {
    g_pool.heap.free(heapAddress(pointer));
  } else {
    std::free(pointer);
  }
}

}  // namespace

// A count of zero or less returns before stream and out are looked at, so an empty vertex array
// may pass null here. A short read is as fatal as a missing stream.
void readPacketField(CInStream* stream, void* out, int32_t count, const char* owner,
                     const char* what) {
  if (count <= 0) {
    return;
  }
  if (stream == nullptr || stream->read(out, count) != count) {
    FATAL_ERROR("%s - unable to read %s.", owner, what);
  }
}

// The class has no constructor, and other methods free whatever pointers they find, so a packet in
// raw memory needs this first. On a packet in use it would lose the pointers without freeing them.
void CRenderPacket::init() { std::memset(static_cast<void*>(this), 0, sizeof(CRenderPacket)); }

uint32_t CRenderPacket::getVertexSize() const {
  if (description == nullptr) {
    FATAL_ERROR("CRenderPacket::getVertexSize - Getting unknown or unsupported type");
    return 0;
  }
  return description->vertexSize;
}

// Needs the description and both counts set. A count of zero leaves its array pointer null. New
// memory is not cleared, so the caller has to fill it.
void CRenderPacket::allocMemory() {
  freeBlock(vertexData);
  vertexData = nullptr;
  if (vertexCount > 0) {
    const uint64_t bytes = vertexBytes(*this);
    vertexData = bytes <= kMaxPacketDataBytes
                     ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)))
                     : nullptr;
    if (vertexData == nullptr) {
      FATAL_ERROR("CRenderPacket::allocMemory - Out of memory allocating %d verticies",
                  vertexCount);
    }
  }
  freeBlock(faceData);
  faceData = nullptr;
  if (faceCount > 0) {
    const uint64_t bytes = faceBytes(*this);
    faceData = bytes <= kMaxPacketDataBytes
                   ? static_cast<uint16_t*>(std::malloc(static_cast<size_t>(bytes)))
                   : nullptr;
    if (faceData == nullptr) {
      FATAL_ERROR("CRenderPacket::allocMemory - Out of memory allocating %d faces", faceCount);
    }
  }
}

void CRenderPacket::loadBinary(CInStream* stream) {
  const uint32_t version = readU32(stream, "version");
  if (version != kPacketVersion) {
    FATAL_ERROR("CRenderPacket::loadBinary - Unknown version : %d", static_cast<int32_t>(version));
    return;
  }
  dataSize = readU32(stream, "dataSize");
  CVertexDescription scratch;
  scratch.clear();
  for (SVertexSlot& slot : scratch.slots) {
    slot.offset = readU32(stream, "slot offset");
    readU32(stream, "slot");
    slot.type = readU32(stream, "slot type");
  }
  description = findVertexDescription(scratch);
  if (description == nullptr) {
    FATAL_ERROR("Unable to find vertex description");
    return;
  }
  vertexCount = static_cast<int32_t>(readU32(stream, "vertexCount"));
  faceCount = static_cast<int32_t>(readU32(stream, "faceCount"));
  headerWord = readU32(stream, "headerWord");
  morphCount = static_cast<int32_t>(readU32(stream, "morphCount"));
  // The sign tests come first because the size helpers cast the counts to unsigned. The limit also
  // lets loadData cast both sizes to int32_t without loss.
  if (vertexCount < 0 || faceCount < 0 || vertexBytes(*this) + faceBytes(*this) > kMaxPacketDataBytes) {
    FATAL_ERROR("CRenderPacket::loadBinary - bad counts (%d vertices, %d faces)", vertexCount,
                faceCount);
    return;
  }
  if (morphCount > kMaxMorphTargets) {
    FATAL_ERROR("CRenderPacket::loadBinary - bad morph count %d", morphCount);
    return;
  }
  if (morphCount >= 1) {
    morphTargets = new CMorphTarget[static_cast<size_t>(morphCount)];
    // A target's vertices are allocated as its header is read, long before
    // its data. Each morph vertex moves a distinct vertex of the packet, and
    // all the targets together stay within the packet data ceiling, so a
    // damaged count cannot ask for more than the packet could hold.
    uint64_t room = kMaxPacketDataBytes - vertexBytes(*this) - faceBytes(*this);
    // With 100 vertices in the packet and room for 60 morph vertices, the first target may have at
    // most 60; if it takes 40, the next may have at most 20.
    for (int32_t i = 0; i < morphCount; ++i) {
      const uint64_t fit = room / kMorphVertexBytes;
      const int32_t most = fit < static_cast<uint64_t>(vertexCount) ? static_cast<int32_t>(fit)
                                                                      : vertexCount;
      morphTargets[i].loadHeader(stream, most);
      room -= static_cast<uint64_t>(morphTargets[i].vertexCount) * kMorphVertexBytes;
    }
  } else {
    morphCount = 0;
  }
}

void CRenderPacket::loadData(CInStream* stream) {
  allocMemory();
  readPacketField(stream, vertexData, static_cast<int32_t>(vertexBytes(*this)),
                  "CRenderPacket::loadData", "vertices");
  if (faceCount > 0) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(faceData);
    readPacketField(stream, bytes, static_cast<int32_t>(faceBytes(*this)),
                    "CRenderPacket::loadData", "faces");
    // Each index is rebuilt in place from the two bytes it overwrites, which makes the result
    // independent of the machine's byte order. The limit in loadBinary caps faceCount at
    // 357913941, so faceCount * 3 and 2 * i + 1 stay within int32_t.
    for (int32_t i = 0; i < faceCount * 3; ++i) {
      faceData[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      if (faceData[i] >= vertexCount) {
        FATAL_ERROR("CRenderPacket::loadData - face index %d out of range (%d vertices)",
                    faceData[i], vertexCount);
        return;
      }
    }
  }
  allocDeviceBuffers();
  for (int32_t i = 0; i < morphCount; ++i) {
    morphTargets[i].loadData(stream);
    for (int32_t v = 0; v < morphTargets[i].vertexCount; ++v) {
      if (morphTargets[i].vertices[v].vertexIndex >= static_cast<uint32_t>(vertexCount)) {
        FATAL_ERROR("CRenderPacket::loadData - morph vertex index %u out of range (%d vertices)",
                    morphTargets[i].vertices[v].vertexIndex, vertexCount);
        return;
      }
    }
  }
}

// Old buffers go first, so repeated calls do not pile them up. If the table lacks either
// allocator, no buffer is made and renderPacketList draws from the arrays instead.
void CRenderPacket::allocDeviceBuffers() {
  releaseBuffers(this);
  if (g_rendererTable.APIDLLallocVertexBuffer == nullptr ||
      g_rendererTable.APIDLLallocIndexBuffer == nullptr) {
    return;
  }
  CRenderLockScope lock;
  if (vertexCount > 0) {
    g_rendererTable.APIDLLallocVertexBuffer(vertexData, vertexCount,
                                            static_cast<int32_t>(getVertexSize()), &vertexBuffer);
  }
  if (faceCount > 0) {
    g_rendererTable.APIDLLallocIndexBuffer(faceData, faceCount, &indexBuffer);
  }
}

void CRenderPacket::reloadDeviceBuffers() {
  releaseBuffers(this);
  allocDeviceBuffers();
}

// Expects the description and counts to match block. The copies are made before the old arrays are
// freed, so block may point into the packet's own data, and a failed allocation leaves the old
// arrays in place.
void CRenderPacket::setData(const void* block) {
  const uint64_t vBytes = vertexBytes(*this);
  const uint64_t fBytes = faceBytes(*this);
  // Asks for at least one byte because malloc(0) may return null, which would look like a failure
  // here.
  uint8_t* vertices = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(vBytes ? vBytes : 1)));
  uint8_t* faces = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(fBytes ? fBytes : 1)));
  if (vertices == nullptr || faces == nullptr) {
    FATAL_ERROR("Out of memory streaming on PC");
    return;
  }
  std::memcpy(vertices, block, static_cast<size_t>(vBytes));
  std::memcpy(faces, static_cast<const uint8_t*>(block) + vBytes, static_cast<size_t>(fBytes));
  freeBlock(vertexData);
  freeBlock(faceData);
  vertexData = vertices;
  faceData = reinterpret_cast<uint16_t*>(faces);
  allocDeviceBuffers();
}

// The lookup comes before free, so an unknown description leaves the packet as it was. No device
// buffers are made: the caller fills the arrays and may then call allocDeviceBuffers.
void CRenderPacket::create(int32_t vertices, int32_t faces, const CVertexDescription* desc) {
  CVertexDescription* found = desc != nullptr ? findVertexDescription(*desc) : nullptr;
  if (found == nullptr) {
    FATAL_ERROR("Invalid vertex description");
    return;
  }
  free();
  description = found;
  vertexCount = vertices;
  faceCount = faces;
  allocMemory();
}

// Unlike free, this keeps the counts and morph targets, so setData or allocMemory can fill the
// packet again.
void CRenderPacket::freeData() {
  freeBlock(vertexData);
  freeBlock(faceData);
  vertexData = nullptr;
  faceData = nullptr;
  releaseBuffers(this);
}

void CRenderPacket::freeDeviceBuffers() { releaseBuffers(this); }

void CRenderPacket::free() {
  releaseBuffers(this);
  freeBlock(vertexData);
  freeBlock(faceData);
  vertexData = nullptr;
  faceData = nullptr;
  delete[] morphTargets;
  morphTargets = nullptr;
  morphCount = 0;
  vertexCount = 0;
  faceCount = 0;
  dataSize = 0;
}

void CRenderPacket::getRecordInfo(uint32_t* objectBytes, uint32_t* dataBytes) const {
  *objectBytes = sizeof(CRenderPacket);
  *dataBytes = dataSize;
}

void CRenderPacket::renderPacketList(CRenderPacket* const* packets, int32_t count) {
  if (count < 1) {
    return;
  }
  if (g_mini3d.worldMatrixChanged != 0) {
    CMini3D::flushWorldMatrix();
  }
  uint32_t flags = g_mini3d.renderFlags;
  if (g_mini3d.blendEnabled != 0) {
    flags |= 0x20;
  }
  if (g_mini3d.fogEnabled != 0) {
    flags |= 0x08;
  }
  const CRenderPacket* first = packets[0];
  if (first->description == nullptr || first->description->vertexType < 0) {
    FATAL_ERROR("CRenderPacket::renderPacketList - Rendering undefined type");
    return;
  }
  IRenderDevice* device = g_renderer.device;
  if (device == nullptr) {
    return;
  }
  uint32_t stride = first->description->vertexSize;
  // Chosen once, from the first packet's type. A later packet of another type changes only the
  // declaration and the stride in this loop.
  if (!selectShadersAndStates(flags, first->description->vertexType)) {
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    CRenderPacket* p = packets[i];
    const int32_t type = p->description != nullptr ? p->description->vertexType : -1;
    if (type != g_stateCache.lastVertexType) {
      if (type < 0 ||
          failed(device->setVertexDeclaration(g_renderer.vertexDeclarations[type].declaration))) {
        FATAL_ERROR("Can't set vertex declaration");
        return;
      }
      g_stateCache.lastVertexType = type;
      stride = p->description->vertexSize;
    }
    // Both ends of the range are inclusive: faces 10 to 19 give 10 triangles starting at index 30.
    // Since lastFace 0 means the whole packet, face 0 alone cannot be asked for.
    const bool range = p->lastFace != 0;
    const uint32_t triangles = range ? static_cast<uint32_t>(p->lastFace - p->firstFace + 1)
                                     : static_cast<uint32_t>(p->faceCount);
    const uint32_t firstIndex = range ? static_cast<uint32_t>(p->firstFace) * 3u : 0u;
    if (p->vertexBuffer != nullptr) {
      g_mini3d.renderStats.vertices += static_cast<uint32_t>(p->vertexCount);
      g_mini3d.renderStats.faces += static_cast<uint32_t>(p->faceCount);
      g_mini3d.renderStats.drawCalls += 1;
      CRenderLockScope lock;
      if (failed(device->setStreamSource(0, p->vertexBuffer, 0, stride))) {
        FATAL_ERROR("Can't set stream source to SVertex buffer");
        return;
      }
      if (failed(device->setIndices(p->indexBuffer))) {
        FATAL_ERROR("Can't set indices");
        return;
      }
      if (failed(device->drawIndexedPrimitive(kPrimTriangleList, 0, 0,
                                              static_cast<uint32_t>(p->vertexCount), firstIndex,
                                              triangles))) {
        FATAL_ERROR("Can't draw my primitive");
        return;
      }
    } else if (p->description == vertexDescBone()) {
      // A file may hold a packet without vertices or faces, which has no
      // arrays to hand over: there is nothing to draw, as on the ring path.
      if (p->vertexCount > 0 && p->faceCount > 0) {
        CMini3D::triangleList(p->vertexData, p->vertexCount, p->faceData, p->faceCount);
      }
    } else if (p->vertexCount > 0 && p->faceCount > 0) {
      uploadDynamicVertices(0, p->getVertexSize(), p->vertexData,
                            static_cast<uint32_t>(p->vertexCount));
      // The upload returns where this packet's indices begin in the shared buffer, and the range
      // offset is added to it: 600 plus a firstIndex of 30 draws from 630.
      const uint32_t start =
          uploadDynamicIndices(p->faceData, static_cast<uint32_t>(p->faceCount) * 3u) + firstIndex;
      const uint32_t locked = CMini3D::lockRender();
      reportDirectXError(device->drawIndexedPrimitive(kPrimTriangleList, 0, 0,
                                                      static_cast<uint32_t>(p->vertexCount),
                                                      start, triangles),
                         "DrawIndexedPrimitive");
      if (locked != 0) {
        CMini3D::unlockRender();
      }
    }
  }
}

void CRenderPacket::allocPacketMemory() {
  freePacketHeap();
  g_pool.count = 0;
  // aligned_alloc wants a size that is a multiple of the alignment, and 0x700000 is 229376 x 32.
  // Keep that true when changing the heap size.
  g_pool.block = static_cast<uint8_t*>(std::aligned_alloc(32, kDynamicPacketHeapBytes));
  if (g_pool.block == nullptr) {
    FATAL_ERROR("CRenderPacket::allocPacketMemory - Out of memory for %d bytes",
                kDynamicPacketHeapBytes);
    FATAL_ERROR("Can't allocate dynamic packet heap");
    return;
  }
  g_pool.heap.init(kHeapBase, kDynamicPacketHeapBytes, 32, 4100);
  g_pool.heap.rebuild();
}

// The slot is written before the size tests, but count grows only on success, so a failed call
// leaves the slot to the next one. Callers must expect null when the bank or heap is full; an
// unknown description is fatal.
CRenderPacket* CRenderPacket::allocDynamic(const CVertexDescription* desc, int32_t vertices,
                                           int32_t faces) {
  if (g_pool.count >= kDynamicPacketsPerBank || g_pool.block == nullptr) {
    return nullptr;
  }
  CRenderPacket* p = &g_pool.banks[g_pool.bank][g_pool.count];
  CVertexDescription* found = desc != nullptr ? findVertexDescription(*desc) : nullptr;
  if (found == nullptr) {
    FATAL_ERROR("Invalid vertex description");
    return nullptr;
  }
  p->description = found;
  p->vertexCount = vertices;
  p->faceCount = faces;
  const uint64_t vBytes = vertexBytes(*p);
  const uint64_t fBytes = faceBytes(*p);
  if (vertices < 0 || faces < 0 || vBytes > kDynamicPacketHeapBytes ||
      fBytes > kDynamicPacketHeapBytes) {
    return nullptr;
  }
  uint8_t* vertexBlock = nullptr;
  if (vBytes > 0) {
    vertexBlock = heapPointer(g_pool.heap.allocAligned(static_cast<int32_t>(vBytes), 32));
    if (vertexBlock == nullptr) {
      return nullptr;
    }
  }
  uint8_t* faceBlock = nullptr;
  if (fBytes > 0) {
    faceBlock = heapPointer(g_pool.heap.allocAligned(static_cast<int32_t>(fBytes), 32));
    if (faceBlock == nullptr) {
      // The slot does not hold vertexBlock yet, so no later reset would return it to the heap.
      freeBlock(vertexBlock);
      return nullptr;
    }
  }
  g_pool.count += 1;
  p->vertexData = vertexBlock;
  p->faceData = reinterpret_cast<uint16_t*>(faceBlock);
  return p;
}

// A packet made in bank 0 survives the first call, which moves to bank 1 and empties that one. The
// second call returns to bank 0 and frees its arrays, so pointers to it must not be used from then
// on.
void CRenderPacket::resetDynamicHeap() {
  g_pool.count = 0;
  g_pool.bank ^= 1;
  for (CRenderPacket& p : g_pool.banks[g_pool.bank]) {
    releaseBuffers(&p);
    freeBlock(p.vertexData);
    freeBlock(p.faceData);
    p.vertexData = nullptr;
    p.faceData = nullptr;
  }
}

void CRenderPacket::freePacketHeap() {
  // Two resets empty both banks and leave the bank number as it was. They must run while the block
  // still exists, because freeBlock tells heap memory by its address.
  resetDynamicHeap();
  resetDynamicHeap();
  if (g_pool.block != nullptr) {
    g_pool.heap.reset();
    std::free(g_pool.block);
    g_pool.block = nullptr;
  }
}
