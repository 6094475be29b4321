#pragma once

// Vertex and index buffers and the draw entries of the function table.
//
// Static geometry (render packets) owns device buffers created once and filled
// from memory. Everything else is copied at draw time into the two ring
// buffers (dynamicVertexBuffer, dynamicIndexBuffer) and drawn from there: an
// upload that would reach the end wraps to the start and locks with DISCARD,
// so the card never stalls on data it still draws; every other upload locks
// with NOOVERWRITE. Quads share the prebuilt quad index buffer.
//
// Every draw entry first applies the draw state (selectShadersAndStates) and
// draws only inside an open scene; the pre-transformed line list (entry 49)
// draws straight from memory without that test.
//
// Threads: uploads and draws run under the render lock; the ring positions
// are shared by every drawer and move only under it.

#include <cstdint>

#include "render/render_device.h"

struct CVertexDescription;

/// Draw flags that screen-space draws drop: fog, depth test, depth write.
constexpr uint32_t kDrawFlagsScreenSpaceDropped = 0xC8;
/// Vertices per batch of the quad list (512 quads of the quad index buffer).
constexpr int32_t kQuadBatchVertices = 2048;

/// Entry 51: a managed write-only buffer of count x size bytes, filled from
/// data when given. Creation, lock or unlock failures are fatal. 1.
int32_t APIDLLallocVertexBuffer(const void* data, int32_t count, int32_t size,
                                IRenderVertexBuffer** out);
/// Entry 68: a managed 16-bit index buffer of triangles x 6 bytes. 1.
int32_t APIDLLallocIndexBuffer(const uint16_t* data, int32_t triangles, IRenderIndexBuffer** out);
/// Entries 50 and 21: release a buffer (null allowed; the count is not
/// checked). 1.
int32_t APIDLLfreeVertexBuffer(IRenderVertexBuffer* buffer);
int32_t APIDLLfreeIndexBuffer(IRenderIndexBuffer* buffer);

/// Copies count vertices of size bytes into the vertex ring and binds it to
/// stream at the copy's offset (the vertices are then vertex 0 onward).
/// Fatal "createDynamicMesh - Too many vertices" for 20,971,520 bytes or more.
void uploadDynamicVertices(uint32_t stream, uint32_t size, const void* vertices, uint32_t count);
/// Copies count indices into the index ring, binds it and returns the start
/// index of the copy. The wrap test reserves six bytes per index.
uint32_t uploadDynamicIndices(const uint16_t* indices, uint32_t count);

/// The indexed triangle-list entries (10, 45, 38, 56, 80): vertices, vertex
/// count, indices, triangle count, draw flags; 0 outside a scene.
int32_t APIDLLpolyList(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                       int32_t triangleCount, uint32_t flags);
int32_t APIDLLpolyListBasis(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                            int32_t triangleCount, uint32_t flags);
int32_t APIDLLpolyListBone(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                           int32_t triangleCount, uint32_t flags);
int32_t APIDLLpolyListLit(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                          int32_t triangleCount, uint32_t flags);
/// Screen-space vertices: depth test, depth write and fog are dropped.
int32_t APIDLLpolyListTL(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                         int32_t triangleCount, uint32_t flags);
/// Entry 35: count (a multiple of 4) vertices of the description's type as
/// quads, in batches of kQuadBatchVertices. The pre-transformed description
/// (the 2D layer's) drops depth and fog. 0 outside a scene.
int32_t APIDLLquadList(const CVertexDescription* description, const void* vertices,
                       int32_t count, uint32_t flags);
/// Entry 26: 32-byte lit vertices as a strip (count - 1 lines) or a list
/// (count / 2 lines); fog dropped. 0 outside a scene.
int32_t APIDLLdrawLines(const void* vertices, int32_t count, uint32_t flags, uint8_t strip);
/// Entry 49: pre-transformed vertices straight from memory, in or out of a
/// scene.
int32_t APIDLLlineListTL(const void* vertices, int32_t count, uint32_t flags, uint8_t strip);
