/*
 * Creates and releases static buffers, and turns vertices in the caller's memory into device
 * draws. The triangle-list entries differ only in vertex type, vertex size and flags; they share
 * one helper that checks the scene, applies the state, uploads both arrays and draws from where
 * they landed. Quads and indexed lines keep that order, quads with a shared index buffer and lines
 * with indices made on the spot. An upload leaves its buffer bound for the draw that follows, so
 * no other upload may come between them. A draw returns 0 when it lacks the scene or device it
 * needs, but 1 even when selectShadersAndStates turns it down.
 */
#include "render/draw_calls.h"

#include <cstring>
#include <vector>

#include "base/core/fatal_error.h"
#include "render/device_errors.h"
#include "render/render_state_cache.h"
#include "render/vertex_types.h"

namespace {

// Sizes of the fixed-type draws' vertices.
constexpr uint32_t kVertexBytes = 32;
// A size serves both as the stream's stride and as the factor of the copied byte count, so it has
// to match the layout callers pass: 3 bone vertices copy 3 x 92 = 276 bytes.
constexpr uint32_t kBasisVertexBytes = 68;
constexpr uint32_t kBoneVertexBytes = 92;

// Position 0 comes with a fresh ring and with every wrap. DISCARD there gives new memory while the
// card may still read the old; NOOVERWRITE elsewhere promises that bytes of earlier draws stay
// untouched, which holds because the position only grows between wraps.
uint32_t lockFlagsAt(uint32_t position) {
  return position == 0 ? kLockDiscard | kLockNoSysLock : kLockNoOverwrite | kLockNoSysLock;
}

// The caller's indices count from its own first vertex. They need no adjusting: the stream is
// bound at the vertices' offset, so the base vertex stays 0, and only the place of the indices is
// passed on, as the start index.
int32_t drawIndexedList(int32_t vertexType, uint32_t vertexSize, const void* vertices,
                        int32_t vertexCount, const uint16_t* indices, int32_t triangleCount,
                        uint32_t flags) {
  if (g_renderer.sceneOpen == 0 || g_renderer.device == nullptr) {
    return 0;
  }
  // A refusal comes before either upload, so the ring positions stay put.
  if (!selectShadersAndStates(flags, vertexType)) {
    return 1;
  }
  uploadDynamicVertices(0, vertexSize, vertices, static_cast<uint32_t>(vertexCount));
  const uint32_t start = uploadDynamicIndices(indices, 3u * static_cast<uint32_t>(triangleCount));
  CRenderLockScope lock;
  reportDirectXError(
      g_renderer.device->drawIndexedPrimitive(kPrimTriangleList, 0, 0,
                                              static_cast<uint32_t>(vertexCount), start,
                                              static_cast<uint32_t>(triangleCount)),
      "DrawIndexedPrimitive");
  return 1;
}

}  // namespace

// The out pointer is written only once the buffer exists and, with data, is filled; a failed call
// leaves it as it was. Null data skips the copy.
int32_t APIDLLallocVertexBuffer(const void* data, int32_t count, int32_t size,
                                IRenderVertexBuffer** out) {
  CRenderLockScope lock;
  // Taken in 64 bits because the product can exceed the 32-bit size the device accepts: 65,536 x
  // 65,536 would wrap to 0.
  const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(size);
  IRenderVertexBuffer* buffer = nullptr;
  // The tests run left to right, so range and device are checked before the narrowing cast and the
  // create call.
  if (count < 0 || size < 0 || bytes > 0xFFFFFFFFu || g_renderer.device == nullptr ||
      failed(g_renderer.device->createVertexBuffer(static_cast<uint32_t>(bytes), kUsageWriteOnly,
                                                   kPoolManaged, &buffer))) {
    FATAL_ERROR("APIDLLallocVertexBuffer - Unable to create vertex buffer");
    return 0;
  }
  if (data != nullptr) {
    void* target = nullptr;
    // Offset 0 with size 0 locks the whole buffer.
    if (failed(buffer->lock(0, 0, &target, 0))) {
      FATAL_ERROR("APIDLLallocVertexBuffer - Unable to lock vertex buffer");
      return 0;
    }
    std::memcpy(target, data, static_cast<size_t>(bytes));
    if (failed(buffer->unlock())) {
      FATAL_ERROR("APIDLLallocVertexBuffer - Unable to unlock vertex buffer");
      return 0;
    }
  }
  *out = buffer;
  return 1;
}

