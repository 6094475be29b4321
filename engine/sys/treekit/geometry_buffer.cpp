/*
 * Gathers vertices and indices in processor memory, validates them and passes them to the
 * installed device. Data is appended first; FinishVertices() or SetVertices() then marks the
 * vertices finished, which Upload() requires, and FinishIndices() must succeed before indexed
 * binding or drawing. Upload() stores the device's handle, and binds and draws are refused while
 * it is 0. The tightly packed buffer checks that its separate arrays agree in length, while the
 * interleaved one copies whole vertices into room reserved beforehand.
 */
#include "treekit/geometry_buffer.h"

#include <cstring>

namespace {

// Shared by all buffers and not owned: nothing here deletes it. A buffer does not record which
// device issued its handle, so calls go to whichever device is installed at the time.
CArbGeometryDevice* g_device = nullptr;

}  // namespace

void setArbGeometryDevice(CArbGeometryDevice* device) { g_device = device; }

CArbGeometryDevice* getArbGeometryDevice() { return g_device; }

CArbGeometryBuffer::~CArbGeometryBuffer() {
  if (m_handle != 0 && g_device != nullptr) g_device->destroy(m_handle);
}

bool CArbGeometryBuffer::Upload() {
  if (g_device == nullptr || !m_verticesFinished) return false;
  // The old device buffers go before the new ones are made, so when create answers 0 the buffer is
  // no longer uploaded and draws are refused.
  if (m_handle != 0) g_device->destroy(m_handle);
  m_handle = g_device->create(*this);
  return m_handle != 0;
}

bool CArbGeometryBuffer::Bind(bool indices) {
  if (g_device == nullptr || m_handle == 0) return false;
  if (indices && m_indexFormat == 0) return false;
  return g_device->bind(m_handle, indices);
}

void CArbGeometryBuffer::Unbind() {
  if (g_device != nullptr) g_device->unbind();
}

bool CArbGeometryBuffer::DrawArrays(int32_t primitive, int32_t first, int32_t count) {
  if (g_device == nullptr || m_handle == 0) return false;
  // Subtracting first avoids the overflow that first + count could cause. With 10 vertices, first
  // 8 and count 3, 3 exceeds the 2 remaining and the draw is refused; a first past the end makes
  // the remainder negative, which refuses every count.
  if (first < 0 || count < 0 || count > VertexCount() - first) return false;
  return g_device->drawArrays(m_handle, primitive, first, count);
}

bool CArbGeometryBuffer::DrawIndexed(int32_t primitive, int32_t first, int32_t count) {
  if (g_device == nullptr || m_handle == 0 || m_indexFormat == 0) return false;
  if (first < 0 || count < 0 || count > IndexCount() - first) return false;
  return g_device->drawIndexed(m_handle, primitive, first, count);
}

void CArbGeometryBuffer::AppendIndices(const uint32_t* indices, int32_t count) {
  if (indices == nullptr || count <= 0) return;
  m_indices.insert(m_indices.end(), indices, indices + count);
}

bool CArbGeometryBuffer::FinishIndices(int32_t format) {
  if (format != eArbIndex16 && format != eArbIndex32) return false;
  // Indices are checked against the vertices present now, so call this after the last vertex and
  // index have been appended. With 4 vertices the indices 0 to 3 pass and 4 is refused.
  // m_indexFormat changes only after the whole list has passed.
  const uint32_t vertices = static_cast<uint32_t>(VertexCount());
  for (const uint32_t index : m_indices) {
    if (index >= vertices) return false;
    if (format == eArbIndex16 && index > 65535u) return false;
  }
  m_indexFormat = format;
  return true;
}

CArbTightlyPackedBuffer::CArbTightlyPackedBuffer(int32_t reserveVertices) {
  // Four floats a vertex covers the wider position form, so either width fits the reservation.
  if (reserveVertices > 0) m_positions.reserve(static_cast<size_t>(reserveVertices) * 4);
}

