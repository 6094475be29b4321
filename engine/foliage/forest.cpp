/*
 * Loads a forest from a text list of trees, builds its shared buffers, textures and effect, and
 * feeds it camera and wind while it is drawn. loadWind comes first, since the models and the
 * effect are set up with the wind's matrix count. loadInstances then parses the list and has
 * createTrees turn it into types and placed instances; buildGeometry packs the types into common
 * buffers and ends by loading textures and effect, and initCulling takes over the instances. The
 * building steps are entered with the render lock held, let it go during slow work and return with
 * it held.
 */
#include "foliage/forest.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/math/random.h"
#include "base/core/string_utils.h"
#include "foliage/foliage_device.h"
#include "foliage/foliage_math.h"
#include "render/mini3d.h"

// A name's position is its technique index: loadEffect binds entry t to m_techniques[t].
// Reordering this table alone would make draws pick the wrong technique.
const char* const kForestTechniqueNames[kForestTechniqueCount] = {
    "Branches",    "Fronds",        "LeafCards",       "LeafMeshes",   "Billboards1",
    "Billboards2", "BranchShadows", "LeafCardShadows", "FrondShadows", "LeafMeshShadows"};

// Bound by position, like the techniques. Some names occur twice, for instance g_vLightDiffuse at
// 7 and 8, so two slots reach the same effect parameter. Removing a repeat would shift every later
// slot.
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

// Returns a pointer into path's own buffer, so the result must be used while path lives;
// findCompositeMaps appends it within the same expression. "c:\art\leaf.tga" gives "leaf.tga", and
// a path that ends in a separator gives an empty string.
const char* filePart(const std::string& path) {
  const char* part = path.c_str();
  for (const char* c = part; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') part = c + 1;
  }
  return part;
}

// Indexed by map slot. Each text takes four strings in this order: the new map, the type that
// names it, the kept map, and the type that last agreed on it.
const char* const kConflictTexts[5] = {
    "Conflicting diffuse leaf map reported (There should only be one per forest):\n\t[%s] by [%s]\n\t[%s] by [%s]\n",
    "Conflicting normal leaf map reported (There should only be one per forest):\n\t[%s] by [%s]\n\t[%s] by [%s]\n",
    "Conflicting diffuse billboard map reported (There should only be one per forest):\n\t[%s] by [%s]\n\t[%s] by [%s]\n",
    "Conflicting normal-map billboard map reported (There should only be one per forest):\n\t[%s] by [%s]\n\t[%s] by [%s]\n",
    "Conflicting self-shadow map reported (There should only be one per forest):\n\t[%s] by [%s]\n\t[%s] by [%s]\n",
};

}  // namespace

// When set, these replace the renderer's own lock. Set or clear both together, or one lock would
// be taken and a different one released.
std::function<void()> g_forestLockHook;
std::function<void()> g_forestUnlockHook;

void forestLock() {
  if (g_forestLockHook) {
    g_forestLockHook();
  } else {
    CMini3D::lockRender();
  }
}

void forestUnlock() {
  if (g_forestUnlockHook) {
    g_forestUnlockHook();
  } else {
    CMini3D::unlockRender();
  }
}

// Each of the five slots takes the first file that exists, in type order. Later types can confirm
// that choice or be reported, but never change it, so the order of m_treeTypes matters.
CForest::SCompositeMaps CForest::findCompositeMaps(const char* folder) {
  std::string kept[5];
  std::string keptBy[5];
  for (const CArborKitWrapper* type : m_treeTypes) {
    if (type == nullptr) continue;
    const SArborMapBank& bank = type->GetMapBank();
    for (int map = 0; map < 5; ++map) {
      if (bank.compositeMaps[map][0] == '\0') continue;
      // A path that does not fit is not found (never a cut path).
      char candidate[kMaxPath];
      // The folder stored in the model is dropped and the forest's folder is put in front. No
      // separator is inserted, so folder has to end with one.
      std::string joined = std::string(folder != nullptr ? folder : "") + filePart(bank.compositeMaps[map]);
      if (joined.size() >= sizeof candidate) continue;
      SFileInfo info{};
      // A file that does not exist is passed over without a report, leaving the slot free for a
      // later type.
      if (!makePath(info.name, nullptr, joined.c_str()) || !getFileInfo(&info)) continue;
      std::snprintf(candidate, sizeof candidate, "%s", joined.c_str());
      if (kept[map].empty()) {
        kept[map] = candidate;
        keptBy[map] = type->fileName();
      } else if (kept[map] == candidate) {
        // An agreeing type becomes the one named in a later conflict report. With pine, bush and
        // then a differing oak, the oak is reported against the bush.
        keptBy[map] = type->fileName();
      } else {
        foliageReport(kConflictTexts[map], candidate, type->fileName().c_str(), kept[map].c_str(),
                      keptBy[map].c_str());
      }
    }
  }
  return {kept[0], kept[1], kept[2], kept[3], kept[4]};
}

