// Fuzz target: texture files (".tex", version 7) and material files
// (".mtb"), on the drawing layer started over the recording device, whose
// texture cache gives a missing texture a 64 x 64 placeholder. The first
// byte picks:
//   bit 0 clear  a texture read from memory into a texture entry (uploaded
//                to the device), at full detail or, with bit 1, at the
//                reduced detail that drops the top level
//   bit 0 set    a material read from memory into the material cache: its
//                body and, the device being there, its shader-set block
//                (programs made on the device); then its textures cached and
//                its shader values registered, and, with bit 1, the material
//                selected for drawing
// The textures files name are TGA and DDS images only through the texture
// cache, whose readers image_file_fuzz covers. A finding is a crash, a
// sanitizer report or a fatal error other than the readers' refusals of
// damaged files, selection's stop on a material whose shader sets do not
// cover its geometry and the device's stops on the formats it holds no
// texture of (run with -detect_leaks=0: what a refused file leaves behind is
// the fatal error's to free, which ends the process).

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "fuzz_support.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/material_select.h"
#include "render/mini3d_test_util.h"
#include "render/shader_sets.h"
#include "render/texture_cache.h"
#include "render/texture_entry.h"

namespace {

const char* const kExpected[] = {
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
    "Corrupt skipping asset build dependency list",
    // The shader-set block after the body.
    "Unable to read the shader-set block's *",
    "Shader-set block with *",
    "Unable to read material version number.",
    "Incorrect material version number.  Mine is *",
    "Shader-set entry *",
    "Too many entries in the shader set of material id *",
    "Can't register vertex shader.  *",
    "Can't register pixel shader.  *",
    "CShaderProgramBase::loadMicrocodeBinary - *",
    "Material '*",
    // The device holds no paletted texture (formats 1 and 8) and no format
    // 53: the file reader accepts them for the platforms that do.
    "Invalid format",
    "Can't allocate a texture on the video card.  Please lower your graphics settings.",
    nullptr,
};

// The drawing layer on the recording device with a texture cache whose
// missing textures are placeholders, started once for the run.
class CTextureWorld : public CMini3DTest {
 public:
  void TestBody() override {}
  void start() {
    SetUp();
    fuzz::enterScratchFolder("fuzz_texture");
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(64);
    startGraphics();
  }
};

void readTexture(CInStream& in, uint8_t mode) {
  g_textureDetail = (mode & 2) != 0 ? 2 : 1;
  STextureEntry entry;
  entry.clear();
  if (entry.loadOptimized("fuzz.tex", &in)) entry.canSkipTopMip();
  entry.release();
  g_textureDetail = 1;
}

void readMaterial(CInStream& in, uint8_t mode) {
  CMaterialGen3* material = CMaterialCache::allocateMaterial();
  CMaterialCache::addReference(material);
  material->loadBinary(&in);
  String error;
  CStrList warnings;
  String description;
  material->getDescription(&description);
  if (material->load(true, 0, &error, &warnings) && (mode & 2) != 0) {
    material->select();
    deselectMaterial();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  static CTextureWorld* world = [] {
    CTextureWorld* made = new CTextureWorld;
    made->start();
    return made;
  }();
  (void)world;
  fuzz::g_expectedFatals = kExpected;
  static const uint8_t kNothing = 0;
  CInStreamMemory in(size > 1 ? data + 1 : &kNothing, static_cast<int32_t>(size - 1));
  try {
    if ((data[0] & 1) == 0) {
      readTexture(in, data[0]);
    } else {
      readMaterial(in, data[0]);
    }
  } catch (const fuzz::SExpectedFatal&) {
  }
  deselectMaterial();
  while (CMaterialCache::getCount() > 0) {
    CMaterialGen3* material = CMaterialCache::getCachedMaterial(CMaterialCache::getCount() - 1);
    material->references = 1;
    CMaterialCache::removeReference(material);
  }
  freeAutoGenShaders();
  CMini3D::freeTextureCache();
  CMini3D::allocTextureCache(64);
  CMini3D::clearMaterialVariables();
  g_recordingLog.clear();
  return 0;
}