void CArbTightlyPackedBuffer::SetPosition(float x, float y, float z) {
  m_position[0] = x;
  m_position[1] = y;
  m_position[2] = z;
  // When the first vertex fixed a width of four, a later three-float position is stored with this
  // w of 1.
  m_position[3] = 1.0f;
  m_positionHasW = false;
}

void CArbTightlyPackedBuffer::SetPosition(float x, float y, float z, float w) {
  SetPosition(x, y, z);
  m_position[3] = w;
  m_positionHasW = true;
}

void CArbTightlyPackedBuffer::SetNormal(float x, float y, float z) {
  m_normal[0] = x;
  m_normal[1] = y;
  m_normal[2] = z;
  m_normalSet = true;
}

void CArbTightlyPackedBuffer::AddVertex() {
  if (m_verticesFinished) return;
  // The first vertex fixes the position width; a buffer mixes no widths.
  if (m_positionComponents == 0) m_positionComponents = m_positionHasW ? 4 : 3;
  m_positions.insert(m_positions.end(), m_position, m_position + m_positionComponents);
  // The normal stays current and is repeated for later vertices until replaced. One first set
  // after some vertices were added leaves m_normals short, and FinishVertices() then refuses.
  if (m_normalSet) m_normals.insert(m_normals.end(), m_normal, m_normal + 3);
}

bool CArbTightlyPackedBuffer::AddTexCoord(int32_t set, const float* values, int32_t count) {
  if (m_verticesFinished || set < 0 || set > 7 || values == nullptr || count < 1 || count > 4) return false;
  // Each entry is stored as four floats with zeros behind the given ones, so one set can mix
  // counts. After entries of 2 and 3 floats the width is 3, and the first entry reads as its two
  // values and a 0.
  float entry[4] = {};
  std::memcpy(entry, values, sizeof(float) * static_cast<size_t>(count));
  m_sets[set].insert(m_sets[set].end(), entry, entry + 4);
  ++m_setEntries[set];
  if (count > m_setWidth[set]) m_setWidth[set] = count;
  return true;
}

void CArbTightlyPackedBuffer::AddColor(const uint8_t rgba[4]) {
  // Byte and float colours exclude each other; here the refusal is silent, whereas SetColors()
  // reports it.
  if (m_verticesFinished || !m_floatColors.empty()) return;
  m_colors.insert(m_colors.end(), rgba, rgba + 4);
}

bool CArbTightlyPackedBuffer::SetPositions(const float* values, int32_t count, int32_t components) {
  if (m_verticesFinished || values == nullptr || count < 0 || (components != 3 && components != 4)) return false;
  // A bulk append must match the width already fixed, whether by an earlier bulk call or by
  // AddVertex().
  if (m_positionComponents != 0 && m_positionComponents != components) return false;
  m_positionComponents = components;
  m_positions.insert(m_positions.end(), values, values + static_cast<size_t>(count) * components);
  return true;
}

bool CArbTightlyPackedBuffer::SetColors(const uint8_t* rgba, int32_t count) {
  if (m_verticesFinished || rgba == nullptr || count < 0 || !m_floatColors.empty()) return false;
  m_colors.insert(m_colors.end(), rgba, rgba + static_cast<size_t>(count) * 4);
  return true;
}

bool CArbTightlyPackedBuffer::SetColors(const float* rgba, int32_t count) {
  if (m_verticesFinished || rgba == nullptr || count < 0 || !m_colors.empty()) return false;
  m_floatColors.insert(m_floatColors.end(), rgba, rgba + static_cast<size_t>(count) * 4);
  return true;
}

bool CArbTightlyPackedBuffer::SetTexCoords(int32_t set, const float* values, int32_t count, int32_t components) {
  if (m_verticesFinished || set < 0 || set > 7 || values == nullptr || count < 0 || components < 1 || components > 4) {
    return false;
  }
  // The arguments were checked above against the same limits, so AddTexCoord() cannot refuse an
  // entry halfway through the run.
  for (int32_t i = 0; i < count; ++i) AddTexCoord(set, values + static_cast<size_t>(i) * components, components);
  return true;
}