// Expects the render lock to be held. It is released for the file reading and taken again at the
// end; meanwhile each texture locks for its own device calls.
void CForest::loadCompositeTextures(const char* folder) {
  forestUnlock();
  SCompositeMaps maps = findCompositeMaps(folder);
  // A failed Load leaves "white" in place, so a report is enough and the forest can still be
  // drawn.
  if (!m_compositeLeafDiffuse.Load(maps.leafDiffuse.c_str(), true, true)) {
    foliageReport("Failed to load leaf & frond diffuse composite texture [%s]", maps.leafDiffuse.c_str());
  }
  if (!m_compositeLeafNormal.Load(maps.leafNormal.c_str(), true, true)) {
    foliageReport("Failed to load leaf & frond normal composite texture [%s]", maps.leafNormal.c_str());
  }
  // Both billboard maps load with wrapping off, while the leaf and self-shadow maps repeat.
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
  // The words are 0xRRGGBBAA: "no_detail" is white with alpha 0, and "flat_normal_map" stores a
  // normal of about (0, 0, 1), which tilts nothing.
  m_white.LoadColor("white", 0xFFFFFFFFu);
  m_noDetail.LoadColor("no_detail", 0xFFFFFF00u);
  m_flatNormalMap.LoadColor("flat_normal_map", 0x7F7FFFFFu);
  forestLock();
}

// Compiles the effect for the forest as it is now: fog, shadow receiving, billboard images and
// types are all read here and fixed as defines. Change them before this call, as later changes do
// not reach the defines. Both ways out take the render lock again.
bool CForest::loadEffect(const IForestWind& wind) {
  forestUnlock();
  const char* const kAny = "Doesn't matter";
  // A flat list in which each name is followed by its value, emptied first so that a second load
  // does not add to the first.
  m_defines.clear();
  auto define = [this](const char* name, const std::string& value) {
    m_defines.push_back(name);
    m_defines.push_back(value);
  };
  define("ARB_DIRECTX9", kAny);
  define("BRANCH_DETAIL_LAYER", kAny);
  define("UPVECTOR_POS_Y", kAny);
  // A start or end of -1 means no fog, and the effect is then built without it.
  if (m_fogStart != -1.0f && m_fogEnd != -1.0f) define("USE_FOG", kAny);
  define("SELF_SHADOW_LAYER", kAny);
  define("BILLBOARD_NORMAL_MAPPING", kAny);
  define("NO_OVERLAY", kAny);
  define("BRANCH_NORMAL_MAPPING", kAny);
  define("FROND_NORMAL_MAPPING", kAny);
  define("LEAF_NORMAL_MAPPING", kAny);
  define("INTERMEDIATE_FRONDBRANCH_FADING", kAny);
  if (m_receiveShadowMaps) define("TREES_RECEIVE_SHADOWS", kAny);
  define("NUM_WIND_MATRICES", std::to_string(wind.GetNumWindMatrices()));
  define("MAX_NUM_LEAF_ANGLES", std::to_string(wind.GetNumLeafAngles()));
  // Never below 1, so a forest without billboards does not define a count of 0.
  int32_t images = std::max<int32_t>(1, static_cast<int32_t>(m_billboardImages.size()));
  define("NUM_360_IMAGES", std::to_string(images));
  int32_t types = static_cast<int32_t>(m_treeTypes.size());
  // Whole-number division: 16 images over 2 types give 8 and turn the feature on, while 3 images
  // over 2 types give 1 and leave it off. The test for no types comes first and prevents a
  // division by zero.
  m_support360 = types == 0 || images / types > 1;
  if (m_support360) define("SUPPORT_360_BILLBOARDS", kAny);

  std::string error;
  // On failure the techniques and constants below are not bound to the effect, so the forest must
  // not be drawn after a false return.
  if (!m_effect.Load(kForestEffectFile, m_defines, &error)) {
    foliageReport("Failed to load FX file [%s]: %s\n", kForestEffectFile, error.c_str());
    forestLock();
    return false;
  }
  for (int32_t t = 0; t < kForestTechniqueCount; ++t) {
    m_techniques[t].Init(&m_effect, kForestTechniqueNames[t]);
  }
  for (int32_t c = 0; c < kForestConstantCount; ++c) {
    m_constants[c].Init(&m_effect, kForestConstantNames[c]);
  }
  forestLock();
  return true;
}

