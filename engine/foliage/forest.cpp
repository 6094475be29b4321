#include "foliage/forest.h"

#include <cstdio>

#include "base/io/file_system.h"
#include "foliage/foliage_device.h"
#include "render/mini3d.h"

const char* const kForestTechniqueNames[kForestTechniqueCount] = {
    "Branches",    "Fronds",        "LeafCards",       "LeafMeshes",   "Billboards1",
    "Billboards2", "BranchShadows", "LeafCardShadows", "FrondShadows", "LeafMeshShadows"};

const char* const kForestConstantNames[kForestConstantCount] = {
    "g_mModelViewProj", "g_vTreePos", "g_vTreeRotationTrig", "g_fTreeScale",
    "g_amWindMatrices", "g_fWindMatrixOffset", "g_vLightDir", "g_vLightDiffuse",
    "g_vLightDiffuse", "g_vMaterialAmbient", "g_vMaterialDiffuse", "g_fAmbientScale",
    "g_fDiffuseScale", "g_tSelfShadowMap", "g_tCompositeDiffuseLeafMap",
    "g_tCompositeNormalLeafMap", "g_vCameraAngles", "g_vCameraAzimuthTrig",
    "g_vSelfShadowMotion", "g_vFogColor", "g_vFogParams", "g_vBranchLodValues",
    "g_tBranchDiffuseMap", "g_tBranchNormalMap", "g_tBranchDetailMap", "g_avLeafAngles",
    "g_vLeafAngleScalars", "g_vLeafAngleScalars", "g_fLeafLightingAdjust",
    "g_tBillboardDiffuseMap", "g_tBillboardNormalMap", "g_v360TexCoords",
    "g_fBillboardLightAdjust", "g_fBillboardOverallBrightness",
    "g_fSpecialAzimuth", "g_amBBNormals", "g_amBBBinormals", "g_amBBTangents",
    "g_fSpecialAzimuth", "g_amBBNormals", "g_amBBBinormals", "g_amBBTangents",
    "g_mTrapezoidalFromClip", "g_mDetailTrapezoidalFromClip",
    "g_mWorldToLightWithProjection", "g_mWorldToLightWithoutProjection",
    "g_tTrapezoidalShadowMap", "g_tTrapezoidalShadowDetailMap", "g_vShadowMapSize",
    "g_vShadowBias", "g_vShadowDetailDistanceRamp"};

namespace {

const char* filePart(const std::string& path) {
  const char* part = path.c_str();
  for (const char* c = part; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') part = c + 1;
  }
  return part;
}

const char* const kConflictTexts[5] = {
    "Conflicting diffuse leaf map reported (There should only be one per forest):\n\t[%s] by [%s]\n\t[%s] by [%s]\n",
    "Conflicting normal leaf map reported (There should only be one per forest):\n\t[%s] by [%s]\n\t[%s] by [%s]\n",
    "Conflicting diffuse billboard map reported (There should only be one per forest):\n\t[%s] by [%s]\n\t[%s] by [%s]\n",
    "Conflicting normal-map billboard map reported (There should only be one per forest):\n\t[%s] by [%s]\n\t[%s] by [%s]\n",
    "Conflicting self-shadow map reported (There should only be one per forest):\n\t[%s] by [%s]\n\t[%s] by [%s]\n",
};

}  // namespace

CForest::SCompositeMaps CForest::findCompositeMaps(const char* folder) {
  std::string kept[5];
  std::string keptBy[5];
  for (const STreeType& type : m_treeTypes) {
    const std::string* names[5] = {&type.maps.leafDiffuse, &type.maps.leafNormal,
                                   &type.maps.billboardDiffuse, &type.maps.billboardNormal,
                                   &type.maps.selfShadow};
    for (int map = 0; map < 5; ++map) {
      if (names[map]->empty()) continue;
      // A path that does not fit is not found (never a cut path).
      char candidate[kMaxPath];
      std::string joined = std::string(folder != nullptr ? folder : "") + filePart(*names[map]);
      if (joined.size() >= sizeof candidate) continue;
      SFileInfo info{};
      if (!makePath(info.name, nullptr, joined.c_str()) || !getFileInfo(&info)) continue;
      std::snprintf(candidate, sizeof candidate, "%s", joined.c_str());
      if (kept[map].empty()) {
        kept[map] = candidate;
        keptBy[map] = type.fileName;
      } else if (kept[map] == candidate) {
        keptBy[map] = type.fileName;
      } else {
        foliageReport(kConflictTexts[map], candidate, type.fileName.c_str(), kept[map].c_str(),
                      keptBy[map].c_str());
      }
    }
  }
  return {kept[0], kept[1], kept[2], kept[3], kept[4]};
}

