// Fuzz target: model files (".smb"). The first byte's bit 0 picks how the
// rest is read:
//   0  from memory: the header, then every render part's data
//   1  written as "models\fuzz.smb" and loaded by name (CModel::load)
// A loaded model's materials are cached (their textures are asked for in the
// working folder, which holds none), its parts placed at a few times (frames
// of animated models), their bounds joined, each part looked up by name and
// its memory measured. The bit 1 reads the header a second time from the
// same bytes, as streaming does. A finding is a crash, a sanitizer report or
// a fatal error other than the loader's refusals of damaged files (run with
// -detect_leaks=0: what a refused file leaves behind is the fatal error's to
// free, which ends the process).

#include <cstdint>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "fuzz_support.h"
#include "render/material_cache.h"
#include "scene/model.h"

namespace {

const char* const kExpected[] = {
    "CCollisionMesh::loadBinary - Bad version *",
    "CBoundingVolumeTree::loadBinary - *",
    "CModel::loadHeader - Streaming, but part counts do not match",
    "CMesh::loadHeader - *",
    "CRenderPacket::loadBinary - *",
    "CRenderPacket::loadData - *",
    "CRenderPacket::getVertexSize - *",
    "Unable to find vertex description",
    "CMorphTarget::loadHeader - *",
    "CMorphTarget::loadData - *",
    "CMorphTarget::setMorphCount - -*",
    "Corrupt skipping asset build dependency list",
    // The materials the model stores.
    "CMaterialCache::readMaterial - *",
    "Can't cache material '*",
    "The material '*",
    "Unexpected end of material data reading the *",
    "Material texture count of *",
    "Material transform count of *",
    "Material variable count of *",
    "Material variable value count of *",
    "Wrong material version *",
    "Material texture file name '*",
    "Material texture stage *",
    "Damaged texture transform *",
    // The texture transforms' own version checks.
    "Invalid C2DTransform version *",
    "Wrong CWaveformControl binary version",
    nullptr,
};

const uint8_t kNothing = 0;

void emptyMaterialCache() {
  while (CMaterialCache::getCount() > 0) {
    CMaterialGen3* material = CMaterialCache::getCachedMaterial(CMaterialCache::getCount() - 1);
    material->references = 1;
    CMaterialCache::removeReference(material);
  }
}

void useModel(CModel& model, uint8_t seed) {
  String error;
  CStrList warnings;
  model.cacheMaterials(&error, &warnings, 0);
  const int32_t total = model.getTotalPartCount();
  std::vector<CXform> transforms(static_cast<size_t>(total > 0 ? total : 1));
  std::vector<uint8_t> visible(static_cast<size_t>(total > 0 ? total : 1));
  for (int32_t i = 0; i < total; ++i) visible[static_cast<size_t>(i)] = uint8_t((seed >> (i % 8)) & 1);
  for (const float time : {0.0f, 0.5f, 1.75f, float(model.frameCount) + 2.0f}) {
    model.computeAllPartToWorld(time, transforms.data());
    CBoundingBox box;
    model.unionPartBounds(box, transforms.data(), visible.data());
    model.unionPartBounds(box, nullptr, nullptr);
  }
  for (int32_t part = 0; part < total; ++part) {
    const char* name = model.getPartName(part);
    if (name != nullptr) {
      model.findCollisionPart(name);
      model.findTagPart(name);
    }
    CXform out;
    model.computePartToWorld(out, part, 0.25f);
    if (part < model.getPartCount() + model.collisionPartCount) {
      CBoundingBox box;
      model.getPartBounds(box, part);
    }
    if (part < model.getPartCount()) model.getPartMaterial(part);
  }
  model.getCollisionMesh(-1);
  for (int32_t i = 0; i < model.materialCount; ++i) model.getPaletteMaterial(i);
  model.getMaterialRenderFlags();
  model.getMemorySize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  static const bool started = [] {
    fuzz::enterScratchFolder("fuzz_model");
    return true;
  }();
  (void)started;
  fuzz::g_expectedFatals = kExpected;
  const uint8_t mode = data[0];
  const uint8_t* payload = size > 1 ? data + 1 : &kNothing;
  const int32_t payloadSize = static_cast<int32_t>(size - 1);
  {
    CModel model;
    try {
      String error;
      bool loaded = false;
      if ((mode & 1) == 0) {
        CInStreamMemory in(payload, payloadSize);
        loaded = model.loadHeader(&in, &error);
        if (loaded) model.loadPartData(&in);
      } else if (fuzz::writeScratchFile("models/fuzz.smb", payload, static_cast<size_t>(payloadSize))) {
        CStrList warnings;
        loaded = model.load("fuzz", &error, &warnings);
      }
      if (loaded && (mode & 2) != 0) {
        // Streaming reads the header block again into the same model.
        CInStreamMemory again(payload, payloadSize);
        loaded = model.loadHeader(&again, &error);
      }
      if (loaded) useModel(model, mode);
    } catch (const fuzz::SExpectedFatal&) {
    }
    model.freeMemory();
  }
  emptyMaterialCache();
  return 0;
}