namespace {

// The kit wind seen through the effect's define interface.
class CWindDefines : public IForestWind {
 public:
  explicit CWindDefines(const CArborWind& wind) : m_wind(wind) {}
  int32_t GetNumWindMatrices() const override { return m_wind.GetNumWindMatrices(); }
  int32_t GetNumLeafAngles() const override { return m_wind.GetNumLeafAngles(); }

 private:
  // A reference and not a copy, so the adapter must not outlive the wind.
  const CArborWind& m_wind;
};

// Longest model name the instance file may give; a word that fills the
// field is refused rather than cut.
constexpr int32_t kTreeWordWidth = 255;
// Fewest bytes an instance line can take: five one-character values, four
// separators and its line end (the last line may go without one).
constexpr int64_t kShortestInstanceLine = 10;

}  // namespace

// The temporary adapter lives until the inner call returns, which is as long as its counts are
// needed.
bool CForest::loadEffect() { return loadEffect(CWindDefines(m_wind)); }

CForest::CForest() {
  // Starts empty, so the first point given to extendBounds sets the box and the origin does not
  // count as part of the forest.
  setFoliageBoxEmpty(m_box);
  sleepOneSecond = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
}

// The forest owns its types. Instances hold plain pointers to them, so none may be used once this
// has run.
CForest::~CForest() {
  for (CArborKitWrapper*& type : m_treeTypes) {
    delete type;
    type = nullptr;
  }
  m_treeTypes.clear();
  m_treeTypes.shrink_to_fit();
}

void CForest::extendBounds(float x, float y, float z) { extendFoliageBox(m_box, x, y, z); }

// A file that is missing, empty or only partly readable is no error: the wind keeps the settings
// it had, and the arrays, strength and direction below are set all the same.
void CForest::loadWind(const char* path) {
  m_windPath = path != nullptr ? path : "";
  // Frames may be running (the loading screen): wait for the file layer to
  // allow a synchronous open, but never longer than eleven seconds.
  for (int32_t sleeps = 0; g_syncOpenGuard != 0;) {
    sleepOneSecond();
    if (++sleeps == 11) {
      g_syncOpenGuard = 0;
      break;
    }
  }
  {
    CInStreamFile file;
    if (path != nullptr && file.open(path, true)) {
      int32_t size = -1;
      // size keeps its -1 when the seek to the end fails, and the read below is then skipped.
      if (file.seek(0, 2) != 0) size = file.tell();
      if (size > 0 && file.seek(0, 0) != 0) {
        std::vector<char> text(static_cast<size_t>(size));
        // Only a complete read is parsed. The text has no terminating zero, so its length goes
        // along with it.
        if (file.read(text.data(), size) == size) m_wind.LoadFromText(text.data(), size);
      }
      file.close();
    }
  }
  // Sized after parsing because the file may change the counts. advanceWind walks these arrays by
  // their own size while reading the wind at the same index, so the two must agree.
  m_windMatrices.assign(static_cast<size_t>(m_wind.GetNumWindMatrices()), nullptr);
  m_leafAngles1.assign(static_cast<size_t>(m_wind.GetNumLeafAngles()), 0.0f);
  m_leafAngles2.assign(static_cast<size_t>(m_wind.GetNumLeafAngles()), 0.0f);
  // Set after the file is parsed, so a forest starts with a strength of 0.2 along +x whatever the
  // file held.
  m_wind.SetStrength(0.2f);
  const float direction[3] = {1.0f, 0.0f, 0.0f};
  m_wind.SetDirection(direction);
  for (int32_t i = 0; i < m_wind.GetNumWindMatrices(); ++i) m_windMatrices[i] = m_wind.GetWindMatrix(i);
}

