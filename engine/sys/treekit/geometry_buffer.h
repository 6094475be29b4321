#pragma once

// The tree kit's geometry buffers: vertices and indices gathered on the
// processor, fixed into a vertex format, then handed to the graphics device
// through a device hook (CArbGeometryDevice) that the device layer installs.
// The processor copy stays readable after upload, so tests check exactly
// what the device received.
//
// CArbTightlyPackedBuffer keeps each attribute in its own tightly packed
// array (positions, normals, colours, texture-coordinate sets 0 to 7) and a
// 32- or 16-bit index list. CArbInterleavedBuffer takes whole vertices of a
// declared layout (the billboard buffers).
//
// Without an installed device, uploads, binds and draws answer false and
// touch nothing. Storage comes through the kit allocation hook; an append
// the hook cannot serve throws std::bad_alloc (the buffer keeps what it had),
// which the forest's load catches to fail only itself.

#include <cstdint>

#include "treekit/kit_allocator.h"

/// Primitive codes of the draw calls.
enum EArbPrimitive : int32_t {
  eArbPoints = 0,
  eArbLineStrip = 1,
  eArbLines = 3,
  eArbTriangleStrip = 4,
  eArbTriangleFan = 5,
  eArbTriangles = 6,
};

/// Index widths of FinishIndices.
enum EArbIndexFormat : int32_t {
  eArbIndex16 = 1,
  eArbIndex32 = 2,
};

class CArbGeometryBuffer;

/// What the device layer implements to receive and draw kit buffers. The
/// device handle it returns from create is stored in the buffer.
class CArbGeometryDevice {
 public:
  virtual ~CArbGeometryDevice() = default;
  /// Creates device buffers from the buffer's processor copy; 0 = failure.
  virtual uint32_t create(const CArbGeometryBuffer& buffer) = 0;
  virtual void destroy(uint32_t handle) = 0;
  /// Binds the vertex format and vertices (and indices when indexed).
  virtual bool bind(uint32_t handle, bool indices) = 0;
  virtual void unbind() = 0;
  virtual bool drawArrays(uint32_t handle, int32_t primitive, int32_t first, int32_t count) = 0;
  virtual bool drawIndexed(uint32_t handle, int32_t primitive, int32_t first, int32_t count) = 0;
};

/// Installs the device hook (null removes it).
void setArbGeometryDevice(CArbGeometryDevice* device);
CArbGeometryDevice* getArbGeometryDevice();

/// Common part: the finished vertex format, the processor copy's accessors,
/// upload, bind and draw.
class CArbGeometryBuffer {
 public:
  virtual ~CArbGeometryBuffer();

  /// Vertex and index counts of the processor copy.
  virtual int32_t VertexCount() const = 0;
  int32_t IndexCount() const { return static_cast<int32_t>(m_indices.size()); }
  /// Indices as appended (32-bit on the processor whatever the format).
  const uint32_t* Indices() const { return m_indices.data(); }
  /// 0 until FinishIndices, then eArbIndex16 or eArbIndex32.
  int32_t IndexFormat() const { return m_indexFormat; }
  bool VerticesFinished() const { return m_verticesFinished; }

  /// Hands the processor copy to the device (again, replacing the old
  /// device buffers). False without a device, unfinished vertices or when
  /// the device refuses.
  bool Upload();
  bool IsUploaded() const { return m_handle != 0; }
  /// Binds for drawing; false when not uploaded.
  bool Bind(bool indices);
  void Unbind();
  /// Draws count vertices from first; false when the range leaves the buffer.
  bool DrawArrays(int32_t primitive, int32_t first, int32_t count);
  /// Draws count indices from first; false when the range leaves the list.
  bool DrawIndexed(int32_t primitive, int32_t first, int32_t count);

  /// Appends one index; AppendIndices a run of them.
  void AddIndex(uint32_t index) { m_indices.push_back(index); }
  void AppendIndices(const uint32_t* indices, int32_t count);
  /// Fixes the index width. 16-bit refuses (false) when an index exceeds
  /// 65535 or refers past the vertices; 32-bit refuses indices past them.
  bool FinishIndices(int32_t format);

 protected:
  CArbGeometryBuffer() = default;
  KitVector<uint32_t> m_indices;
  int32_t m_indexFormat = 0;
  bool m_verticesFinished = false;
  uint32_t m_handle = 0;
};

/// Attribute arrays of their own; see the file comment.
class CArbTightlyPackedBuffer : public CArbGeometryBuffer {
 public:
  /// Reserves room for reserveVertices vertices (it grows as needed).
  explicit CArbTightlyPackedBuffer(int32_t reserveVertices);

