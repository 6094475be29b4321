#pragma once

// The kit's geometry buffers on the foliage device: each uploaded buffer
// becomes one interleaved vertex buffer (position, normal, colour, texture
// sets in that order), a vertex declaration and a 32-bit index buffer. A
// buffer without indices gets the identity list, so every draw is one
// indexed draw from the bound stream.
//
// Threads: main thread, under the render lock.

#include <cstdint>
#include <map>

#include "sys/d3d9/device.h"
#include "treekit/geometry_buffer.h"

class CFoliageGeometryDevice : public CArbGeometryDevice {
 public:
  ~CFoliageGeometryDevice() override;
  uint32_t create(const CArbGeometryBuffer& buffer) override;
  void destroy(uint32_t handle) override;
  bool bind(uint32_t handle, bool indices) override;
  void unbind() override;
  bool drawArrays(uint32_t handle, int32_t primitive, int32_t first, int32_t count) override;
  bool drawIndexed(uint32_t handle, int32_t primitive, int32_t first, int32_t count) override;

  int32_t liveBuffers() const { return static_cast<int32_t>(m_buffers.size()); }

 private:
  struct SDeviceBuffers {
    IRenderVertexBuffer* vertices = nullptr;
    IRenderIndexBuffer* indices = nullptr;
    IRenderVertexDeclaration* declaration = nullptr;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    bool identityIndices = false;
  };
  static void releaseBuffers(SDeviceBuffers& buffers);
  bool draw(uint32_t handle, int32_t primitive, int32_t first, int32_t count);

  std::map<uint32_t, SDeviceBuffers> m_buffers;
  uint32_t m_nextHandle = 1;
};
