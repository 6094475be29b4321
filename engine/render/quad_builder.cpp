/*
 * Hands out room for quads in the shared immediate vertex buffer and draws them in batches.
 * beginQuad counts four vertices before the caller has written them; flush draws from the start of
 * the buffer and resets the count. Owners must call flush before destruction.
 */
#include "render/quad_builder.h"

#include "base/core/fatal_error.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/vertex_types.h"

CQuadBuilder::CQuadBuilder(const CVertexDescription* description, int32_t batchLimit)
    : m_description(description),
      m_vertexBytes(static_cast<int32_t>(description->vertexSize)),
      m_limit(batchLimit) {
  if (static_cast<int64_t>(batchLimit) * m_vertexBytes >
      static_cast<int64_t>(kImmediateVertexCount) * 32) {
    FATAL_ERROR("CQuadBuilder - a batch of %d vertices of %d bytes does not fit", batchLimit,
                m_vertexBytes);
  }
}

CQuadBuilder::~CQuadBuilder() {
  if (m_count != 0) {
    FATAL_ERROR("CQuadBuilder - Data left");
  }
}

void* CQuadBuilder::beginQuad() {
  // The previous quad filled the batch: draw it before its room is reused.
  if (m_full) flush();
  if (g_mini3d.immediateVertices == nullptr) {
    FATAL_ERROR("CQuadBuilder - the immediate vertex buffer does not exist");
  }
  uint8_t* room = g_mini3d.immediateVertices + static_cast<size_t>(m_count) * m_vertexBytes;
  m_count += 4;
  // Only marked here, since the caller has yet to write this quad: with a limit of 8, the third
  // call draws.
  if (m_count >= m_limit) m_full = true;
  return room;
}

void CQuadBuilder::flush() {
  m_full = false;
  if (m_count == 0) return;
  const int32_t count = m_count;
  m_count = 0;
  CMini3D::quadList(m_description, g_mini3d.immediateVertices, count);
}