// Reads blocks of one tree line (name, seed, size, variance, count) followed by count instance
// lines (x, y, z, rotation, scale). One bad line makes the whole load fail, but reading usually
// goes on so that further bad lines are reported too. loadWind must have run, as createTrees
// passes the wind's matrix count to the models.
bool CForest::loadInstances(const char* folder, const char* fileName, uint8_t* duplicate) {
  const std::string path = std::string(folder != nullptr ? folder : "") + (fileName != nullptr ? fileName : "");
  m_fileEntries.clear();
  m_fileInstances.clear();
  CInStreamFile file;
  if (!file.open(path.c_str(), true)) {
    foliageReport("Failed to open STF file [%s]", path.c_str());
    return false;
  }
  int32_t size = -1;
  if (file.seek(0, 2) != 0) size = file.tell();
  if (size < 0 || file.seek(0, 0) == 0) {
    foliageReport("Failed to open STF file [%s]", path.c_str());
    return false;
  }
  // Model names are relative to the folder of the list itself: for "trees/a/b.stf" this keeps
  // "trees/a/". A path without a separator gives an empty folder.
  size_t folderLength = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/' || path[i] == '\\') folderLength = i + 1;
  }
  const std::string stfFolder = path.substr(0, folderLength);

  // expected counts the lines the file announces and parsed those that were read. A tree with two
  // instances makes both 3.
  int64_t expected = 0;
  int64_t parsed = 0;
  int32_t treeLine = 0;
  bool countsFit = true;
  // The line break at the end of the scanf formats also takes up trailing white space, so the
  // position reaches size after the last line.
  while (file.tell() != size) {
    const int32_t before = file.tell();
    char name[kTreeWordWidth + 1] = {};
    int32_t seed = 0;
    float treeSize = 0.0f;
    float variance = 0.0f;
    int32_t count = 0;
    // The 255 in the format has to match kTreeWordWidth; the buffer has one byte more for the
    // terminating zero.
    const int32_t fields = CInStream::scanf(&file, "%255s %d %g %g %d\n", name, &seed, &treeSize, &variance, &count);
    ++treeLine;
    // Counted before the line is checked, so a bad tree line leaves parsed behind and fails the
    // load at the end.
    ++expected;
    const int64_t bytesLeft = static_cast<int64_t>(size) - file.tell();
    // Three instances need at least 3 * 10 - 1 = 29 bytes, so a count of 3 with 28 bytes left is
    // refused. The product is 64 bits wide, so a huge count cannot overflow it.
    if (fields == 5 && (count < 0 || (count > 0 && count * kShortestInstanceLine - 1 > bytesLeft))) {
      // A count the rest of the file cannot hold would make us wait on
      // lines that never come (or reserve room for them).
      countsFit = false;
      foliageReport("Error reading STF base data [tree %d in %s]", treeLine, path.c_str());
      break;
    }
    // A name of 255 characters may be the start of a longer one, so 254 is the longest accepted.
    if (fields != 5 || std::strlen(name) >= static_cast<size_t>(kTreeWordWidth)) {
      foliageReport("Error reading STF base data [tree %d in %s]", treeLine, path.c_str());
      if (file.tell() == before) break;  // nothing consumed: never loop in place
      continue;
    }
    expected += count;
    ++parsed;
    const std::string full = stfFolder + name;
    int32_t entry = -1;
    for (size_t e = 0; e < m_fileEntries.size(); ++e) {
      // Names that differ only in case are one model. A repeated name adds its instances to the
      // first entry, whose seed, size and variance stay.
      if (strcmpNoCase(m_fileEntries[e].path.c_str(), full.c_str()) == 0) {
        entry = static_cast<int32_t>(e);
        break;
      }
    }
    if (entry >= 0) {
      // Only ever set to 1 here; the caller clears it beforehand.
      if (duplicate != nullptr) *duplicate = 1;
    } else {
      entry = static_cast<int32_t>(m_fileEntries.size());
      m_fileEntries.push_back({full, seed, treeSize, variance});
    }
    for (int32_t i = 0; i < count; ++i) {
      STreeFileInstance instance;
      instance.entry = entry;
      float values[5] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
      const int32_t read = CInStream::scanf(&file, "%g %g %g %g %g\n", &values[0], &values[1], &values[2],
                                            &values[3], &values[4]);
      // The line is skipped, but expected already includes it, so the final comparison fails the
      // load.
      if (read != 5) {
        foliageReport("Error reading STF instance data [tree %d in %s]", treeLine, path.c_str());
        continue;
      }
      instance.position[0] = values[0];
      instance.position[1] = values[1];
      instance.position[2] = values[2];
      instance.rotation = values[3];
      instance.scale = values[4];
      m_fileInstances.push_back(instance);
      ++parsed;
    }
  }
  file.close();
  // With one of two instance lines unreadable, parsed is 2 against an expected 3. A list whose
  // trees all have a count of 0 fails too, having no instances.
  if (!countsFit || m_fileEntries.empty() || m_fileInstances.empty() || parsed != expected || parsed <= 0) {
    return false;
  }
  return createTrees();
}

