#pragma once

// The tree kit's geometry buffers on the foliage device: each uploaded kit
// buffer becomes one interleaved vertex buffer (position, normal, colour as
// four normalised bytes in memory order, then every used texture set), a
// vertex declaration and an index buffer of the buffer's index width.
// Install it with setArbGeometryDevice once the foliage device is set.
//
// Threads: main thread, device calls under the render lock.

#include <cstdint>
#include <map>
#include <vector>

#include "treekit/geometry_buffer.h"

class IRenderVertexBuffer;
class IRenderIndexBuffer;
class IRenderVertexDeclaration;

class CFoliageGeometryDevice : public CArbGeometryDevice {
 public:
  ~CFoliageGeometryDevice() override;

  uint32_t create(const CArbGeometryBuffer& buffer) override;
  void destroy(uint32_t handle) override;
  bool bind(uint32_t handle, bool indices) override;
  void unbind() override;
  bool drawArrays(uint32_t handle, int32_t primitive, int32_t first, int32_t count) override;
  bool drawIndexed(uint32_t handle, int32_t primitive, int32_t first, int32_t count) override;

  /// Device buffers alive (tests).
  int32_t liveBuffers() const { return static_cast<int32_t>(m_buffers.size()); }

 private:
  struct SDeviceBuffer {
    IRenderVertexBuffer* vertices = nullptr;
    IRenderIndexBuffer* indices = nullptr;
    IRenderVertexDeclaration* declaration = nullptr;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    std::vector<uint8_t> interleaved;  ///< the processor copy of the vertices
    bool identityIndices = false;      ///< indices made for a buffer without them
  };
  void release(SDeviceBuffer& buffer);

  std::map<uint32_t, SDeviceBuffer> m_buffers;
  uint32_t m_nextHandle = 1;
};