bool CArbTightlyPackedBuffer::FinishVertices() {
  if (m_verticesFinished) return true;
  const size_t vertices = static_cast<size_t>(VertexCount());
  // Sizes count elements, not entries: 10 vertices need 30 normal floats and 40 colour bytes. An
  // empty array means the attribute is unused.
  if (!m_normals.empty() && m_normals.size() != vertices * 3) return false;
  if (!m_colors.empty() && m_colors.size() != vertices * 4) return false;
  if (!m_floatColors.empty() && m_floatColors.size() != vertices * 4) return false;
  for (int32_t set = 0; set < 8; ++set) {
    if (m_setEntries[set] != 0 && static_cast<size_t>(m_setEntries[set]) != vertices) return false;
  }
  // Compaction starts only after every check has passed. A refusal therefore leaves all sets in
  // four-float form, and the caller can add what is missing and call again.
  for (int32_t set = 0; set < 8; ++set) {
    const int32_t width = m_setWidth[set];
    if (width == 0 || width == 4) continue;
    // Compact four-float entries to the set's width, in place.
    for (size_t v = 0; v < vertices; ++v) {
      // Moving forwards is sound because the target never lies beyond the source: at width 2,
      // vertex 3 moves from floats 12 and 13 to 6 and 7, whose old contents were already moved.
      for (int32_t c = 0; c < width; ++c) m_sets[set][v * width + c] = m_sets[set][v * 4 + c];
    }
    m_sets[set].resize(vertices * width);
  }
  m_verticesFinished = true;
  return true;
}

CArbInterleavedBuffer::CArbInterleavedBuffer(int32_t streams) : m_streams(streams) {}

bool CArbInterleavedBuffer::SetVertexSize(int32_t bytes) {
  // The size is fixed once vertices are held, because m_data is laid out by it.
  if (bytes <= 0 || bytes > 1024 || m_vertexCount != 0) return false;
  m_vertexSize = bytes;
  return true;
}

bool CArbInterleavedBuffer::fits(int32_t components, int32_t offset) const {
  // Components are four-byte floats. In a 20-byte vertex, 2 components at offset 12 end at 20 and
  // fit, while 3 would end at 24. The vertex size starts at 0, so it must be declared before any
  // attribute.
  return components >= 1 && components <= 4 && offset >= 0 && offset + components * 4 <= m_vertexSize;
}

bool CArbInterleavedBuffer::SetPosition(int32_t components, int32_t offset) {
  if (components < 2 || !fits(components, offset)) return false;
  m_positionComponents = components;
  m_positionOffset = offset;
  return true;
}

bool CArbInterleavedBuffer::SetTexCoord(int32_t set, int32_t components, int32_t offset) {
  if (set < 0 || set > 7 || !fits(components, offset)) return false;
  m_setComponents[set] = components;
  m_setOffsets[set] = offset;
  return true;
}

bool CArbInterleavedBuffer::Reserve(int32_t count) {
  if (count < 0 || m_vertexSize == 0) return false;
  try {
    m_data.reserve(static_cast<size_t>(count) * m_vertexSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Raised only after the allocation succeeded, and never lowered by a smaller request. It counts
  // vertices, not bytes, so declare the vertex size before reserving.
  if (count > m_capacity) m_capacity = count;
  return true;
}

bool CArbInterleavedBuffer::SetVertices(const void* data, int32_t count) {
  if (count < 0 || count > m_capacity || (count > 0 && data == nullptr)) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Within the reserved room assign does not allocate.
  m_data.assign(bytes, bytes + static_cast<size_t>(count) * m_vertexSize);
  m_vertexCount = count;
  // Without a declared position the data is stored but Upload() refuses it, so declare the layout
  // before filling.
  m_verticesFinished = m_positionComponents != 0;
  // Only a buffer already on the device is refreshed. The return value speaks for the processor
  // copy alone; IsUploaded() tells whether the device took the new contents.
  if (m_handle != 0) Upload();
  return true;
}
