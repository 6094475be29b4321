// The forest's drawing: per part one technique, the shared buffer bound
// once, per type the type's constants, per visible instance its constants,
// one commit and one draw. The whole device state is captured before and
// applied after each pass, so the renderer finds what it left.

#include <cmath>
#include <cstring>

#include "foliage/foliage_device.h"
#include "foliage/foliage_math.h"
#include "foliage/forest.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"

namespace {

// Degrees are divided by this to give radians, so 180 becomes about 3.14159; the kit camera angles
// and the wind's leaf angles both go through it before they reach the effect.
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kTwoPi = 6.2831855f;

// Row-vector product: out = a x b.
void multiply(const float a[16], const float b[16], float out[16]) {
  float result[16];
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int32_t k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
      result[r * 4 + c] = sum;
    }
  }
  std::memcpy(out, result, sizeof result);
}

// The inverse of a rigid row-vector view matrix (rotation and translation).
void invertRigid(const float m[16], float out[16]) {
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) out[r * 4 + c] = m[c * 4 + r];
    out[r * 4 + 3] = 0.0f;
  }
  for (int32_t c = 0; c < 3; ++c) {
    // The new translation is the old one, negated and taken through the transposed rotation, so
    // the loop above has to have filled out first. With no rotation, a translation of (5, 0, 2)
    // gives (-5, 0, -2).
    out[12 + c] = -(m[12] * out[0 + c] + m[13] * out[4 + c] + m[14] * out[8 + c]);
  }
  out[15] = 1.0f;
}

// Widens a 4-row, 3-column matrix to 4 x 4 with a zero fourth column.
void widen(const float in[12], float out[16]) {
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 3; ++c) out[r * 4 + c] = in[r * 3 + c];
    out[r * 4 + 3] = 0.0f;
  }
}

// A device state block of all state, captured; null when the device has
// none to give.
IRenderStateBlock* captureState() {
  IRenderDevice* device = foliageDevice();
  if (device == nullptr) return nullptr;
  IRenderStateBlock* block = nullptr;
  if (failed(device->createStateBlock(kStateBlockAll, &block)) || block == nullptr) return nullptr;
  block->capture();
  return block;
}

void restoreState(IRenderStateBlock* block) {
  // Null is accepted, so a pass that got no block can still end with this call.
  if (block == nullptr) return;
  applyFoliageStateBlock(block);
  block->release();
}

}  // namespace