// Turns file entries into types and file instances into placed ones. Models that fail to load
// leave gaps, so m_entryTypes maps between the two numberings: if the second of three entries
// fails, it holds 0, -1, 1.
bool CForest::createTrees() {
  m_entryTypes.assign(m_fileEntries.size(), -1);
  for (size_t e = 0; e < m_fileEntries.size(); ++e) {
    CArborKitWrapper* wrapper = new CArborKitWrapper;
    if (wrapper == nullptr) {
      foliageReport("SPT load failure - %s", "out of memory");
      continue;
    }
    const std::string error =
        wrapper->LoadSptFile(m_fileEntries[e].path.c_str(), m_wind.GetNumWindMatrices(), 1, -1.0f, -1.0f);
    // An empty string means success. A model that fails is reported and deleted, and the others
    // still load.
    if (!error.empty()) {
      foliageReport("SPT load failure - %s", error.c_str());
      delete wrapper;
      continue;
    }
    // The index is the position the type is about to take, so it must be set before the push_back.
    wrapper->setTypeIndex(static_cast<int32_t>(m_treeTypes.size()));
    m_entryTypes[e] = wrapper->typeIndex();
    m_treeTypes.push_back(wrapper);
  }
  if (m_treeTypes.empty()) {
    foliageReport("No SPT files loaded");
    return false;
  }
  // Instances of a model that did not load are dropped (and counted), never
  // handed to the type that happens to sit at their entry's index.
  size_t kept = 0;
  for (const STreeFileInstance& instance : m_fileInstances) {
    if (m_entryTypes[static_cast<size_t>(instance.entry)] >= 0) ++kept;
  }
  // Counts only instances whose model failed to load; unreadable lines have failed the load
  // earlier.
  m_droppedInstances = static_cast<int32_t>(m_fileInstances.size() - kept);
  m_instances.clear();
  m_instances.resize(kept);
  size_t next = 0;
  for (const STreeFileInstance& source : m_fileInstances) {
    const int32_t type = m_entryTypes[static_cast<size_t>(source.entry)];
    if (type < 0) continue;
    CArborKitWrapper* tree = m_treeTypes[static_cast<size_t>(type)];
    STreeInstance& instance = m_instances[next++];
    instance.setTree(tree);
    instance.scale = source.scale;  // before the position: the culling centre uses it
    instance.setPosition(source.position[0], source.position[1], source.position[2]);
    instance.setRotation(source.rotation);
    // The generator can round up to exactly 1: keep the offset in 0 to 9.
    const int32_t offset = std::min(static_cast<int32_t>(randomUnit() * 10.0f), 9);
    instance.windMatrixOffset = static_cast<float>(offset);
    float treeBox[6];
    tree->GetBoundingBox(treeBox);
    // Grows the forest box by the foot of the tree and by a point treeBox[4] above it. Crown
    // widths do not enter it.
    extendBounds(source.position[0], source.position[1], source.position[2]);
    extendBounds(source.position[0], source.position[1] + treeBox[4], source.position[2]);
  }
  return !m_instances.empty() && m_instances.size() == kept;
}

// Called without the render lock, which is taken only for the index and upload steps. When no type
// added anything, the buffer is left untouched.
void CForest::finishIndexed(CArbTightlyPackedBuffer& buffer, bool any) {
  if (!any) return;
  buffer.FinishVertices();
  forestLock();
  buffer.FinishIndices(eArbIndex32);
  buffer.Upload();
  forestUnlock();
}