void CForest::loadCompositeTextures(const char* folder) {
  CMini3D::unlockRender();
  SCompositeMaps maps = findCompositeMaps(folder);
  if (!m_compositeLeafDiffuse.Load(maps.leafDiffuse.c_str(), true, true)) {
    foliageReport("Failed to load leaf & frond diffuse composite texture [%s]", maps.leafDiffuse.c_str());
  }
  if (!m_compositeLeafNormal.Load(maps.leafNormal.c_str(), true, true)) {
    foliageReport("Failed to load leaf & frond normal composite texture [%s]", maps.leafNormal.c_str());
  }
  if (!m_billboardDiffuse.Load(maps.billboardDiffuse.c_str(), false, false)) {
    foliageReport("Failed to load billboard diffuse composite texture [%s]",
                  maps.billboardDiffuse.c_str());
  }
  if (!m_billboardNormal.Load(maps.billboardNormal.c_str(), false, false)) {
    foliageReport("Failed to load billboard normal-map composite texture [%s]",
                  maps.billboardNormal.c_str());
  }
  if (!m_selfShadow.Load(maps.selfShadow.c_str(), true, true)) {
    foliageReport("Failed to load self-shadow composite texture [%s]", maps.selfShadow.c_str());
  }
  m_white.LoadColor("white", 0xFFFFFFFFu);
  m_noDetail.LoadColor("no_detail", 0xFFFFFF00u);
  m_flatNormalMap.LoadColor("flat_normal_map", 0x7F7FFFFFu);
  CMini3D::lockRender();
}

bool CForest::loadEffect(const IForestWind& wind) {
  CMini3D::unlockRender();
  const char* const kAny = "Doesn't matter";
  m_defines.clear();
  auto define = [this](const char* name, const std::string& value) {
    m_defines.push_back(name);
    m_defines.push_back(value);
  };
  define("ARB_DIRECTX9", kAny);
  define("BRANCH_DETAIL_LAYER", kAny);
  define("UPVECTOR_POS_Y", kAny);
  if (m_fogStart != -1.0f && m_fogEnd != -1.0f) define("USE_FOG", kAny);
  define("SELF_SHADOW_LAYER", kAny);
  define("BILLBOARD_NORMAL_MAPPING", kAny);
  define("NO_OVERLAY", kAny);
  define("BRANCH_NORMAL_MAPPING", kAny);
  define("FROND_NORMAL_MAPPING", kAny);
  define("LEAF_NORMAL_MAPPING", kAny);
  define("INTERMEDIATE_FRONDBRANCH_FADING", kAny);
  define("TREES_RECEIVE_SHADOWS", kAny);
  define("NUM_WIND_MATRICES", std::to_string(wind.GetNumWindMatrices()));
  define("MAX_NUM_LEAF_ANGLES", std::to_string(wind.GetNumLeafAngles()));
  int32_t images = std::max<int32_t>(1, static_cast<int32_t>(m_billboardImages.size()));
  define("NUM_360_IMAGES", std::to_string(images));
  int32_t types = static_cast<int32_t>(m_treeTypes.size());
  m_support360 = types == 0 || images / types > 1;
  if (m_support360) define("SUPPORT_360_BILLBOARDS", kAny);

  std::string error;
  if (!m_effect.Load(kForestEffectFile, m_defines, &error)) {
    foliageReport("Failed to load FX file [%s]: %s\n", kForestEffectFile, error.c_str());
    CMini3D::lockRender();
    return false;
  }
  for (int32_t t = 0; t < kForestTechniqueCount; ++t) {
    m_techniques[t].Init(&m_effect, kForestTechniqueNames[t]);
  }
  for (int32_t c = 0; c < kForestConstantCount; ++c) {
    m_constants[c].Init(&m_effect, kForestConstantNames[c]);
  }
  CMini3D::lockRender();
  return true;
}