// The result takes a texture coordinate to clip space, applies the given matrix there and returns
// to texture space. In the first step u = 0, v = 0 becomes x = -1, y = 1, and the last step takes
// x = -1, y = 1 back to 0, 0; v is flipped because it runs down while clip y runs up.
void CForest::makeShadowTextureMatrix(const float matrix[16], float out[16]) {
  static const float kTextureToClip[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  static const float kClipToTexture[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
  float left[16];
  multiply(kTextureToClip, matrix, left);
  multiply(left, kClipToTexture, out);
}

bool CForest::beginTechnique(int32_t technique) {
  // Counter and log are updated before Begin() runs, so they include a technique whose Begin()
  // returns false. The calling pass ends the technique itself.
  ++m_stats.techniqueBegins;
  if (techniqueLog != nullptr) techniqueLog->push_back(kForestTechniqueNames[technique]);
  return m_techniques[technique].Begin(0);
}

// These are called while a technique is active, so the values take effect for a draw only after
// the caller's m_effect.CommitChanges().
void CForest::setInstanceConstants(const STreeInstance& instance) {
  m_constants[kConstTreePos].Set3fv(instance.position);
  m_constants[kConstTreeRotationTrig].Set4fv(instance.rotationTrig);
  m_constants[kConstTreeScale].Set1f(instance.scale);
  m_constants[kConstWindMatrixOffset].Set1f(instance.windMatrixOffset);
}

// partMask picks the parts: 1 branches, 2 leaf cards and leaf meshes, 4 fronds, 8 billboards, so 5
// draws branches and fronds. Light, fog and wind constants are set whatever the mask holds, since
// the parts share them. The order of the parts matters, because they also share the self-shadow
// slot and the face culling mode.
void CForest::render(int32_t partMask, bool receiveShadows, const SForestShadowRecord* shadows) {
  float origin[3] = {};
  CMini3D::setMatrixTranslationFromCamera(origin);
  IRenderStateBlock* block = captureState();
  initRenderStates();

  // All three conditions must hold, the last because the effect is compiled with or without shadow
  // receiving according to m_receiveShadowMaps.
  if (receiveShadows && shadows != nullptr && m_receiveShadowMaps) {
    int32_t widths[2] = {0, 0};
    IRenderBaseTexture* maps[2] = {nullptr, nullptr};
    // Without the hook both maps stay null and both widths 0, and these are what the effect is
    // given.
    if (shadowTargetTexture) {
      maps[0] = shadowTargetTexture(shadows->shadowTarget, &widths[0]);
      maps[1] = shadowTargetTexture(shadows->detailShadowTarget, &widths[1]);
    }
    m_constants[kConstTrapezoidalShadowMap].SetTexture(maps[0]);
    m_constants[kConstTrapezoidalShadowDetailMap].SetTexture(maps[1]);
    float matrix[16];
    makeShadowTextureMatrix(shadows->trapezoid, matrix);
    m_constants[kConstTrapezoidalFromClip].SetMatrix(matrix, true);
    makeShadowTextureMatrix(shadows->detailTrapezoid, matrix);
    m_constants[kConstDetailTrapezoidalFromClip].SetMatrix(matrix, true);
    m_constants[kConstWorldToLightWithoutProjection].SetMatrix(shadows->worldToLight, false);
    // With row vectors the world-to-light step comes first and the projection second; swapping the
    // arguments would give a different matrix.
    multiply(shadows->worldToLight, shadows->lightProjection, matrix);
    m_constants[kConstWorldToLightWithProjection].SetMatrix(matrix, true);
    m_constants[kConstShadowDetailDistanceRamp].Set2fv(shadows->detailDistanceRamp);
    m_constants[kConstShadowMapSize].Set2f(static_cast<float>(widths[0]), static_cast<float>(widths[1]));
    m_constants[kConstShadowBias].Set2f(0.00024414063f, 0.0009765625f);
  }

  for (int32_t i = 0; i < 3; ++i) {
    // The 0 to 255 colour is brought to 0 to 1, so 127.5 becomes 0.5. The sun direction points
    // towards the ground and the effect is given its opposite: (0.707, 0, -0.707) becomes (-0.707,
    // 0, 0.707).
    m_lightDiffuse[i] = lighting.ambientColor[i] / 255.0f;
    m_lightDir[i] = -lighting.sunDirection[i];
  }
  // Wireframe turns alpha testing off as well, whatever m_alphaTesting says.
  setAlphaTesting(m_alphaTesting && !m_wireframe);
  setFillMode(m_wireframe ? 1 : 0);

  const float lightDiffuse[4] = {m_lightDiffuse[0], m_lightDiffuse[1], m_lightDiffuse[2], 1.0f};
  m_constants[kConstLightDiffuse].Set4fv(lightDiffuse);
  m_constants[kConstLightDiffuse2].Set4fv(lightDiffuse);
  m_constants[kConstLightDir].Set3fv(m_lightDir);
  m_constants[kConstModelViewProj].SetModelviewProjectionMatrix();
  m_constants[kConstFogColor].Set4fv(m_fogColour);
  // The third value is the length of the fog range, so the defaults 300 and 2000 send 1700 with
  // them.
  m_constants[kConstFogParams].Set4f(m_fogStart, m_fogEnd, m_fogEnd - m_fogStart, 1.0f - g_mini3d.fogMax);
  const float ambient[4] = {lighting.outdoorAmbient[0], lighting.outdoorAmbient[1], lighting.outdoorAmbient[2], 1.0f};
  m_constants[kConstMaterialAmbient].Set4fv(ambient);
  uploadWindMatrices();

  setFaceCulling(0);
  m_constants[kConstSelfShadowMap].SetTexture(m_selfShadow);
  setFaceCulling(2);

  if ((partMask & 1) != 0) {
    m_constants[kConstSelfShadowMap].SetTexture(m_selfShadow);
    // The flag has to follow each direct binding, because setSelfShadowMap() goes by it alone when
    // it decides whether to change the texture.
    m_selfShadowBound = true;
    renderBranches(kTechBranches, false);
  }
  m_constants[kConstCompositeDiffuseLeafMap].SetTexture(m_compositeLeafDiffuse);
  m_constants[kConstCompositeNormalLeafMap].SetTexture(m_normalMaps ? m_compositeLeafNormal : m_flatNormalMap);
  setFaceCulling(0);
  if ((partMask & 2) != 0) {
    renderLeafCards(kTechLeafCards, nullptr);
    renderLeafMeshes(kTechLeafMeshes);
  }
  if ((partMask & 4) != 0) {
    // The branch pass may have left m_white in this slot after a type without a self-shadow, so
    // the real map is bound again before the fronds.
    m_constants[kConstSelfShadowMap].SetTexture(m_selfShadow);
    m_selfShadowBound = true;
    renderFronds(kTechFronds, false);
  }
  unbindTextureStage(1);
  if ((partMask & 8) != 0) {
    m_constants[kConstBillboardDiffuseMap].SetTexture(m_billboardDiffuse);
    m_constants[kConstBillboardNormalMap].SetTexture(m_billboardNormal);
    setBillboardLighting();
    // Element 0 is addressed below, which is not allowed on an empty vector.
    if (!m_billboardImages.empty()) {
      m_constants[kConst360TexCoords].Set4fvArray(m_billboardImages[0].data(),
                                                  static_cast<uint32_t>(m_billboardImages.size()));
    }
    renderBillboards(0);
    if (m_support360) renderBillboards(1);
  }
  // The shadow maps are textures of render targets, and Direct3D 9 does not allow a target to be
  // sampled while it is drawn to. Clearing both slots keeps the effect from holding them when the
  // next shadow pass renders.
  m_constants[kConstTrapezoidalShadowMap].SetTexture(static_cast<IRenderBaseTexture*>(nullptr));
  m_constants[kConstTrapezoidalShadowDetailMap].SetTexture(static_cast<IRenderBaseTexture*>(nullptr));
  restoreState(block);
}

// Branches and fronds share this walk: for each tree type the cull engine hands out the visible
// instances one by one, and each is drawn as one strip from the shared buffer. The shadow pass
// leaves out the normal and detail maps, material and self-shadow, and keeps the branch diffuse
// map.
void CForest::renderIndexedPart(int32_t technique, bool branches, bool shadowPass) {
  CArbTightlyPackedBuffer& buffer = branches ? m_branchBuffer : m_frondBuffer;
  if (buffer.VertexCount() == 0 || buffer.IndexCount() == 0 || m_treeTypes.empty()) return;
  bool bound = false;
  for (CArborKitWrapper* type : m_treeTypes) {
    if (!(branches ? type->hasBranches() : type->hasFronds())) continue;
    STreeInstance* instance = m_cullEngine.FirstInstance(type->typeIndex());
    if (instance == nullptr) continue;
    // The technique and buffer are begun only at the first type with a visible instance, so a view
    // without any costs no technique change. The same flag decides below whether there is anything
    // to end.
    if (!bound) {
      beginTechnique(technique);
      buffer.Bind(true);
      bound = true;
    }
    const SArbDrawData& data = type->drawData();
    if (branches) {
      m_constants[kConstBranchDiffuseMap].SetTexture(type->branchTexture(eLayerDiffuse));
    }
    if (!shadowPass) {
      if (branches) {
        // A tree without a bark normal map has an empty slot, which the
        // effect would read as a zero normal and draw the bark unlit: it
        // takes the flat normal map, as an empty detail slot takes no_detail.
        const CArbTexture& normal = type->branchTexture(eLayerNormal);
        m_constants[kConstBranchNormalMap].SetTexture(m_normalMaps && normal.IsValid() ? normal : m_flatNormalMap);
        const CArbTexture& detail = type->branchTexture(eLayerDetail);
        m_constants[kConstBranchDetailMap].SetTexture(detail.IsValid() ? detail : m_noDetail);
      }
      const int32_t material = branches ? CArborKitWrapper::eBranchMaterial : CArborKitWrapper::eFrondMaterial;
      m_constants[kConstMaterialDiffuse].Set4fv(type->material(material).diffuse);
      // The part's own scalar, the type's common scalar 0 and the forest-wide scale multiply: 0.8,
      // 0.5 and 1 give 0.4. Branches use scalar 1, fronds 2 and leaves 3.
      m_constants[kConstDiffuseScale].Set1f(type->lightScalar(branches ? 1 : 2) * type->lightScalar(0) *
                                            m_lightScale);
      setSelfShadowMap(branches ? type->branchSelfShadow() : type->frondSelfShadow());
    }
    const int32_t* starts = branches ? data.branchStripStart : data.frondStripStart;
    const int32_t* lengths = branches ? data.branchStripLength : data.frondStripLength;
    const int32_t levels = lengths != nullptr ? kitArrayCount(lengths) : 0;
    for (; instance != nullptr; instance = m_cullEngine.NextInstance()) {
      const int32_t level = branches ? instance->branchLevel : instance->frondLevel;
      if (level >= levels || lengths[level] <= 0) continue;
      setAlphaFunction(1, branches ? instance->branchAlphaTest : instance->frondAlphaTest);
      setInstanceConstants(*instance);
      m_constants[kConstBranchLodValues].Set2f(instance->lod, branches ? type->branchLodFade() : type->frondLodFade());
      // The technique is already active, so the type's and instance's constants reach the device
      // only through this call. It must stay after the last constant is set and before the draw.
      m_effect.CommitChanges();
      buffer.DrawIndexed(eArbTriangleStrip, starts[level], lengths[level]);
      ++m_stats.drawCalls;
      // A strip of n indices makes n - 2 triangles, so 10 indices add 8.
      m_stats.triangles += static_cast<uint32_t>(lengths[level] - 2);
      // Only the branch pass counts instances, so a tree with both branches and fronds is not
      // counted twice.
      if (branches) ++m_stats.instances;
    }
  }
  if (bound) {
    buffer.Unbind();
    m_techniques[technique].End();
  }
}

void CForest::renderBranches(int32_t technique, bool shadowPass) { renderIndexedPart(technique, true, shadowPass); }

void CForest::renderFronds(int32_t technique, bool shadowPass) { renderIndexedPart(technique, false, shadowPass); }

// Leaf cards are drawn unindexed and leaf meshes indexed, which is why only the meshes need an
// index count and why Bind() gets !cards. lightAngles matters for cards alone: when given, it
// replaces the camera angles.
void CForest::renderLeafPart(int32_t technique, bool cards, const float* lightAngles) {
  CArbTightlyPackedBuffer& buffer = cards ? m_leafCardBuffer : m_leafMeshBuffer;
  if (buffer.VertexCount() == 0 || (!cards && buffer.IndexCount() == 0)) return;
  bool bound = false;
  for (CArborKitWrapper* type : m_treeTypes) {
    if (!(cards ? type->hasLeafCards() : type->hasLeafMeshes())) continue;
    STreeInstance* instance = m_cullEngine.FirstInstance(type->typeIndex());
    if (instance == nullptr) continue;
    CArbEffectConstant& scalars = m_constants[cards ? kConstLeafAngleScalarsCards : kConstLeafAngleScalarsMeshes];
    if (!bound) {
      beginTechnique(technique);
      buffer.Bind(!cards);
      bound = true;
      // With leavesOnly set, the call returns before it reads its last argument, so the 0 chooses
      // nothing here.
      if (cards) setCameraConstants(true, lightAngles, 0);
      uploadLeafAngles(m_constants[kConstLeafAngles]);
      m_constants[kConstLeafLightingAdjust].Set1f(type->GetLeafLightingAdjustment());
    }
    m_constants[kConstMaterialDiffuse].Set4fv(type->material(CArborKitWrapper::eLeafMaterial).diffuse);
    m_constants[kConstDiffuseScale].Set1f(type->lightScalar(3) * type->lightScalar(0) * m_lightScale);
    scalars.Set2fv(type->leafAngleScalars());
    const SArbDrawData& data = type->drawData();
    const int32_t* starts = cards ? data.leafCardVertexStart : data.leafMeshIndexStart;
    const int32_t* counts = cards ? data.leafCardVertexCount : data.leafMeshIndexCount;
    const int32_t levels = counts != nullptr ? kitArrayCount(counts) : 0;
    for (; instance != nullptr; instance = m_cullEngine.NextInstance()) {
      // A negative level means that slot draws nothing; with both negative, the constants and the
      // commit are skipped too.
      if (instance->leafLevel1 < 0 && instance->leafLevel2 < 0) continue;
      setInstanceConstants(*instance);
      m_effect.CommitChanges();
      const int32_t leafLevels[2] = {instance->leafLevel1, instance->leafLevel2};
      const float alphaTests[2] = {instance->leafAlphaTest1, instance->leafAlphaTest2};
      // An instance may carry two leaf levels at once, each with its own alpha threshold, and then
      // both are drawn. One commit serves the two draws, because only the alpha function changes
      // between them and no effect constant does.
      for (int32_t k = 0; k < 2; ++k) {
        const int32_t level = leafLevels[k];
        if (level < 0 || level >= levels || counts[level] <= 0) continue;
        setAlphaFunction(1, alphaTests[k]);
        if (cards) {
          buffer.DrawArrays(eArbTriangles, starts[level], counts[level]);
          m_stats.triangles += static_cast<uint32_t>(counts[level] / 2);
        } else {
          buffer.DrawIndexed(eArbTriangles, starts[level], counts[level]);
          m_stats.triangles += static_cast<uint32_t>(counts[level]);
        }
        ++m_stats.drawCalls;
      }
    }
  }
  if (bound) {
    buffer.Unbind();
    m_techniques[technique].End();
  }
}

void CForest::renderLeafCards(int32_t technique, const float* lightAngles) {
  renderLeafPart(technique, true, lightAngles);
}

void CForest::renderLeafMeshes(int32_t technique) { renderLeafPart(technique, false, nullptr); }

// k selects the technique and its set of four camera constants; both passes walk the same cull
// engine buffers. The camera constants are set before the technique begins, so no commit is
// needed. With no buffer at all, no technique is begun.
void CForest::renderBillboards(int32_t k) {
  int32_t count = 0;
  CArbInterleavedBuffer* buffer = m_cullEngine.FirstBillboardBuffer(count);
  if (buffer == nullptr) return;
  setCameraConstants(false, nullptr, k);
  const int32_t technique = k == 0 ? kTechBillboards1 : kTechBillboards2;
  beginTechnique(technique);
  setAlphaFunction(1, 84.0f);
  CArbInterleavedBuffer* last = nullptr;
  for (; buffer != nullptr; buffer = m_cullEngine.NextBillboardBuffer(count)) {
    if (count <= 0) continue;
    buffer->Bind(false);
    last = buffer;
    // Each billboard is two separate triangles, six vertices, so a count of 3 draws 18 vertices
    // and adds 6 triangles.
    buffer->DrawArrays(eArbTriangles, 0, count * 6);
    // The second pass draws the same billboards again, so only the first counts them; draw calls
    // and triangles are counted in both.
    if (k == 0) m_stats.billboards += static_cast<uint32_t>(count);
    ++m_stats.drawCalls;
    m_stats.triangles += static_cast<uint32_t>(count * 2);
  }
  // Each Bind() replaces the one before it, so one Unbind() at the end is enough, and none is made
  // when every buffer was empty.
  if (last != nullptr) last->Unbind();
  m_techniques[technique].End();
}

// Returns true only when the texture was really switched, between the self-shadow map and the
// white texture. Consecutive types with the same need therefore cause no change.
bool CForest::setSelfShadowMap(bool on) {
  if (on && !m_selfShadowBound) {
    m_constants[kConstSelfShadowMap].SetTexture(m_selfShadow);
    m_selfShadowBound = true;
    return true;
  }
  if (!on && m_selfShadowBound) {
    m_constants[kConstSelfShadowMap].SetTexture(m_white);
    m_selfShadowBound = false;
    return true;
  }
  return false;
}

void CForest::setCameraConstants(bool leavesOnly, const float* lightAngles, int32_t k) {
  float azimuthDegrees = 0.0f;
  float pitchDegrees = 0.0f;
  CArborKitRT::GetCameraAngles(azimuthDegrees, pitchDegrees);
  if (lightAngles != nullptr) {
    // The order is swapped: element 1 goes where the azimuth goes below, and element 0 where the
    // pitch goes. They are sent unconverted, while the camera's angles are turned from degrees
    // into radians.
    m_constants[kConstCameraAngles].Set2f(lightAngles[1], lightAngles[0]);
  } else {
    float first = azimuthDegrees / kDegreesPerRadian;
    // Brings a negative azimuth into the range from 0 to two pi: -90 degrees is -1.5708 and
    // becomes 4.7124. The pitch keeps its sign.
    if (first < 0.0f) first += kTwoPi;
    m_constants[kConstCameraAngles].Set2f(first, pitchDegrees / kDegreesPerRadian);
  }
  if (leavesOnly) return;
  float position[3];
  float direction[3];
  CArborKitRT::GetCamera(position, direction);
  // The angle is measured from x towards negative z, so a camera direction of (0, 0, 1) gives
  // -1.5708, which the next line turns into 4.7124.
  float azimuth = std::atan2(-direction[2], direction[0]);
  if (azimuth < 0.0f) azimuth += kTwoPi;
  if (azimuth > kTwoPi) azimuth = std::fmod(azimuth, kTwoPi);
  // The sign is reversed before the sine and cosine are taken: an azimuth of 90 degrees sends
  // about (-1, 0, 1, 0).
  const float a = -azimuthDegrees / kDegreesPerRadian;
  m_constants[kConstCameraAzimuthTrig].Set4f(std::sin(a), std::cos(a), -std::sin(a), 0.0f);
  // The three matrices go to base + 1, + 2 and + 3, so in EForestConstant each special azimuth
  // must be followed directly by its normals, binormals and tangents.
  const int32_t base = k == 0 ? kConstSpecialAzimuth1 : kConstSpecialAzimuth2;
  m_constants[base].Set1f(azimuth);
  float normals[12];
  float binormals[12];
  float tangents[12];
  CArborKitRT::GetBillboardMatrices(normals, binormals, tangents);
  float wide[16];
  widen(normals, wide);
  m_constants[base + 1].SetMatrix(wide, false);
  widen(binormals, wide);
  m_constants[base + 2].SetMatrix(wide, false);
  widen(tangents, wide);
  m_constants[base + 3].SetMatrix(wide, false);
}

void CForest::setBillboardLighting() {
  float orientation[9];
  CMini3D::getViewState(orientation);
  // The third column is the camera's forward axis in world space.
  float d[3] = {orientation[2], 0.0f, orientation[8]};
  normalizeFoliageVector(d);
  float l[3];
  CMini3D::getLightDirection(l, 0);
  l[1] = 0.0f;
  // Turns the dot product of view and light, both without their y part, into 0 to 1: looking along
  // the light direction gives 0, across it 0.5 and against it 1. The light is not rescaled after
  // losing its y part, so a steep light stays nearer 0.5: a remaining length of 0.6 gives 0.2 to
  // 0.8.
  m_constants[kConstBillboardLightAdjust].Set1f(1.0f - (d[0] * l[0] + d[2] * l[2] + 1.0f) * 0.5f);
  m_constants[kConstBillboardOverallBrightness].Set1f(m_billboardBrightness);
}

void CForest::uploadWindMatrices() {
  for (size_t i = 0; i < m_windMatrices.size(); ++i) {
    if (m_windMatrices[i] != nullptr) {
      m_constants[kConstWindMatrices].SetMatrixIndex(m_windMatrices[i], static_cast<uint32_t>(i));
    } else {
      // A missing matrix is reported and the loop goes on; the others keep their own index, which
      // is their place in the effect's array.
      showFoliageError("Attempting to pass NULL matrix into SetMatrixIndex()");
    }
  }
}

// Packs one four-float vector per leaf angle: the second table's angle first, then the first
// table's, both in radians, then two zeros.
void CForest::uploadLeafAngles(CArbEffectConstant& constant) {
  const size_t angles = static_cast<size_t>(m_wind.GetNumLeafAngles());
  // The upload array is sized once, on first use. The loop below takes the smallest of all the
  // sizes, so a table shorter than the wind's count is not read past its end.
  if (m_leafAngleUpload.empty()) m_leafAngleUpload.assign(angles * 4, 0.0f);
  const size_t n = std::min({angles, m_leafAngles1.size(), m_leafAngles2.size(), m_leafAngleUpload.size() / 4});
  for (size_t i = 0; i < n; ++i) {
    m_leafAngleUpload[i * 4] = m_leafAngles2[i] / kDegreesPerRadian;
    m_leafAngleUpload[i * 4 + 1] = m_leafAngles1[i] / kDegreesPerRadian;
    m_leafAngleUpload[i * 4 + 2] = 0.0f;
    m_leafAngleUpload[i * 4 + 3] = 0.0f;
  }
  constant.Set4fvArray(m_leafAngleUpload.data(), static_cast<uint32_t>(m_leafAngleUpload.size() / 4));
}

// Draws the casters with the shadow techniques: branches first, then leaves and fronds with alpha
// testing on and face culling set to 0. Unlike render(), it draws nothing when the device state
// could not be captured.
void CForest::renderShadowCasters(const float trapezoid[16], const float lightAngles[2]) {
  IRenderStateBlock* block = captureState();
  if (block == nullptr) return;
  initRenderStates();
  m_constants[kConstTrapezoidalFromClip].SetMatrix(trapezoid, true);
  float view[16];
  float inverse[16];
  CMini3D::getViewMatrix(view);
  invertRigid(view, inverse);
  // Here this constant carries the inverse of the current view matrix, while render() puts
  // world-to-light times projection in it. Neither pass can rely on the value the other left.
  m_constants[kConstWorldToLightWithProjection].SetMatrix(inverse, true);
  m_constants[kConstModelViewProj].SetModelviewProjectionMatrix();
  uploadWindMatrices();
  renderBranches(kTechBranchShadows, true);
  setAlphaTesting(true);
  setFaceCulling(0);
  m_constants[kConstCompositeDiffuseLeafMap].SetTexture(m_compositeLeafDiffuse);
  renderLeafCards(kTechLeafCardShadows, lightAngles);
  renderLeafMeshes(kTechLeafMeshShadows);
  renderFronds(kTechFrondShadows, true);
  restoreState(block);
}