  /// The current position (w kept when given: a four-float position) and
  /// normal; AddVertex commits both (the normal only once one was set).
  void SetPosition(float x, float y, float z);
  void SetPosition(float x, float y, float z, float w);
  void SetNormal(float x, float y, float z);
  void AddVertex();
  /// Appends count (1 to 4) floats to texture-coordinate set (0 to 7); the
  /// set's width is the largest count used. False for bad arguments.
  bool AddTexCoord(int32_t set, const float* values, int32_t count);
  bool AddTexCoord(int32_t set, float a, float b) { const float v[2] = {a, b}; return AddTexCoord(set, v, 2); }
  bool AddTexCoord(int32_t set, float a, float b, float c) { const float v[3] = {a, b, c}; return AddTexCoord(set, v, 3); }
  bool AddTexCoord(int32_t set, float a, float b, float c, float d) { const float v[4] = {a, b, c, d}; return AddTexCoord(set, v, 4); }
  /// Appends a colour of four bytes in memory order.
  void AddColor(const uint8_t rgba[4]);

  /// Bulk forms: count vertices of components floats each (positions 3 or 4,
  /// sets 1 to 4), count colours of four bytes. False for bad arguments.
  bool SetPositions(const float* values, int32_t count, int32_t components);
  bool SetColors(const uint8_t* rgba, int32_t count);
  /// count colours of four floats (0 to 1, red first): a colour between two
  /// of bytes. A buffer takes colours of one kind.
  bool SetColors(const float* rgba, int32_t count);
  bool SetTexCoords(int32_t set, const float* values, int32_t count, int32_t components);

  /// Fixes the vertex format: every used set, the normals and colours must
  /// hold exactly one entry per vertex (entries narrower than their set's
  /// width are padded with zeros). False otherwise. After it, vertex data
  /// appends are refused (false or ignored).
  bool FinishVertices();

  int32_t VertexCount() const override { return m_positionComponents == 0 ? 0 : static_cast<int32_t>(m_positions.size()) / m_positionComponents; }
  /// 3 or 4 once a vertex exists, else 0.
  int32_t PositionComponents() const { return m_positionComponents; }
  bool HasNormals() const { return !m_normals.empty(); }
  bool HasColors() const { return !m_colors.empty() || !m_floatColors.empty(); }
  /// Whether the colours are floats (FloatColors) rather than bytes (Colors).
  bool HasFloatColors() const { return !m_floatColors.empty(); }
  /// Width of set (0 unused).
  int32_t TexCoordComponents(int32_t set) const { return (set < 0 || set > 7) ? 0 : m_setWidth[set]; }
  const float* Positions() const { return m_positions.data(); }
  const float* Normals() const { return m_normals.data(); }
  const uint8_t* Colors() const { return m_colors.data(); }
  const float* FloatColors() const { return m_floatColors.data(); }
  /// Set's floats, TexCoordComponents(set) per vertex after FinishVertices.
  const float* TexCoords(int32_t set) const { return m_sets[set].data(); }

 private:
  KitVector<float> m_positions;
  KitVector<float> m_normals;
  KitVector<uint8_t> m_colors;
  KitVector<float> m_floatColors;
  KitVector<float> m_sets[8];  // four floats an entry until finished, then the set's width
  int32_t m_setEntries[8] = {};
  int32_t m_setWidth[8] = {};
  int32_t m_positionComponents = 0;
  float m_position[4] = {};
  bool m_positionHasW = false;
  float m_normal[3] = {};
  bool m_normalSet = false;
};

/// Whole vertices of a declared layout (byte offsets inside a vertex).
class CArbInterleavedBuffer : public CArbGeometryBuffer {
 public:
  /// streams: kept for the device layer (1 = one vertex stream).
  explicit CArbInterleavedBuffer(int32_t streams);

  /// Declarations; false for bad sizes or offsets outside the vertex.
  bool SetVertexSize(int32_t bytes);
  bool SetPosition(int32_t components, int32_t offset);
  bool SetTexCoord(int32_t set, int32_t components, int32_t offset);
  /// Room for count vertices; false when the allocation fails.
  bool Reserve(int32_t count);
  /// Replaces the contents with count vertices copied from data; false (and
  /// unchanged) when count exceeds the room or the allocation fails.
  bool SetVertices(const void* data, int32_t count);

  int32_t VertexCount() const override { return m_vertexCount; }
  int32_t VertexSize() const { return m_vertexSize; }
  int32_t Capacity() const { return m_capacity; }
  int32_t Streams() const { return m_streams; }
  int32_t PositionComponents() const { return m_positionComponents; }
  int32_t PositionOffset() const { return m_positionOffset; }
  int32_t TexCoordComponents(int32_t set) const { return (set < 0 || set > 7) ? 0 : m_setComponents[set]; }
  int32_t TexCoordOffset(int32_t set) const { return (set < 0 || set > 7) ? -1 : m_setOffsets[set]; }
  /// The processor copy: VertexCount() x VertexSize() bytes.
  const uint8_t* Data() const { return m_data.data(); }

 private:
  bool fits(int32_t components, int32_t offset) const;
  KitVector<uint8_t> m_data;
  int32_t m_streams;
  int32_t m_vertexSize = 0;
  int32_t m_capacity = 0;
  int32_t m_vertexCount = 0;
  int32_t m_positionComponents = 0;
  int32_t m_positionOffset = -1;
  int32_t m_setComponents[8] = {};
  int32_t m_setOffsets[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
