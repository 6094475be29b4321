/*
 * Copies foliage geometry into device vertex and index buffers and draws it by handle. create()
 * turns either kind of source buffer into one interleaved vertex stream with a declaration and a
 * 32-bit index list, and stores the device objects in m_buffers under a new handle. bind() then
 * sets them on the device, draw calls look up the same handle, and destroy() or the destructor
 * releases them. The device comes from foliageDevice(), so it must be set before create().
 */
#include "foliage/foliage_geometry.h"

#include <cstring>
#include <vector>

#include "foliage/foliage_device.h"

namespace {

// Indexed by component count, which must be 0 to 4.
const uint8_t kFloatTypes[5] = {kDeclUnused, kDeclFloat1, kDeclFloat2, kDeclFloat3, kDeclFloat4};

// Turns a count of indices into a count of primitives: 10 indices make 3 triangles in a list, with
// the last index left over, while 5 make 3 triangles in a strip or fan. An unknown primitive
// returns false and leaves both outputs untouched.
bool toPrimitive(int32_t primitive, int32_t count, EPrimitiveType* type, uint32_t* primitives) {
  switch (primitive) {
    case eArbTriangles:
      *type = kPrimTriangleList;
      *primitives = static_cast<uint32_t>(count / 3);
      return true;
    // Fewer than 3 indices give 0, since count - 2 could turn negative and wrap to a huge unsigned
    // number.
    case eArbTriangleStrip:
      *type = kPrimTriangleStrip;
      *primitives = count >= 3 ? static_cast<uint32_t>(count - 2) : 0;
      return true;
    case eArbTriangleFan:
      *type = kPrimTriangleFan;
      *primitives = count >= 3 ? static_cast<uint32_t>(count - 2) : 0;
      return true;
    case eArbLines:
      *type = kPrimLineList;
      *primitives = static_cast<uint32_t>(count / 2);
      return true;
    case eArbLineStrip:
      *type = kPrimLineStrip;
      *primitives = count >= 2 ? static_cast<uint32_t>(count - 1) : 0;
      return true;
    case eArbPoints:
      *type = kPrimPointList;
      *primitives = static_cast<uint32_t>(count);
      return true;
    default:
      return false;
  }
}

// The vertex layout and bytes of a tightly packed buffer, interleaved.
void interleave(const CArbTightlyPackedBuffer& buffer, std::vector<SVertexElement>& elements,
                std::vector<uint8_t>& bytes, uint32_t& stride) {
  // Three position floats, normals, colours and one two-float texture set give offsets 0, 12, 24
  // and 28 and a stride of 36.
  const int32_t count = buffer.VertexCount();
  const int32_t positionFloats = buffer.PositionComponents();
  uint16_t offset = 0;
  elements.push_back({0, offset, kFloatTypes[positionFloats], 0, kUsagePosition, 0});
  offset = static_cast<uint16_t>(offset + positionFloats * 4);
  const uint16_t normalOffset = offset;
  if (buffer.HasNormals()) {
    elements.push_back({0, offset, kDeclFloat3, 0, kUsageNormal, 0});
    offset = static_cast<uint16_t>(offset + 12);
  }
  const uint16_t colourOffset = offset;
  if (buffer.HasColors()) {
    elements.push_back({0, offset, kDeclColor, 0, kUsageColor, 0});
    offset = static_cast<uint16_t>(offset + 4);
  }
  uint16_t setOffsets[8] = {};
  for (int32_t set = 0; set < 8; ++set) {
    const int32_t width = buffer.TexCoordComponents(set);
    // An absent set takes no space; later sets move up but keep their own usage index.
    if (width == 0) continue;
    setOffsets[set] = offset;
    elements.push_back({0, offset, kFloatTypes[width], 0, kUsageTexCoord, static_cast<uint8_t>(set)});
    offset = static_cast<uint16_t>(offset + width * 4);
  }
  elements.push_back(kDeclEnd);
  stride = offset;
  bytes.assign(static_cast<size_t>(count) * stride, 0);
  for (int32_t v = 0; v < count; ++v) {
    uint8_t* out = bytes.data() + static_cast<size_t>(v) * stride;
    // The source steps in floats and the destination in bytes: with three position floats, vertex
    // 2 reads from float 6 and writes at byte 2 * stride.
    std::memcpy(out, buffer.Positions() + v * positionFloats, static_cast<size_t>(positionFloats) * 4);
    if (buffer.HasNormals()) std::memcpy(out + normalOffset, buffer.Normals() + v * 3, 12);
    if (buffer.HasColors()) std::memcpy(out + colourOffset, buffer.Colors() + v * 4, 4);
    for (int32_t set = 0; set < 8; ++set) {
      const int32_t width = buffer.TexCoordComponents(set);
      if (width != 0) std::memcpy(out + setOffsets[set], buffer.TexCoords(set) + v * width, static_cast<size_t>(width) * 4);
    }
  }
}

// Declares just the position and the texture coordinate sets, at the buffer's own offsets, because
// create() uploads its bytes unchanged.
void layoutOf(const CArbInterleavedBuffer& buffer, std::vector<SVertexElement>& elements) {
  elements.push_back({0, static_cast<uint16_t>(buffer.PositionOffset()), kFloatTypes[buffer.PositionComponents()], 0,
                      kUsagePosition, 0});
  for (int32_t set = 0; set < 8; ++set) {
    const int32_t width = buffer.TexCoordComponents(set);
    if (width == 0) continue;
    elements.push_back({0, static_cast<uint16_t>(buffer.TexCoordOffset(set)), kFloatTypes[width], 0, kUsageTexCoord,
                        static_cast<uint8_t>(set)});
  }
  elements.push_back(kDeclEnd);
}

}  // namespace

