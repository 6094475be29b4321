/*
 * Turns the kit's vertex and index arrays into device buffers and issues the draws on them. create
 * picks a path by the buffer's dynamic type: separate arrays are woven by interleave, ready-made
 * vertices are copied by declare, and both yield an element list, the vertex bytes and a stride.
 * The finished set goes into m_buffers under a handle, which bind, the draws and destroy look up.
 * The draws set no streams themselves, so bind must come first for the same handle. The device is
 * fetched anew from foliageDevice() in each call that needs it, and create, bind and the draws
 * refuse when there is none.
 */
#include "foliage/foliage_geometry_device.h"

#include <cstring>

#include "foliage/foliage_device.h"
#include "sys/d3d9/device.h"

namespace {

// Advances offset by the element's size, so the order of the calls is the vertex layout and the
// last offset is the stride. Position (12 bytes) then byte colour (4) puts the colour at 12 and
// leaves 16.
void appendElement(std::vector<SVertexElement>& elements, uint32_t& offset, uint8_t type, uint8_t usage,
                   uint8_t index, uint32_t bytes) {
  // Stream 0 matches bind, which sets no other stream.
  elements.push_back({0, static_cast<uint16_t>(offset), type, 0, usage, index});
  offset += bytes;
}

// Takes 1 to 4 components and does not check: callers rule out zero widths first, and a wider
// array would read past the table.
uint8_t floatType(int32_t components) {
  static const uint8_t kTypes[4] = {kDeclFloat1, kDeclFloat2, kDeclFloat3, kDeclFloat4};
  return kTypes[components - 1];
}

// The tightly packed arrays woven into one vertex stream.
bool interleave(const CArbTightlyPackedBuffer& buffer, std::vector<SVertexElement>& elements,
                std::vector<uint8_t>& data, uint32_t& stride) {
  const int32_t count = buffer.VertexCount();
  const int32_t positionComponents = buffer.PositionComponents();
  // Fewer than three position components cannot place a vertex, so the buffer is refused before
  // anything is appended.
  if (count <= 0 || positionComponents < 3) return false;
  stride = 0;
  appendElement(elements, stride, floatType(positionComponents), kUsagePosition, 0, positionComponents * 4);
  // Noted whether or not there are normals; the copy loop uses it only under the same HasNormals
  // test.
  const uint32_t normalOffset = stride;
  if (buffer.HasNormals()) appendElement(elements, stride, kDeclFloat3, kUsageNormal, 0, 12);
  const uint32_t colourOffset = stride;
  const uint32_t colourBytes = buffer.HasFloatColors() ? 16 : 4;
  if (buffer.HasColors()) {
    appendElement(elements, stride, buffer.HasFloatColors() ? kDeclFloat4 : kDeclUByte4N, kUsageColor, 0, colourBytes);
  }
  uint32_t setOffsets[8] = {};
  // The element keeps the kit's set number as its usage index, so with sets 0 and 2 in use the
  // second is still texture coordinate 2, though its bytes follow directly on set 0.
  for (int32_t set = 0; set < 8; ++set) {
    const int32_t width = buffer.TexCoordComponents(set);
    setOffsets[set] = stride;
    if (width > 0) appendElement(elements, stride, floatType(width), kUsageTexCoord, static_cast<uint8_t>(set), width * 4);
  }
  // The device gets a bare pointer to the elements with no count, so the list must end with this
  // marker.
  elements.push_back(kDeclEnd);
  // The count is widened before the multiplication, so the product is not cut to 32 bits.
  data.assign(static_cast<size_t>(count) * stride, 0);
  for (int32_t v = 0; v < count; ++v) {
    uint8_t* vertex = data.data() + static_cast<size_t>(v) * stride;
    std::memcpy(vertex, buffer.Positions() + v * positionComponents, positionComponents * 4);
    if (buffer.HasNormals()) std::memcpy(vertex + normalOffset, buffer.Normals() + v * 3, 12);
    // Float colours are tested first because their element takes 16 bytes instead of 4. This
    // relies on HasFloatColors implying HasColors, which is what reserved the room above.
    if (buffer.HasFloatColors()) {
      std::memcpy(vertex + colourOffset, buffer.FloatColors() + v * 4, colourBytes);
    } else if (buffer.HasColors()) {
      std::memcpy(vertex + colourOffset, buffer.Colors() + v * 4, colourBytes);
    }
    for (int32_t set = 0; set < 8; ++set) {
      const int32_t width = buffer.TexCoordComponents(set);
      if (width > 0) std::memcpy(vertex + setOffsets[set], buffer.TexCoords(set) + v * width, width * 4);
    }
  }
  return true;
}

// Offsets and stride come from the buffer itself, so the vertex bytes are copied as one block and
// not rearranged.
bool declare(const CArbInterleavedBuffer& buffer, std::vector<SVertexElement>& elements,
             std::vector<uint8_t>& data, uint32_t& stride) {
  if (buffer.VertexCount() <= 0 || buffer.PositionComponents() < 3) return false;
  stride = static_cast<uint32_t>(buffer.VertexSize());
  elements.push_back({0, static_cast<uint16_t>(buffer.PositionOffset()), floatType(buffer.PositionComponents()), 0,
                      kUsagePosition, 0});
  for (int32_t set = 0; set < 8; ++set) {
    const int32_t width = buffer.TexCoordComponents(set);
    if (width > 0) {
      elements.push_back({0, static_cast<uint16_t>(buffer.TexCoordOffset(set)), floatType(width), 0, kUsageTexCoord,
                          static_cast<uint8_t>(set)});
    }
  }
  elements.push_back(kDeclEnd);
  data.assign(buffer.Data(), buffer.Data() + static_cast<size_t>(buffer.VertexCount()) * stride);
  return true;
}

// Vertices or indices left over from a whole primitive are dropped: a list of 7 gives 2 triangles,
// a strip of 4 gives 2, and a strip of 2 gives none.
uint32_t primitiveCount(int32_t primitive, int32_t count, EPrimitiveType* type) {
  switch (primitive) {
    case eArbTriangles: *type = kPrimTriangleList; return count / 3;
    case eArbTriangleStrip: *type = kPrimTriangleStrip; return count > 2 ? count - 2 : 0;
    case eArbTriangleFan: *type = kPrimTriangleFan; return count > 2 ? count - 2 : 0;
    case eArbLines: *type = kPrimLineList; return count / 2;
    case eArbLineStrip: *type = kPrimLineStrip; return count > 1 ? count - 1 : 0;
    default: *type = kPrimPointList; return count;
  }
}

}  // namespace

