/*
 * Takes the place of a graphics device in tests: each call is logged as text, and the draw and
 * bind calls report success. The scope class installs a device for the life of one object and puts
 * the former one back, so scopes nest.
 */
#pragma once

// Test helper: a geometry device that records what the kit hands it.

#include <cstdint>
#include <string>
#include <vector>

#include "treekit/geometry_buffer.h"

struct SRecordingGeometryDevice : CArbGeometryDevice {
  std::vector<std::string> calls;
  // Starts at 1 because create answers 0 for a refusal.
  uint32_t nextHandle = 1;
  bool refuse = false;
  int32_t uploadedVertices = -1;
  int32_t uploadedIndices = -1;

  uint32_t create(const CArbGeometryBuffer& buffer) override {
    calls.push_back("create");
    // The refused call is already in the log, but the recorded counts keep their earlier values.
    if (refuse) return 0;
    uploadedVertices = buffer.VertexCount();
    uploadedIndices = buffer.IndexCount();
    return nextHandle++;
  }
  void destroy(uint32_t handle) override { calls.push_back("destroy " + std::to_string(handle)); }
  bool bind(uint32_t handle, bool indices) override {
    calls.push_back("bind " + std::to_string(handle) + (indices ? " indexed" : ""));
    return true;
  }
  void unbind() override { calls.push_back("unbind"); }
  bool drawArrays(uint32_t handle, int32_t primitive, int32_t first, int32_t count) override {
    calls.push_back("arrays " + std::to_string(primitive) + " " + std::to_string(first) + " " + std::to_string(count));
    return true;
  }
  bool drawIndexed(uint32_t handle, int32_t primitive, int32_t first, int32_t count) override {
    calls.push_back("indexed " + std::to_string(primitive) + " " + std::to_string(first) + " " + std::to_string(count));
    return true;
  }
};

class CScopedGeometryDevice {
 public:
  // The former device is read in the initialiser, before the body replaces it.
  explicit CScopedGeometryDevice(CArbGeometryDevice* device) : m_previous(getArbGeometryDevice()) {
    setArbGeometryDevice(device);
  }
  ~CScopedGeometryDevice() { setArbGeometryDevice(m_previous); }

 private:
  CArbGeometryDevice* m_previous;
};