CFoliageGeometryDevice::~CFoliageGeometryDevice() {
  for (auto& entry : m_buffers) releaseBuffers(entry.second);
}

void CFoliageGeometryDevice::releaseBuffers(SDeviceBuffers& buffers) {
  if (buffers.vertices != nullptr) buffers.vertices->release();
  if (buffers.indices != nullptr) buffers.indices->release();
  if (buffers.declaration != nullptr) buffers.declaration->release();
  // Resetting the pointers keeps a second call from releasing them again.
  buffers = SDeviceBuffers{};
}

// Returns 0 without a device or vertices, for an unsupported buffer, or when a device call fails.
// The data is copied, so later changes to the source buffer need a new create().
uint32_t CFoliageGeometryDevice::create(const CArbGeometryBuffer& buffer) {
  IRenderDevice* device = foliageDevice();
  if (device == nullptr || buffer.VertexCount() <= 0) return 0;
  std::vector<SVertexElement> elements;
  std::vector<uint8_t> bytes;
  SDeviceBuffers made;
  if (const auto* packed = dynamic_cast<const CArbTightlyPackedBuffer*>(&buffer)) {
    if (packed->PositionComponents() < 3) return 0;
    interleave(*packed, elements, bytes, made.stride);
  } else if (const auto* whole = dynamic_cast<const CArbInterleavedBuffer*>(&buffer)) {
    if (whole->PositionComponents() < 1) return 0;
    layoutOf(*whole, elements);
    made.stride = static_cast<uint32_t>(whole->VertexSize());
    bytes.assign(whole->Data(), whole->Data() + static_cast<size_t>(whole->VertexCount()) * made.stride);
  } else {
    return 0;
  }
  made.vertexCount = static_cast<uint32_t>(buffer.VertexCount());
  std::vector<uint32_t> indices(buffer.Indices(), buffer.Indices() + buffer.IndexCount());
  if (indices.empty()) {
    // Without indices, the list 0, 1, 2 and so on is made up, one for each vertex; drawArrays
    // accepts only buffers flagged here.
    made.identityIndices = true;
    indices.resize(made.vertexCount);
    for (uint32_t i = 0; i < made.vertexCount; ++i) indices[i] = i;
  }
  void* data = nullptr;
  // Each step runs only if the one before succeeded, as lock() needs the buffer just created.
  bool ok = !failed(device->createVertexDeclaration(elements.data(), &made.declaration)) &&
            !failed(device->createVertexBuffer(static_cast<uint32_t>(bytes.size()), kUsageWriteOnly, kPoolManaged,
                                               &made.vertices)) &&
            !failed(made.vertices->lock(0, 0, &data, 0));
  if (ok) {
    std::memcpy(data, bytes.data(), bytes.size());
    made.vertices->unlock();
    // data is reused for the index buffer, so the vertex bytes have to be copied and unlocked
    // first.
    ok = !failed(device->createIndexBuffer(static_cast<uint32_t>(indices.size() * 4), kUsageWriteOnly, kFmtIndex32,
                                           kPoolManaged, &made.indices)) &&
         !failed(made.indices->lock(0, 0, &data, 0));
  }
  if (!ok) {
    // Releases what was created before the failing step; null pointers are skipped.
    releaseBuffers(made);
    return 0;
  }
  std::memcpy(data, indices.data(), indices.size() * 4);
  made.indices->unlock();
  const uint32_t handle = m_nextHandle++;
  // The map entry now holds the device references until releaseBuffers drops them.
  m_buffers[handle] = made;
  return handle;
}

