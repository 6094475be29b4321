/*
 * Reads meshes and morph targets from a stream and keeps their bounds and vertex memory. A morph
 * target's loadHeader must run before its loadData, because it sizes the array that loadData
 * fills. A mesh reads its version and box, then hands the rest to the render packet it derives
 * from. Bad input goes to FATAL_ERROR, and the return after it keeps the function from going on
 * with unread values.
 */
#include "render/mesh.h"

#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/io/stream.h"

namespace {

constexpr uint32_t kMeshVersion = 2;
// An empty box is inverted, its minimum above its maximum, so containsBox finds it inside any
// ordinary box.
constexpr float kEmptyMin = 1e37f;

// Lowest byte first, whatever the host's byte order. The casts precede the shifts because a byte
// of 128 or more shifted by 24 would overflow an int.
uint32_t wordAt(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

float floatAt(const uint8_t* bytes) {
  const uint32_t word = wordAt(bytes);
  float value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

void (*g_setMeshesFinisher)() = nullptr;

}  // namespace

CMorphTarget::~CMorphTarget() { std::free(vertices); }

void CMorphTarget::setMorphCount(int32_t count) {
  if (count < 0) {
    FATAL_ERROR("CMorphTarget::setMorphCount - %d is not valid", count);
    return;
  }
  // Growing from 4 to 6 keeps vertices 0-3 and zeroes 4 and 5. A count of 0 stays out because
  // realloc to size 0 may return null, which would look like a failure.
  if (count >= vertexCount && count != 0) {
    void* grown = std::realloc(vertices, static_cast<size_t>(count) * sizeof(SMorphVertex));
    if (grown == nullptr) {
      FATAL_ERROR("CMorphTarget::setMorphCount - Out of memory allocating %d vertices", count);
      return;
    }
    vertices = static_cast<SMorphVertex*>(grown);
    std::memset(vertices + vertexCount, 0,
                static_cast<size_t>(count - vertexCount) * sizeof(SMorphVertex));
  }
  vertexCount = count;
}

void CMorphTarget::loadHeader(CInStream* stream, int32_t maxVertices) {
  uint8_t bytes[4] = {};
  if (stream == nullptr || stream->read(bytes, 2) != 2) {
    FATAL_ERROR("CMorphTarget::loadHeader - unable to read index.");
    return;
  }
  index = static_cast<int32_t>(bytes[0] | (bytes[1] << 8));
  if (stream->read(bytes, 4) != 4) {
    FATAL_ERROR("CMorphTarget::loadHeader - unable to read vertexChannel.");
    return;
  }
  vertexChannel = static_cast<int32_t>(wordAt(bytes));
  if (stream->read(bytes, 4) != 4) {
    FATAL_ERROR("CMorphTarget::loadHeader - unable to read vertexCount.");
    return;
  }
  const int32_t count = static_cast<int32_t>(wordAt(bytes));
  // A stored 0xFFFFFFFF becomes -1, passes this check and is refused by setMorphCount.
  if (count > maxVertices) {
    FATAL_ERROR("CMorphTarget::loadHeader - %d vertices, at most %d", count, maxVertices);
    return;
  }
  setMorphCount(count);
}

void CMorphTarget::loadData(CInStream* stream) {
  for (int32_t i = 0; i < vertexCount; ++i) {
    uint8_t bytes[kMorphVertexBytes];
    if (stream == nullptr || stream->read(bytes, kMorphVertexBytes) != kMorphVertexBytes) {
      FATAL_ERROR("CMorphTarget::loadData - unable to read vertexList.");
      return;
    }
    SMorphVertex& v = vertices[i];
    v.vertexIndex = wordAt(bytes);
    float* fields[4] = {v.position, v.normal, v.basis1, v.basis2};
    for (int32_t f = 0; f < 4; ++f) {
      for (int32_t k = 0; k < 3; ++k) {
        // For f = 2, k = 1 the float is at 4 + 24 + 4 = 32; the last one starts at 48 and ends at
        // 52.
        fields[f][k] = floatAt(bytes + 4 + 12 * f + 4 * k);
      }
    }
  }
}

void SMorphWeights::clear() {
  count = 0;
  for (int32_t i = 0; i < kMorphWeightSlots; ++i) {
    targets[i] = -1;
    weights[i] = 0.0f;
  }
}

CMesh::CMesh() {
  init();
  emptyBox();
}

void CMesh::emptyBox() {
  for (int32_t i = 0; i < 3; ++i) {
    boxMin[i] = kEmptyMin;
    boxMax[i] = -kEmptyMin;
  }
}

void CMesh::loadHeader(CInStream* stream) {
  uint8_t bytes[24];
  readPacketField(stream, bytes, 4, "CMesh::loadHeader", "version");
  // Taken out before the box is read into the same buffer.
  const uint32_t version = wordAt(bytes);
  if (version != kMeshVersion) {
    FATAL_ERROR("CMesh::loadHeader - Bad version %d must be %d", static_cast<int32_t>(version),
                static_cast<int32_t>(kMeshVersion));
    return;
  }
  readPacketField(stream, bytes, 24, "CMesh::loadHeader", "bounding box");
  for (int32_t i = 0; i < 3; ++i) {
    boxMin[i] = floatAt(bytes + 4 * i);
    boxMax[i] = floatAt(bytes + 12 + 4 * i);
  }
  loadBinary(stream);
}

void CMesh::loadData(CInStream* stream) { CRenderPacket::loadData(stream); }

void CMesh::render() {
  CRenderPacket* self = this;
  renderPacketList(&self, 1);
}

void CMesh::reset() {
  // The packet's inherited free, not the C library's.
  free();
  emptyBox();
}

void CMesh::getVertexInfo(uint32_t* objectBytes, uint32_t* dataBytes) const {
  *objectBytes = 24;
  *dataBytes = dataSize;
}

bool CMesh::containsBox(const CMesh& other) const {
  for (int32_t i = 0; i < 3; ++i) {
    // Touching sides count as inside, so a box contains itself.
    if (other.boxMin[i] < boxMin[i] || other.boxMax[i] > boxMax[i]) {
      return false;
    }
  }
  return true;
}

void finishSetMeshes() {
  if (g_setMeshesFinisher != nullptr) g_setMeshesFinisher();
}

void setSetMeshesFinisher(void (*finisher)()) { g_setMeshesFinisher = finisher; }