// Works like APIDLLallocVertexBuffer, but the size follows from the triangles: three 16-bit
// indices take 6 bytes, so 5 triangles need 30.
int32_t APIDLLallocIndexBuffer(const uint16_t* data, int32_t triangles, IRenderIndexBuffer** out) {
  CRenderLockScope lock;
  const uint64_t bytes = static_cast<uint64_t>(triangles) * 6u;
  IRenderIndexBuffer* buffer = nullptr;
  if (triangles < 0 || bytes > 0xFFFFFFFFu || g_renderer.device == nullptr ||
      failed(g_renderer.device->createIndexBuffer(static_cast<uint32_t>(bytes), kUsageWriteOnly,
                                                  kFmtIndex16, kPoolManaged, &buffer))) {
    FATAL_ERROR("APIDLLallocIndexBuffer - Unable to create index buffer");
    return 0;
  }
  if (data != nullptr) {
    void* target = nullptr;
    if (failed(buffer->lock(0, 0, &target, 0))) {
      FATAL_ERROR("APIDLLallocIndexBuffer - Unable to lock index buffer");
      return 0;
    }
    std::memcpy(target, data, static_cast<size_t>(bytes));
    if (failed(buffer->unlock())) {
      FATAL_ERROR("APIDLLallocIndexBuffer - Unable to unlock index buffer");
      return 0;
    }
  }
  *out = buffer;
  return 1;
}

int32_t APIDLLfreeVertexBuffer(IRenderVertexBuffer* buffer) {
  if (buffer != nullptr) {
    buffer->release();
  }
  return 1;
}

int32_t APIDLLfreeIndexBuffer(IRenderIndexBuffer* buffer) {
  if (buffer != nullptr) {
    buffer->release();
  }
  return 1;
}

void uploadDynamicVertices(uint32_t stream, uint32_t size, const void* vertices, uint32_t count) {
  CRenderLockScope lock;
  const uint64_t bytes = static_cast<uint64_t>(size) * count;
  // An upload must be smaller than the ring, so that it fits once the position has gone back to 0.
  if (bytes >= kDynamicVertexBufferBytes) {
    FATAL_ERROR("createDynamicMesh - Too many vertices");
    return;
  }
  // Reaching the end exactly also wraps: with 320 bytes left, an upload of 320 starts over at 0.
  if (g_renderer.dynamicVertexPos + bytes >= kDynamicVertexBufferBytes) {
    g_renderer.dynamicVertexPos = 0;
  }
  IRenderDevice* device = g_renderer.device;
  IRenderVertexBuffer* ring = g_renderer.dynamicVertexBuffer;
  const uint32_t position = g_renderer.dynamicVertexPos;
  // The stream lets go of the ring before the lock and is bound again below at the new offset.
  device->setStreamSource(stream, nullptr, 0, 0);
  void* target = nullptr;
  reportDirectXError(
      ring->lock(position, static_cast<uint32_t>(bytes), &target, lockFlagsAt(position)),
      "cannot lock dynamic vertex buffer");
  std::memcpy(target, vertices, static_cast<size_t>(bytes));
  reportDirectXError(ring->unlock(), "cannot unlock dynamic vertex buffer");
  reportDirectXError(device->setStreamSource(stream, ring, position, size),
                     "can't set stream source");
  // The position counts bytes, so uploads of different vertex sizes can follow one another.
  g_renderer.dynamicVertexPos += static_cast<uint32_t>(bytes);
}

uint32_t uploadDynamicIndices(const uint16_t* indices, uint32_t count) {
  CRenderLockScope lock;
  // The 64-bit factor keeps the sum from overflowing. The reserve is three times the 2 bytes per
  // index that are copied, so a wrap can come while the copy itself would still fit.
  if (g_renderer.dynamicIndexPos + 6ull * count >= kDynamicIndexBufferBytes) {
    g_renderer.dynamicIndexPos = 0;
  }
  IRenderDevice* device = g_renderer.device;
  IRenderIndexBuffer* ring = g_renderer.dynamicIndexBuffer;
  const uint32_t position = g_renderer.dynamicIndexPos;
  device->setIndices(nullptr);
  void* target = nullptr;
  reportDirectXError(ring->lock(position, 2 * count, &target, lockFlagsAt(position)),
                     "cannot lock dynamic index buffer");
  std::memcpy(target, indices, 2u * count);
  reportDirectXError(ring->unlock(), "cannot unlock dynamic index buffer");
  reportDirectXError(device->setIndices(ring), "can't set indices");
  g_renderer.dynamicIndexPos += 2 * count;
  // Turns the byte position into an index number, as the draw expects. The position stays even
  // because it moves by 2 bytes per index: after 6 indices it is 12, and the next upload returns
  // 6.
  return position / 2;
}

int32_t APIDLLpolyList(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                       int32_t triangleCount, uint32_t flags) {
  return drawIndexedList(kVertexTypeVertex, kVertexBytes, vertices, vertexCount, indices,
                         triangleCount, flags);
}

int32_t APIDLLpolyListBasis(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                            int32_t triangleCount, uint32_t flags) {
  return drawIndexedList(kVertexTypeBasis, kBasisVertexBytes, vertices, vertexCount, indices,
                         triangleCount, flags);
}

int32_t APIDLLpolyListBone(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                           int32_t triangleCount, uint32_t flags) {
  return drawIndexedList(kVertexTypeBone, kBoneVertexBytes, vertices, vertexCount, indices,
                         triangleCount, flags);
}