void CFoliageGeometryDevice::destroy(uint32_t handle) {
  auto found = m_buffers.find(handle);
  if (found == m_buffers.end()) return;
  releaseBuffers(found->second);
  m_buffers.erase(found);
}

// Must come before a draw of the same handle, as draw() sets no buffers itself. The first failing
// call stops the rest, and earlier ones stay in effect.
bool CFoliageGeometryDevice::bind(uint32_t handle, bool /*indices*/) {
  IRenderDevice* device = foliageDevice();
  auto found = m_buffers.find(handle);
  if (device == nullptr || found == m_buffers.end()) return false;
  const SDeviceBuffers& b = found->second;
  // Every draw is indexed: the identity list stands in for a buffer without one.
  return !failed(device->setVertexDeclaration(b.declaration)) &&
         !failed(device->setStreamSource(0, b.vertices, 0, b.stride)) && !failed(device->setIndices(b.indices));
}

// Clears the stream and the indices; the vertex declaration stays set.
void CFoliageGeometryDevice::unbind() {
  IRenderDevice* device = foliageDevice();
  if (device == nullptr) return;
  device->setStreamSource(0, nullptr, 0, 0);
  device->setIndices(nullptr);
}

bool CFoliageGeometryDevice::draw(uint32_t handle, int32_t primitive, int32_t first, int32_t count) {
  IRenderDevice* device = foliageDevice();
  auto found = m_buffers.find(handle);
  EPrimitiveType type = kPrimTriangleList;
  uint32_t primitives = 0;
  if (device == nullptr || found == m_buffers.end() || !toPrimitive(primitive, count, &type, &primitives)) return false;
  // Too few indices for one primitive, such as 2 for a triangle list, counts as success without a
  // device call.
  if (primitives == 0) return true;
  return !failed(device->drawIndexedPrimitive(type, 0, 0, found->second.vertexCount, static_cast<uint32_t>(first),
                                              primitives));
}

bool CFoliageGeometryDevice::drawArrays(uint32_t handle, int32_t primitive, int32_t first, int32_t count) {
  auto found = m_buffers.find(handle);
  // In an identity list index n is vertex n, so first and count can be taken as vertices; a
  // buffer's own indices could pick others.
  if (found == m_buffers.end() || !found->second.identityIndices) return false;
  return draw(handle, primitive, first, count);
}

bool CFoliageGeometryDevice::drawIndexed(uint32_t handle, int32_t primitive, int32_t first, int32_t count) {
  return draw(handle, primitive, first, count);
}