CFoliageGeometryDevice::~CFoliageGeometryDevice() {
  for (auto& entry : m_buffers) release(entry.second);
}

// Leaves the record empty, so releasing it again does nothing. Null members are skipped, which
// lets create pass a half-made record.
void CFoliageGeometryDevice::release(SDeviceBuffer& buffer) {
  if (buffer.vertices != nullptr) buffer.vertices->release();
  if (buffer.indices != nullptr) buffer.indices->release();
  if (buffer.declaration != nullptr) buffer.declaration->release();
  buffer = SDeviceBuffer();
}

// Returns 0 on failure; handles count up from 1, so 0 is free for that.
uint32_t CFoliageGeometryDevice::create(const CArbGeometryBuffer& buffer) {
  IRenderDevice* device = foliageDevice();
  if (device == nullptr) return 0;
  SDeviceBuffer made;
  std::vector<SVertexElement> elements;
  bool ok = false;
  if (const auto* packed = dynamic_cast<const CArbTightlyPackedBuffer*>(&buffer)) {
    ok = interleave(*packed, elements, made.interleaved, made.stride);
  } else if (const auto* woven = dynamic_cast<const CArbInterleavedBuffer*>(&buffer)) {
    ok = declare(*woven, elements, made.interleaved, made.stride);
  }
  if (!ok) return 0;
  made.vertexCount = static_cast<uint32_t>(buffer.VertexCount());
  const uint32_t vertexBytes = static_cast<uint32_t>(made.interleaved.size());
  void* target = nullptr;
  // The order matters: the chain stops at the first failure, so lock runs only on a vertex buffer
  // that was made, and release then drops whatever exists so far.
  if (failed(device->createVertexDeclaration(elements.data(), &made.declaration)) ||
      failed(device->createVertexBuffer(vertexBytes, kUsageWriteOnly, kPoolManaged, &made.vertices)) ||
      failed(made.vertices->lock(0, vertexBytes, &target, 0))) {
    release(made);
    return 0;
  }
  std::memcpy(target, made.interleaved.data(), vertexBytes);
  made.vertices->unlock();
  // A buffer without indices gets the identity list, so its draws run from
  // the bound vertex buffer through the declaration like indexed ones.
  const int32_t indexCount = buffer.IndexCount() > 0 ? buffer.IndexCount() : buffer.VertexCount();
  if (indexCount > 0) {
    // The identity list is always 32-bit, as the vertex count may pass what 16 bits can number.
    // Six indices take 24 bytes wide or 12 narrow.
    const bool wide = buffer.IndexCount() <= 0 || buffer.IndexFormat() != eArbIndex16;
    const uint32_t indexBytes = static_cast<uint32_t>(indexCount) * (wide ? 4u : 2u);
    if (failed(device->createIndexBuffer(indexBytes, kUsageWriteOnly, wide ? kFmtIndex32 : kFmtIndex16,
                                         kPoolManaged, &made.indices)) ||
        failed(made.indices->lock(0, indexBytes, &target, 0))) {
      release(made);
      return 0;
    }
    if (buffer.IndexCount() <= 0) {
      uint32_t* identity = static_cast<uint32_t*>(target);
      // Index i names vertex i, so a range of indices is the same range of vertices.
      for (int32_t i = 0; i < indexCount; ++i) identity[i] = static_cast<uint32_t>(i);
      made.identityIndices = true;
    } else if (wide) {
      std::memcpy(target, buffer.Indices(), indexBytes);
    } else {
      uint16_t* narrow = static_cast<uint16_t*>(target);
      // The cast keeps the low 16 bits, so a 16-bit buffer must hold no index above 65535.
      for (int32_t i = 0; i < indexCount; ++i) narrow[i] = static_cast<uint16_t>(buffer.Indices()[i]);
    }
    made.indices->unlock();
  }
  const uint32_t handle = m_nextHandle++;
  // Stored only once every step has succeeded. SDeviceBuffer has no destructor, so the pointers
  // left behind in made are not released twice.
  m_buffers[handle] = std::move(made);
  return handle;
}

