/*
 * Wraps a device effect so that foliage drawing can load it, pick a technique and set constants by
 * name, with failures turned into booleans and texts. CArbEffect owns the device effect;
 * techniques and constants keep only a pointer to the CArbEffect and a handle found by Init, so
 * the CArbEffect must outlive them and they need a new Init after another Load. For a draw, Begin
 * opens a pass, constants changed inside it need CommitChanges, and End closes it. One file-level
 * matrix holds the view-projection product for all constants.
 */
#include "foliage/foliage_effect.h"

#include <cstring>

#include "foliage/foliage_device.h"
#include "foliage/foliage_shader_files.h"
#include "foliage/foliage_texture.h"
#include "render/mini3d.h"
#include "sys/d3d9/effect.h"

namespace {
// Kept transposed, ready for upload as it stands; it is the identity until
// StoreModelviewProjection first runs.
float g_modelViewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

CArbEffect::~CArbEffect() {
  if (m_effect != nullptr) m_effect->release();
}

// The file must be preloaded even when a compiled effect exists, since the source lookup comes
// first and its failure ends the load. An effect loaded earlier then stays in place.
bool CArbEffect::Load(const char* fileName, const std::vector<std::string>& defines,
                      std::string* error) {
  error->clear();
  m_fileName = fileName != nullptr ? fileName : "";
  ShaderFilesPreloader& files = shaderFilesPreloader();
  uint32_t size = 0;
  const uint8_t* source = files.findPreloadedFile(m_fileName.c_str(), &size);
  if (source == nullptr) {
    char text[1024];
    std::snprintf(text, sizeof text, "Shader file [%s] does not exist\n", m_fileName.c_str());
    *error = text;
    return false;
  }
  std::vector<SEffectMacro> macros = buildEffectMacros(defines);
  CompiledEffect compiled = files.getCompiledEffect(m_fileName.c_str(), defines);
  // The old effect goes before the new one is made, so a failed creation leaves effect() null.
  if (m_effect != nullptr) {
    m_effect->release();
    m_effect = nullptr;
  }
  ShaderIncludeHandler include;
  // Creation uses the device, so it runs under the render lock; compiled stays in scope until the
  // call has read its bytes.
  CMini3D::lockRender();
  HRESULT result =
      compiled != nullptr
          ? createEffect(foliageDevice(), compiled->data(), compiled->size(), macros.data(),
                         &include, &m_effect, error)
          : createEffect(foliageDevice(), source, size, macros.data(), &include, &m_effect, error);
  CMini3D::unlockRender();
  if (failed(result)) {
    // Callers can count on a text with each failure, even when createEffect gave none.
    if (error->empty()) *error = "effect creation failed\n";
    m_effect = nullptr;
    return false;
  }
  error->clear();
  return true;
}

bool CArbEffect::CommitChanges() { return m_effect != nullptr && !failed(m_effect->commitChanges()); }

bool CArbTechnique::Init(CArbEffect* effect, const char* name) {
  m_effect = effect;
  m_name = name;
  // -1 stands for a failed lookup, and Begin refuses it before it reaches the device effect.
  m_handle = effect != nullptr && effect->effect() != nullptr
                 ? effect->effect()->techniqueByName(name)
                 : -1;
  return m_handle >= 0;
}

bool CArbTechnique::Begin(int32_t pass) {
  CDeviceEffect* effect = m_effect != nullptr ? m_effect->effect() : nullptr;
  if (effect == nullptr || m_handle < 0) {
    foliageReport("CArbTechnique::Begin() failed for [%s]", m_name.c_str());
    return false;
  }
  int32_t passes = static_cast<int32_t>(effect->passCount(m_handle));
  // Passes count from 0: with 2 passes, 0 and 1 are accepted and 2 is reported.
  if (pass < 0 || pass >= passes) {
    foliageReport("CArbTechnique::Begin, only %d passes defined, cannot bind pass %d", passes, pass);
    return false;
  }
  uint32_t count = 0;
  if (failed(effect->setTechnique(m_handle)) || failed(effect->begin(&count, 1))) {
    foliageReport("CArbTechnique::Begin() failed for [%s]", m_name.c_str());
    return false;
  }
  if (failed(effect->beginPass(static_cast<uint32_t>(pass)))) {
    // begin() has succeeded by now, so it is closed here; a caller that gets false has no pass to
    // End().
    effect->end();
    foliageReport("CArbTechnique::Begin() failed for [%s]", m_name.c_str());
    return false;
  }
  return true;
}

bool CArbTechnique::End() {
  CDeviceEffect* effect = m_effect != nullptr ? m_effect->effect() : nullptr;
  if (effect == nullptr || failed(effect->endPass()) || failed(effect->end())) {
    foliageReport("CArbTechnique::End() failed\n");
    return false;
  }
  return true;
}

bool CArbEffectConstant::Init(CArbEffect* effect, const char* name) {
  m_effect = effect;
  m_name = name;
  m_handle = effect != nullptr && effect->effect() != nullptr
                 ? effect->effect()->parameterByName(name)
                 : -1;
  return m_handle >= 0;
}

// Shared by the setters for one to four floats, with what naming the caller in the report.
bool CArbEffectConstant::setFloats(const float* values, uint32_t count, const char* what) {
  CDeviceEffect* effect = m_effect != nullptr ? m_effect->effect() : nullptr;
  if (effect == nullptr || failed(effect->setFloats(m_handle, values, count))) {
    foliageReport("%s failure for [%s]", what, m_name.c_str());
    return false;
  }
  return true;
}

bool CArbEffectConstant::Set1f(float x) { return setFloats(&x, 1, "Set1f()"); }

bool CArbEffectConstant::Set2f(float x, float y) {
  // Padded with zeros to a whole float4, whereas Set2fv sends just its two floats.
  const float v[4] = {x, y, 0, 0};
  return setFloats(v, 4, "Set2f()");
}

bool CArbEffectConstant::Set2fv(const float* xy) {
  if (xy == nullptr) return setFloats(nullptr, 0, "Set2fv()");
  return setFloats(xy, 2, "Set2fv()");
}

bool CArbEffectConstant::Set3fv(const float* xyz) {
  if (xyz == nullptr) return setFloats(nullptr, 0, "Set3fv()");
  // The input holds three floats; the copy supplies the fourth, so nothing is read past xyz[2].
  const float v[4] = {xyz[0], xyz[1], xyz[2], 0};
  return setFloats(v, 4, "Set3fv()");
}

bool CArbEffectConstant::Set4f(float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  return setFloats(v, 4, "Set4f()");
}

bool CArbEffectConstant::Set4fv(const float* xyzw) { return setFloats(xyzw, 4, "Set4fv()"); }

bool CArbEffectConstant::Set4fvArray(const float* vectors, uint32_t count) {
  CDeviceEffect* effect = m_effect != nullptr ? m_effect->effect() : nullptr;
  if (effect == nullptr || failed(effect->setVectorArray(m_handle, vectors, count))) {
    foliageReport("Set4f() failure for [%s]", m_name.c_str());
    return false;
  }
  return true;
}

bool CArbEffectConstant::SetMatrix(const float* matrix, bool transposed) {
  CDeviceEffect* effect = m_effect != nullptr ? m_effect->effect() : nullptr;
  if (effect == nullptr ||
      failed(transposed ? effect->setMatrixTranspose(m_handle, matrix)
                        : effect->setMatrix(m_handle, matrix))) {
    foliageReport("SetMatrix() failure for [%s]", m_name.c_str());
    return false;
  }
  return true;
}

bool CArbEffectConstant::SetMatrixIndex(const float* matrix, uint32_t index) {
  CDeviceEffect* effect = m_effect != nullptr ? m_effect->effect() : nullptr;
  if (effect == nullptr || failed(effect->setMatrixArray(m_handle, index, matrix, 1))) {
    foliageReport("SetMatrixIndex() failure for [%s]", m_name.c_str());
    return false;
  }
  return true;
}

bool CArbEffectConstant::SetModelviewProjectionMatrix() {
  CDeviceEffect* effect = m_effect != nullptr ? m_effect->effect() : nullptr;
  // Uses setMatrix, as given, because the stored matrix is transposed already.
  if (effect == nullptr || failed(effect->setMatrix(m_handle, g_modelViewProjection))) {
    foliageReport("SetModelviewProjectionMatrix() failure for [%s]", m_name.c_str());
    return false;
  }
  return true;
}

bool CArbEffectConstant::SetTexture(const CArbTexture& texture) {
  CDeviceEffect* effect = m_effect != nullptr ? m_effect->effect() : nullptr;
  if (effect == nullptr || failed(effect->setTexture(m_handle, texture.texture()))) {
    foliageReport("SetTexture() failure for [%s]", m_name.c_str());
    return false;
  }
  return true;
}

bool CArbEffectConstant::SetTexture(IRenderBaseTexture* texture) {
  CDeviceEffect* effect = m_effect != nullptr ? m_effect->effect() : nullptr;
  if (effect == nullptr || failed(effect->setTexture(m_handle, texture))) {
    foliageReport("SetTexture(d3d) failure for [%s]", m_name.c_str());
    return false;
  }
  return true;
}

// Call it when view or projection changes, before the constants are set: a constant gets the new
// product only through its next SetModelviewProjectionMatrix.
void CArbEffectConstant::StoreModelviewProjection(const float* view, const float* projection) {
  float product[16];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += view[r * 4 + k] * projection[k * 4 + c];
      product[r * 4 + c] = sum;
    }
  }
  for (int r = 0; r < 4; ++r) {
    // Rows become columns: the translation of a row-vector product, in elements 12 to 14, lands in
    // elements 3, 7 and 11.
    for (int c = 0; c < 4; ++c) g_modelViewProjection[r * 4 + c] = product[c * 4 + r];
  }
}
