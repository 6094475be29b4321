// Fuzz target: received packets and convex hulls from mesh data. The first
// byte picks:
//   even  the bytes as a received datagram, decoded against a registry that
//         holds the entity property packet (decodePacket, then the packet's
//         byte swap)
//   odd   the bytes as mesh data (a vertex count, a triangle count, then
//         vertices as floats and triangles as 16-bit indices) made into a
//         convex geom and a mesh mass
// A finding is a crash, a sanitizer report or a fatal error other than the
// shape checks the convex builder and the mass calculation stop on.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dynamics/convex_geom.h"
#include "dynamics/geom.h"
#include "dynamics/mass.h"
#include "entity/entity_property_packet.h"
#include "entity/packet.h"
#include "fuzz_support.h"

namespace {

const char* const kExpected[] = {
    "rbxConvex::setParams - *",
    "Non-Positive vertex or face count in mesh mass calculation",
    "rbMassSetTrimesh - index *",
    "Mass is negative",
    // The mass check stops on a mesh whose inertia is not positive definite
    // (flat, inside-out or NaN vertices): a designed stop of the physics,
    // which the model loaders are to keep such meshes from reaching.
    "I is not positive definite",
    nullptr,
};

void decodeDatagram(const uint8_t* data, int32_t size) {
  static CPacketRegistry registry;
  static bool registered = false;
  if (!registered) {
    CPacket_CEntityProperty::registerClass(registry);
    registered = true;
  }
  int32_t remaining = size;
  const uint8_t* at = data;
  for (int32_t packets = 0; packets < 64 && remaining > 0; ++packets) {
    std::unique_ptr<CPacket> packet;
    const int32_t before = remaining;
    const uint32_t token = size > 0 ? data[0] : 0;
    if (decodePacket(registry, at, remaining, token, packet) != 0 || packet == nullptr) return;
    packet->swapBytes();
    at += before - remaining;
  }
}

void buildHull(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int32_t vertexCount = data[0] % 64;
  const int32_t triangleCount = data[1] % 64;
  data += 2;
  size -= 2;
  std::vector<float> vertices(static_cast<size_t>(vertexCount) * 3);
  std::vector<uint16_t> triangles(static_cast<size_t>(triangleCount) * 3);
  const size_t vertexBytes = vertices.size() * sizeof(float);
  const size_t triangleBytes = triangles.size() * sizeof(uint16_t);
  if (size < vertexBytes + triangleBytes) return;
  if (vertexBytes > 0) std::memcpy(vertices.data(), data, vertexBytes);
  if (triangleBytes > 0) std::memcpy(triangles.data(), data + vertexBytes, triangleBytes);
  char message[128];
  int32_t warning = 0;
  rbxGeom* geom = rbCreateConvex(nullptr, vertices.data(), vertexCount, triangles.data(),
                                 triangleCount, message, &warning);
  if (geom != nullptr) rbGeomDestroy(geom);
  rbMass mass;
  rbMassSetTrimesh(&mass, 1.0f, vertices.data(), vertexCount, triangles.data(), triangleCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  fuzz::g_expectedFatals = kExpected;
  try {
    if ((data[0] & 1) == 0) {
      decodeDatagram(data + 1, static_cast<int32_t>(size - 1));
    } else {
      buildHull(data + 1, size - 1);
    }
  } catch (const fuzz::SExpectedFatal&) {
  }
  return 0;
}
