// Fuzz target: render packets and meshes in their file form, on the drawing
// layer started over the recording device (so that loading also makes the
// device's vertex and index buffers). The first byte picks:
//   bit 0 clear  a packet: loadBinary, then loadData
//   bit 0 set    a mesh: loadHeader (its box, then the packet), then loadData
//   bit 1 set    the loaded packet is then drawn in a scene
//   bit 2 set    its device buffers are made again, then its data handed over
//                again as one block (as streaming does)
// A finding is a crash, a sanitizer report or a fatal error other than the
// loaders' refusals of damaged data and the drawing layer's stop on a
// storage-only layout (run with -detect_leaks=0: what a refused file leaves
// behind is the fatal error's to free, which ends the process).

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/io/memory_stream.h"
#include "fuzz_support.h"
#include "render/frame_cycle.h"
#include "render/mesh.h"
#include "render/mini3d_test_util.h"
#include "render/render_packet.h"

namespace {

const char* const kExpected[] = {
    "CRenderPacket::loadBinary - *",
    "CRenderPacket::loadData - *",
    "CRenderPacket::getVertexSize - *",
    "Unable to find vertex description",
    "CMesh::loadHeader - *",
    "CMorphTarget::loadHeader - *",
    "CMorphTarget::loadData - *",
    "CMorphTarget::setMorphCount - -*",
    // A packet of a storage-only layout is not drawable (the loaders of the
    // files that hold such packets never hand them to drawing).
    "CRenderPacket::renderPacketList - Rendering undefined type",
    "Can't set vertex declaration",
    nullptr,
};

// The drawing layer on the recording device, started once for the run.
class CPacketWorld : public CMini3DTest {
 public:
  void TestBody() override {}
  void start() {
    SetUp();
    startGraphics();
  }
};

void usePacket(CRenderPacket& packet, uint8_t mode) {
  if ((mode & 4) != 0) {
    packet.reloadDeviceBuffers();
    const size_t vertexBytes = static_cast<size_t>(packet.vertexCount) * packet.getVertexSize();
    const size_t faceBytes = static_cast<size_t>(packet.faceCount) * 6;
    std::vector<uint8_t> block(vertexBytes + faceBytes + 1);
    if (vertexBytes > 0) std::memcpy(block.data(), packet.vertexData, vertexBytes);
    if (faceBytes > 0) std::memcpy(block.data() + vertexBytes, packet.faceData, faceBytes);
    packet.setData(block.data());
  }
  if ((mode & 2) != 0 && APIDLLbeginScene() == 1) {
    CRenderPacket* list[1] = {&packet};
    try {
      CRenderPacket::renderPacketList(list, 1);
    } catch (const fuzz::SExpectedFatal&) {
    }
    APIDLLendScene();
  }
  uint32_t objectBytes = 0, dataBytes = 0;
  packet.getRecordInfo(&objectBytes, &dataBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  static CPacketWorld* world = [] {
    CPacketWorld* made = new CPacketWorld;
    made->start();
    return made;
  }();
  (void)world;
  fuzz::g_expectedFatals = kExpected;
  static const uint8_t kNothing = 0;
  const uint8_t mode = data[0];
  CInStreamMemory in(size > 1 ? data + 1 : &kNothing, static_cast<int32_t>(size - 1));
  CMesh mesh;
  try {
    if ((mode & 1) == 0) {
      mesh.loadBinary(&in);
    } else {
      mesh.loadHeader(&in);
    }
    mesh.loadData(&in);
    usePacket(mesh, mode);
  } catch (const fuzz::SExpectedFatal&) {
  }
  mesh.free();
  g_recordingLog.clear();
  return 0;
}
