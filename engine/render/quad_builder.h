#pragma once

// CQuadBuilder: the batching rule with which quads reach the immediate-mode
// layer. A builder writes four vertices per quad into the layer's one vertex
// buffer (g_mini3d.immediateVertices) and draws them as a quad list when the
// batch is full or when the caller ends a run (flush). A builder destroyed
// with vertices still counted is a fatal error ("CQuadBuilder - Data left"):
// a batch its owner forgot to draw.
//
// Threads: the main thread, like the layer it writes into.

#include <cstdint>

struct CVertexDescription;

class CQuadBuilder {
 public:
  /// vertexBytes: size of one vertex (its description's); batchLimit: the
  /// vertex count (a multiple of 4) at which a batch is drawn.
  CQuadBuilder(const CVertexDescription* description, int32_t batchLimit);
  ~CQuadBuilder();
  CQuadBuilder(const CQuadBuilder&) = delete;
  CQuadBuilder& operator=(const CQuadBuilder&) = delete;

  /// Room for the next quad's four vertices in the layer's buffer; the quad
  /// counts at once and the batch is drawn when it reaches the limit.
  void* beginQuad();
  /// Draws what is counted (nothing when empty) and starts again.
  void flush();
  int32_t count() const { return m_count; }

 private:
  const CVertexDescription* m_description;
  int32_t m_vertexBytes;
  int32_t m_limit;
  int32_t m_count = 0;
  bool m_full = false;
};

/// Batch limits: 68-byte quad-list vertices and 32-byte volume-light ones
/// in the layer's 65535-vertex (32-byte) buffer.
constexpr int32_t kQuadListBatchVertices = 30836;
constexpr int32_t kVolumeLightBatchVertices = 65531;