// Every type appends to the same buffer for each kind of geometry, and that buffer is finished
// once after the last type. Expects the render lock to be held and returns with it held. A failed
// allocation gives false.
bool CForest::buildGeometry(const char* folder) {
  forestUnlock();
  try {
    bool any = false;
    for (CArborKitWrapper* type : m_treeTypes) {
      type->SetupBranchGeometry(m_branchBuffer, m_wind);
      any = any || type->hasBranches();
      // A type's source geometry goes as soon as it has been added, so the sources of all types
      // need not be in memory until the end.
      type->DeleteBranchGeometry();
    }
    finishIndexed(m_branchBuffer, any);
    any = false;
    for (CArborKitWrapper* type : m_treeTypes) {
      type->SetupFrondGeometry(m_frondBuffer, m_wind);
      any = any || type->hasFronds();
      type->DeleteFrondGeometry();
    }
    finishIndexed(m_frondBuffer, any);
    any = false;
    for (CArborKitWrapper* type : m_treeTypes) {
      type->SetupLeafGeometry(m_leafCardBuffer, m_wind);
      // Nothing is deleted here, unlike in the loops before: DeleteLeafGeometry waits until the
      // leaf mesh pass below has run as well.
      any = any || type->hasLeafCards();
    }
    if (any) {
      // Leaf cards get no index step, so they do not go through finishIndexed.
      m_leafCardBuffer.FinishVertices();
      forestLock();
      m_leafCardBuffer.Upload();
      forestUnlock();
    }
    any = false;
    for (CArborKitWrapper* type : m_treeTypes) {
      type->SetupLeafMeshGeometry(m_leafMeshBuffer, m_wind);
      any = any || type->hasLeafMeshes();
      type->DeleteLeafGeometry();
    }
    finishIndexed(m_leafMeshBuffer, any);
    int32_t images = 0;
    for (CArborKitWrapper* type : m_treeTypes) {
      // images is the number of the type's first image within the forest: types with 8, 1 and 8
      // images start at 0, 8 and 9.
      type->SetupBillboards(images);
      images += type->drawData().billboardImageCount;
    }
    for (CArborKitWrapper* type : m_treeTypes) type->DeleteTransientData();
    // Must come before loadEffect, which takes the image count and the 360-degree choice from this
    // list.
    collectBillboardTexCoords();
  } catch (const std::bad_alloc&) {
    // Only this forest fails; the loader destroys it.
    forestLock();
    return false;
  }
  // Both loaders below begin by releasing the lock, so it has to be held again first.
  forestLock();
  // Missing textures do not fail the build; only the effect decides the result.
  loadCompositeTextures(folder);
  return loadEffect();
}

// Joins the types' image rectangles, four floats each, into one list in type order. It is cleared
// first, so it can be rebuilt.
void CForest::collectBillboardTexCoords() {
  m_billboardImages.clear();
  for (const CArborKitWrapper* type : m_treeTypes) {
    const SArbDrawData& data = type->drawData();
    if (data.billboardImageRects == nullptr) continue;
    for (int32_t i = 0; i < data.billboardImageCount; ++i) {
      const float* r = data.billboardImageRects + i * 4;
      m_billboardImages.push_back({r[0], r[1], r[2], r[3]});
    }
  }
}

// Call after the instances exist; without any it returns false. Note that Init takes rows before
// columns, the reverse of this method's order.
bool CForest::initCulling(int32_t columns, int32_t rows, const float box[6]) {
  if (m_instances.empty()) return false;
  return m_cullEngine.Init(m_instances.data(), static_cast<int32_t>(m_instances.size()), treeTypeCount(), rows,
                           columns, box);
}

// The colours can change at any time, but whether there is fog at all is read by loadEffect when
// the effect is built.
void CForest::setFog(float start, float end, const float colour[4]) {
  m_fogStart = start;
  m_fogEnd = end;
  for (int32_t i = 0; i < 4; ++i) m_fogColour[i] = colour[i];
}

void CForest::setPerspective(float aspect, float fieldOfView, float nearDistance, float farDistance) {
  m_cullEngine.SetProjection(aspect, fieldOfView, nearDistance, farDistance);
}