void CFoliageGeometryDevice::destroy(uint32_t handle) {
  auto found = m_buffers.find(handle);
  if (found == m_buffers.end()) return;
  release(found->second);
  m_buffers.erase(found);
}

bool CFoliageGeometryDevice::bind(uint32_t handle, bool indices) {
  IRenderDevice* device = foliageDevice();
  auto found = m_buffers.find(handle);
  if (device == nullptr || found == m_buffers.end()) return false;
  const SDeviceBuffer& buffer = found->second;
  device->setVertexDeclaration(buffer.declaration);
  device->setStreamSource(0, buffer.vertices, 0, buffer.stride);
  // An identity list is set even when the caller asks for no indices, because drawArrays also
  // draws through the index buffer.
  if (indices || buffer.identityIndices) device->setIndices(buffer.indices);
  return true;
}

// Clears the stream and the indices; the vertex declaration stays set.
void CFoliageGeometryDevice::unbind() {
  IRenderDevice* device = foliageDevice();
  if (device == nullptr) return;
  device->setStreamSource(0, nullptr, 0, 0);
  device->setIndices(nullptr);
}

bool CFoliageGeometryDevice::drawArrays(uint32_t handle, int32_t primitive, int32_t first, int32_t count) {
  IRenderDevice* device = foliageDevice();
  auto found = m_buffers.find(handle);
  if (device == nullptr || found == m_buffers.end() || found->second.indices == nullptr) return false;
  // With negatives ruled out first, the unsigned sum cannot wrap. For 4 vertices, first 2 and
  // count 3 reach 5 and are refused.
  if (first < 0 || count < 0 || static_cast<uint32_t>(first) + static_cast<uint32_t>(count) > found->second.vertexCount) {
    return false;
  }
  EPrimitiveType type;
  const uint32_t primitives = primitiveCount(primitive, count, &type);
  // Too few vertices for one primitive counts as success, without a device call.
  if (primitives == 0) return true;
  return !failed(device->drawIndexedPrimitive(type, 0, 0, found->second.vertexCount, static_cast<uint32_t>(first),
                                              primitives));
}

// Here first and count are in indices, not vertices: 6 indices as a triangle list make 2
// primitives starting at index first.
bool CFoliageGeometryDevice::drawIndexed(uint32_t handle, int32_t primitive, int32_t first, int32_t count) {
  IRenderDevice* device = foliageDevice();
  auto found = m_buffers.find(handle);
  if (device == nullptr || found == m_buffers.end()) return false;
  EPrimitiveType type;
  const uint32_t primitives = primitiveCount(primitive, count, &type);
  if (primitives == 0) return true;
  return !failed(device->drawIndexedPrimitive(type, 0, 0, found->second.vertexCount, static_cast<uint32_t>(first),
                                              primitives));
}