// Lit vertices have the same size as plain and screen-space ones; only the vertex type passed to
// selectShadersAndStates tells them apart.
int32_t APIDLLpolyListLit(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                          int32_t triangleCount, uint32_t flags) {
  return drawIndexedList(kVertexTypeLit, kVertexBytes, vertices, vertexCount, indices,
                         triangleCount, flags);
}

// The other flags pass through unchanged: 0xCB becomes 0x03.
int32_t APIDLLpolyListTL(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                         int32_t triangleCount, uint32_t flags) {
  return drawIndexedList(kVertexTypeTransformed, kVertexBytes, vertices, vertexCount, indices,
                         triangleCount, flags & ~kDrawFlagsScreenSpaceDropped);
}

int32_t APIDLLquadList(const CVertexDescription* description, const void* vertices,
                       int32_t count, uint32_t flags) {
  if (g_renderer.sceneOpen == 0 || g_renderer.device == nullptr || description == nullptr) {
    return 0;
  }
  // The screen-space case is known by the description's address, not by its contents.
  if (description == vertexDescTransformed()) {
    flags &= ~kDrawFlagsScreenSpaceDropped;
  }
  if (!selectShadersAndStates(flags, description->vertexType)) {
    return 1;
  }
  // Held over the whole loop, so the index buffer bound once below serves every batch. The uploads
  // take the same lock again inside it, so it has to allow nesting.
  CRenderLockScope lock;
  reportDirectXError(g_renderer.device->setIndices(g_renderer.quadIndexBuffer),
                     "can't set indices");
  const uint8_t* next = static_cast<const uint8_t*>(vertices);
  const uint32_t size = description->vertexSize;
  // 4100 vertices go out as 2048, 2048 and 4. A count of 0 draws nothing and still returns 1.
  for (int32_t done = 0; done < count;) {
    const int32_t batch = count - done < kQuadBatchVertices ? count - done : kQuadBatchVertices;
    uploadDynamicVertices(0, size, next, static_cast<uint32_t>(batch));
    // Each batch starts at index 0 again because its upload bound the stream at the batch's own
    // first vertex. Four vertices make two triangles, hence batch / 2.
    reportDirectXError(
        g_renderer.device->drawIndexedPrimitive(kPrimTriangleList, 0, 0,
                                                static_cast<uint32_t>(batch), 0,
                                                static_cast<uint32_t>(batch / 2)),
        "DrawIndexedPrimitive");
    next += static_cast<size_t>(batch) * size;
    done += batch;
  }
  return 1;
}

// Only fog is dropped here; the depth flags stay as the caller gave them, unlike in the
// screen-space draws.
int32_t APIDLLdrawLines(const void* vertices, int32_t count, uint32_t flags, uint8_t strip) {
  if (g_renderer.sceneOpen == 0 || g_renderer.device == nullptr) {
    return 0;
  }
  if (!selectShadersAndStates(flags & ~kDrawFlagFog, kVertexTypeLit)) {
    return 1;
  }
  uploadDynamicVertices(0, kVertexBytes, vertices, static_cast<uint32_t>(count));
  // The lines use the vertices in their given order, so the indices simply count 0, 1, 2 and so
  // on.
  std::vector<uint16_t> indices(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    indices[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
  }
  const uint32_t start = uploadDynamicIndices(indices.data(), static_cast<uint32_t>(count));
  // Five vertices give 4 connected lines as a strip, or 2 separate ones as a list, where the fifth
  // is left over.
  const uint32_t lines = strip != 0 ? static_cast<uint32_t>(count - 1)
                                    : static_cast<uint32_t>(count / 2);
  CRenderLockScope lock;
  reportDirectXError(
      g_renderer.device->drawIndexedPrimitive(strip != 0 ? kPrimLineStrip : kPrimLineList, 0, 0,
                                              static_cast<uint32_t>(count), start, lines),
      "DrawIndexedPrimitive");
  return 1;
}

// Leaves both rings and their positions alone: the device reads the vertices from the caller's
// memory during the call.
int32_t APIDLLlineListTL(const void* vertices, int32_t count, uint32_t flags, uint8_t strip) {
  if (g_renderer.device == nullptr) {
    return 0;
  }
  if (!selectShadersAndStates(flags & ~kDrawFlagsScreenSpaceDropped, kVertexTypeTransformed)) {
    return 1;
  }
  CRenderLockScope lock;
  if (failed(g_renderer.device->setStreamSource(0, nullptr, 0, kVertexBytes))) {
    FATAL_ERROR("Can't set stream source to SD3DTLVertex buffer");
    return 0;
  }
  const uint32_t lines = strip != 0 ? static_cast<uint32_t>(count - 1)
                                    : static_cast<uint32_t>(count / 2);
  // This draw takes the number of lines, not of vertices, and the stride in place of a bound
  // stream's.
  reportDirectXError(g_renderer.device->drawPrimitiveUP(strip != 0 ? kPrimLineStrip
                                                                   : kPrimLineList,
                                                        lines, vertices, kVertexBytes),
                     "DrawPrimitiveUP");
  return 1;
}