void CForest::setCamera(const float position[3], const float projection[16], const float view[16], bool force) {
  // Compared before the copies below overwrite the old matrices. A moved camera shows in the view
  // matrix, so position needs no comparison of its own.
  const bool changed = std::memcmp(view, m_view, sizeof m_view) != 0 ||
                       std::memcmp(projection, m_projection, sizeof m_projection) != 0;
  std::memcpy(m_view, view, sizeof m_view);
  std::memcpy(m_projection, projection, sizeof m_projection);
  CArbEffectConstant::StoreModelviewProjection(m_view, m_projection);
  // Culling is skipped for a camera that stands still. Pass force when visibility must be worked
  // out again for another reason.
  if (!changed && !force) return;
  if (m_cullEngine.IsInitialised()) {
    m_cullEngine.SetCamera(position, m_view, m_projection);
    m_cullEngine.UpdateVisibility();
  }
  // Takes the negated third column of the view matrix as the viewing direction; an identity view
  // looks along (0, 0, -1).
  const float direction[3] = {-m_view[2], -m_view[6], -m_view[10]};
  CArborKitRT::SetCamera(position, direction);
}

// Call after setCamera, since the wind is advanced with the camera direction stored there. time is
// absolute, and the step is the difference from the previous call.
bool CForest::advanceWind(float time) {
  const float elapsed = time - m_lastWindTime;
  m_lastWindTime = time;
  float cameraPosition[3];
  float cameraDirection[3];
  CArborKitRT::GetCamera(cameraPosition, cameraDirection);
  m_wind.Advance(time, true, false, cameraDirection);
  // Fetched after Advance, so matrices and leaf angles belong to the same moment.
  for (size_t i = 0; i < m_windMatrices.size(); ++i) m_windMatrices[i] = m_wind.GetWindMatrix(static_cast<int32_t>(i));
  if (!m_leafAngles2.empty()) {
    for (size_t i = 0; i < m_leafAngles2.size(); ++i) m_leafAngles2[i] = m_wind.GetLeafAngles2()[i];
  }
  if (!m_leafAngles1.empty()) {
    for (size_t i = 0; i < m_leafAngles1.size(); ++i) m_leafAngles1[i] = m_wind.GetLeafAngles1()[i];
  }
  // Adds up strength times elapsed time, so a change of strength alters the speed of the motion
  // without a jump. A strength of 0.2 over half a second adds 0.2 * 40 * 0.5 = 4.
  m_selfShadowPhase += std::pow(m_wind.GetStrength(), 1.0f) * 40.0f * elapsed;
  const float phase = m_selfShadowPhase;
  // Both offsets stay within 0.0015 of zero, so the shadow map only sways slightly; phase 0 gives
  // 0 and 0.0015.
  return m_constants[kConstSelfShadowMotion].Set2f(
      std::cos(phase * 0.05f) * std::sin(phase * 0.075f) * 0.0015f, std::cos(phase * 0.1f) * 0.0015f);
}

// Describes one tree by its first collision object. Without a tree the record is left as it was;
// without an object only the position and rotation are written, so kind and dimensions keep their
// earlier values.
void STreeCollisionRecord::setFromInstance(const STreeInstance& instance) {
  if (instance.tree == nullptr) return;
  SArborCollisionObject object;
  if (instance.tree->GetCollisionObject(0, object)) {
    const float* d = object.dimensions;
    switch (object.kind) {
      case 0:
        kind = 0;
        dimensions[0] = d[0];
        // -1 marks a dimension that this kind does not use.
        dimensions[1] = dimensions[2] = dimensions[3] = -1.0f;
        break;
      case 1:
        kind = 1;
        dimensions[0] = d[0];
        dimensions[1] = d[1];
        dimensions[2] = dimensions[3] = -1.0f;
        break;
      case 2:
        kind = 2;
        // Kind 2 is reordered: object dimensions 3, 4, 5 are stored as -1, 5, 3, 4.
        dimensions[0] = -1.0f;
        dimensions[1] = d[2];
        dimensions[2] = d[0];
        dimensions[3] = d[1];
        break;
      default:
        break;
    }
  }
  for (int32_t i = 0; i < 3; ++i) position[i] = instance.position[i];
  // Trees turn only about the upright axis, so the other two angles are 0.
  rotation[0] = 0.0f;
  rotation[1] = instance.rotation;
  rotation[2] = 0.0f;
}
