/*
 * Loads one tree type through the kit and flattens its geometry into buffers that several types
 * share. LoadSptFile has to succeed first, because the builders read the computed tree and
 * SetupBillboards also uses the light scalars it stored. Each builder appends to the buffer it is
 * handed and notes in m_sDrawData where its part starts and how long it is, so those tables hold
 * only for that buffer. The wrapper owns the tables: a builder frees the old ones before it
 * allocates new ones, and ReleaseDrawData frees the rest.
 */
#include "foliage/tree_model.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/io/file_stream.h"
#include "foliage/foliage_device.h"
#include "foliage/foliage_math.h"
#include "treekit/wind.h"

namespace {

// A tree file larger than this is refused (our largest trees are a few
// megabytes).
constexpr int32_t kMaxTreeFileBytes = 64 << 20;

// Returns a pointer into path, just past the last slash or backslash, so the result lives only as
// long as path does. "trees\a.akt" gives "a.akt", a path without separators comes back whole, and
// one that ends in a separator gives an empty string.
const char* filePart(const char* path) {
  const char* part = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') part = c + 1;
  }
  return part;
}

// Copies three components a colour. The fourth keeps the record's default of 1.0.
void copyMaterial(const SArborMaterial& kit, SArbMaterialRecord& record) {
  for (int32_t i = 0; i < 3; ++i) {
    record.ambient[i] = kit.ambient[i];
    record.diffuse[i] = kit.diffuse[i];
    record.specular[i] = kit.specular[i];
    record.emissive[i] = kit.emissive[i];
  }
  record.shininess = kit.shininess;
}

}  // namespace

float packTreeWind(uint8_t index, float weight, int32_t matrices) {
  // Keeps a wind without matrices from causing a division by zero.
  if (matrices < 1) matrices = 1;
  const float slot = std::floor(static_cast<float>(index) * 10.0f / static_cast<float>(matrices));
  // The factor 0.98 keeps a weight of 1 below the next whole number, so it cannot spill into the
  // next slot. Index 3 of 4 matrices gives floor(7.5) = 7, and weight 1 makes it 7.98. This holds
  // for weights from 0 to 1.
  return slot + weight * 0.98f;
}

CArborKitWrapper::CArborKitWrapper() = default;

CArborKitWrapper::~CArborKitWrapper() { ReleaseDrawData(); }

// Because it is noexcept, a null result makes the whole new expression null and the constructor
// does not run. Callers have to test the pointer.
void* CArborKitWrapper::operator new(size_t size) noexcept { return kitAlloc(size, "CArborKitWrapper"); }

// The virtual destructor makes a delete through a base pointer end up here as well, with the size
// of the full object.
void CArborKitWrapper::operator delete(void* block, size_t size) noexcept { kitFree(block, size); }

void CArborKitWrapper::ReleaseDrawData() {
  SArbDrawData& d = m_sDrawData;
  kitDeleteArray(d.branchStripStart);
  kitDeleteArray(d.branchStripLength);
  kitDeleteArray(d.frondStripStart);
  kitDeleteArray(d.frondStripLength);
  kitDeleteArray(d.leafCardVertexStart);
  kitDeleteArray(d.leafCardVertexCount);
  kitDeleteArray(d.leafMeshIndexStart);
  kitDeleteArray(d.leafMeshIndexCount);
  kitDeleteArray(d.billboardImageRects);
  // Back to null pointers and bases of -1, so no freed pointer stays behind and the destructor can
  // run after an explicit call.
  d = SArbDrawData();
}

std::string CArborKitWrapper::LoadSptFile(const char* path, int32_t windMatrices, int32_t seed, float size,
                                          float sizeVariance) {
  // Stored before anything can fail, so the name is available after a failed load too.
  m_fileName = filePart(path);
  SetNumWindMatrices(windMatrices);

  char text[600];
  std::vector<uint8_t> bytes;
  {
    CInStreamFile file;
    if (!file.open(path, true)) {
      // snprintf cuts a very long path to fit the buffer, so the message may be shortened.
      std::snprintf(text, sizeof text, "Unable to open '%s'", path);
      return text;
    }
    // Stays -1 when the seek to the end fails, which the next check treats as an error.
    int32_t length = -1;
    if (file.seek(0, 2) != 0) length = file.tell();
    // The seek back to the start is the last operand, so it runs only once the length has been
    // accepted. Without it the read would begin at the end of the file.
    if (length < 0 || length > kMaxTreeFileBytes || file.seek(0, 0) == 0) {
      std::snprintf(text, sizeof text, "Unable to open '%s'", path);
      return text;
    }
    bytes.resize(static_cast<size_t>(length));
    // An empty file skips the read and goes on to LoadTree, which refuses it with its own message.
    // A short read counts as a failure.
    if (length > 0 && file.read(bytes.data(), length) != length) {
      std::snprintf(text, sizeof text, "Unable to open '%s'", path);
      return text;
    }
    file.close();
  }
  if (!LoadTree(bytes.data(), static_cast<int32_t>(bytes.size()))) return GetLastError();

  SetBranchLightingMethod(0);
  SetLeafLightingMethod(0);
  SetFrondLightingMethod(0);
  SetBranchWindMethod(0);
  SetLeafWindMethod(0);
  SetFrondWindMethod(0);
  // Both values have to be 0 or more, and one negative value is enough to keep the model's own
  // size. Size 0 is accepted and shrinks the tree to nothing. The call comes before Compute so
  // that the geometry is built at this size.
  if (size >= 0.0f && sizeVariance >= 0.0f) SetTreeSize(size, sizeVariance);
  if (!Compute(nullptr, static_cast<uint32_t>(seed), true)) {
    std::snprintf(text, sizeof text, "Internal Error: CArborKitRT::Compute() failed for [%s]", path);
    return text;
  }
  // Needs the bounding box of the computed tree, so it cannot move above Compute.
  ComputeCullRadius();
  SetLodAlphaFading(true);
  SetGlobalLodAlphaFading(true);

  copyMaterial(GetBranchMaterial(), m_materials[eBranchMaterial]);
  copyMaterial(GetLeafMaterial(), m_materials[eLeafMaterial]);
  copyMaterial(GetFrondMaterial(), m_materials[eFrondMaterial]);
  // The scalars have to be read before the loop below, which uses scalar 4.
  for (int32_t i = 0; i < 8; ++i) m_lightScalars[i] = GetLightScalar(i);
  for (SArbMaterialRecord& record : m_materials) {
    // The ambient colour is scaled once here: 0.2 with scalar 4 at 0.5 is stored as 0.1. The
    // fourth component stays 1.0. Another load copies the kit's colours afresh first, so the
    // factor does not build up.
    for (int32_t i = 0; i < 3; ++i) record.ambient[i] *= m_lightScalars[4];
  }
  // The folder keeps its trailing separator, "trees\" for "trees\a.akt", and is empty for a bare
  // file name. Textures that cannot be loaded are reported but do not fail the load.
  LoadBranchTextures(std::string(path, static_cast<size_t>(filePart(path) - path)));
  return "";
}

void CArborKitWrapper::ComputeCullRadius() {
  float box[6];
  GetBoundingBox(box);
  const float c = (box[2] + box[5]) / 2.0f;
  float radius = 0.0f;
  // Each bit of the corner number picks the minimum or maximum of one axis: corner 5 (binary 101)
  // takes maximum x, minimum y and maximum z.
  for (int32_t corner = 0; corner < 8; ++corner) {
    const float x = box[(corner & 1) ? 3 : 0];
    const float y = box[(corner & 2) ? 4 : 1];
    const float z = box[(corner & 4) ? 5 : 2] - c;
    // The root is the fast approximation, so the radius is not exact: a squared distance of 33
    // gives 6.0625 where the true root is about 5.745.
    const float distance = fastSqrt(x * x + y * y + z * z);
    if (distance > radius) radius = distance;
  }
  m_cullRadius = radius;
}

void CArborKitWrapper::LoadBranchTextures(const std::string& folder) {
  const SArborMapBank& bank = GetMapBank();
  for (int32_t layer = 0; layer < 7; ++layer) {
    // An empty name means the model does not use this layer.
    if (bank.branchMaps[layer][0] == '\0') continue;
    // The folder stored in the model is dropped and the texture is looked for next to the tree
    // file: "maps/bark.tga" in a tree from "trees/" becomes "trees/bark.tga".
    const char* name = filePart(bank.branchMaps[layer]);
    // Layers 0 to 2 are loaded. A name in layers 3 to 6 is only reported, and its texture slot
    // stays untouched.
    if (layer > 2) {
      foliageReport("This app is configured to ignore the branch detail layer '%s' for [%s]", name,
                    m_fileName.c_str());
      continue;
    }
    const std::string path = folder + name;
    if (!m_branchTextures[layer].Load(path.c_str(), true, true)) {
      foliageReport("Failed to load branch layer [%s] texture: '%s' for [%s]", GetBranchLayerName(layer), name,
                    m_fileName.c_str());
    }
  }
}

// Shared body for branches and fronds. The references below select which set of tables is filled,
// so a change here affects both kinds.
void CArborKitWrapper::SetupIndexedGeometry(CArbTightlyPackedBuffer& buffer, const CArborWind& wind,
                                            bool branches) {
  SArborGeometry geometry;
  GetGeometry(geometry, branches ? eBranchGeometry : eFrondGeometry);
  const SArborIndexedGeometry& g = branches ? geometry.branches : geometry.fronds;
  const int32_t matrices = wind.GetNumWindMatrices();
  const bool selfShadow = g.selfShadowCoords != nullptr;
  int32_t& vertexBase = branches ? m_sDrawData.branchVertexBase : m_sDrawData.frondVertexBase;
  int32_t*& starts = branches ? m_sDrawData.branchStripStart : m_sDrawData.frondStripStart;
  int32_t*& lengths = branches ? m_sDrawData.branchStripLength : m_sDrawData.frondStripLength;
  if (branches) {
    m_branchLodFade = g.lodFadeValue;
    m_branchSelfShadow = selfShadow;
  } else {
    m_frondLodFade = g.lodFadeValue;
    m_frondSelfShadow = selfShadow;
  }
  // Taken before the first vertex is appended. The kit numbers its vertices from 0 within the
  // tree, so this base is added to each index below.
  vertexBase = buffer.VertexCount();

  for (int32_t v = 0; v < g.vertexCount; ++v) {
    const float* p = g.positions + v * 3;
    const float* n = g.normals + v * 3;
    const float* t = g.tangents + v * 3;
    // Without self-shadow coordinates both values become 0, and the vertex layout stays the same
    // for types with and without them.
    const float su = selfShadow ? g.selfShadowCoords[v * 2] : 0.0f;
    const float sv = selfShadow ? g.selfShadowCoords[v * 2 + 1] : 0.0f;
    const float wind1 = packTreeWind(g.windIndices[v * 2], g.windWeights[v * 2], matrices);
    const float wind2 = packTreeWind(g.windIndices[v * 2 + 1], g.windWeights[v * 2 + 1], matrices);
    buffer.SetPosition(p[0], p[1], p[2], su);
    buffer.AddVertex();
    buffer.AddTexCoord(0, n[0], n[1], n[2], sv);
    buffer.AddTexCoord(1, g.texCoords0[v * 2], g.texCoords0[v * 2 + 1], wind1, wind2);
    // Branches fill four sets and fronds three, so the tangent and scalar sit in set 3 for
    // branches and in set 2 for fronds.
    if (branches) {
      buffer.AddTexCoord(2, g.texCoords1[v * 2], g.texCoords1[v * 2 + 1], g.texCoords2[v * 2],
                         g.texCoords2[v * 2 + 1]);
      buffer.AddTexCoord(3, t[0], t[1], t[2], g.scalars[v]);
    } else {
      buffer.AddTexCoord(2, t[0], t[1], t[2], g.scalars[v]);
    }
  }

  kitDeleteArray(starts);
  kitDeleteArray(lengths);
  starts = kitNewArray<int32_t>(g.lodCount, "CArborKitWrapper::SetupIndexedGeometry, strip starts");
  lengths = kitNewArray<int32_t>(g.lodCount, "CArborKitWrapper::SetupIndexedGeometry, strip lengths");
  // Both tables are needed to fill and to draw a LOD, so if either allocation fails both are given
  // up. The vertices appended above stay in the buffer, but no index refers to them.
  if (starts == nullptr || lengths == nullptr) {
    // No table to say where strips would lie: append none.
    kitDeleteArray(starts);
    kitDeleteArray(lengths);
    starts = lengths = nullptr;
    return;
  }
  bool& has = branches ? m_hasBranches : m_hasFronds;
  for (int32_t lod = 0; lod < g.lodCount; ++lod) {
    starts[lod] = buffer.IndexCount();
    lengths[lod] = 0;
    // Only a LOD that is exactly one strip gets indices, since the tables hold one start and one
    // length a LOD. Other LODs keep their start with length 0.
    if (g.StripCount(lod) != 1) continue;
    int32_t length = 0;
    const uint32_t* strip = g.Strip(lod, 0, length);
    lengths[lod] = length;
    for (int32_t i = 0; i < length; ++i) buffer.AddIndex(strip[i] + static_cast<uint32_t>(vertexBase));
    // A strip needs three indices for its first triangle. A shorter one is still appended and
    // recorded but does not mark the type as having this geometry.
    if (length > 2) has = true;
  }
}

void CArborKitWrapper::SetupBranchGeometry(CArbTightlyPackedBuffer& buffer, const CArborWind& wind) {
  SetupIndexedGeometry(buffer, wind, true);
}

void CArborKitWrapper::SetupFrondGeometry(CArbTightlyPackedBuffer& buffer, const CArborWind& wind) {
  SetupIndexedGeometry(buffer, wind, false);
}

void CArborKitWrapper::SetupLeafGeometry(CArbTightlyPackedBuffer& buffer, const CArborWind& wind) {
  SArborGeometry geometry;
  GetGeometry(geometry, eLeafGeometry);
  const SArborLeafGeometry& g = geometry.leaves;
  const int32_t matrices = wind.GetNumWindMatrices();
  // At least 1, because the leaf number is taken modulo this value below.
  const int32_t angles = wind.GetNumLeafAngles() > 0 ? wind.GetNumLeafAngles() : 1;
  SArbDrawData& d = m_sDrawData;
  kitDeleteArray(d.leafCardVertexStart);
  kitDeleteArray(d.leafCardVertexCount);
  d.leafLodCount = GetNumLeafLods();
  d.leafCardVertexStart =
      kitNewArray<int32_t>(d.leafLodCount,
                           "CArborKitWrapper::SetupLeafGeometry, m_sDrawData.m_pLeafCardVertexDataStart");
  d.leafCardVertexCount = kitNewArray<int32_t>(
      d.leafLodCount, "CArborKitWrapper::SetupLeafGeometry, m_sDrawData.m_pLeafCardVertexDataLengths");
  // Copied before the allocation check, so the angle scalars are set even when the tables cannot
  // be allocated.
  if (g.lodCount > 0) {
    m_leafAngleScalars[0] = g.lods[0].angleScalars[0];
    m_leafAngleScalars[1] = g.lods[0].angleScalars[1];
  }
  // Returns before the first vertex is appended, so the shared buffer is left as it was.
  if (d.leafCardVertexStart == nullptr || d.leafCardVertexCount == nullptr) return;

  // Two triangles, 0 1 2 and 0 2 3, that share the diagonal from corner 0 to corner 2. Cards use
  // no indices, so each takes six full vertices.
  static const int32_t kCorners[6] = {0, 1, 2, 0, 2, 3};
  // The tables are sized by GetNumLeafLods while the leaves come from the geometry, so the loop
  // stops at the smaller count.
  const int32_t lods = g.lodCount < d.leafLodCount ? g.lodCount : d.leafLodCount;
  for (int32_t lod = 0; lod < lods; ++lod) {
    d.leafCardVertexStart[lod] = buffer.VertexCount();
    int32_t cards = 0;
    for (int32_t k = 0; k < g.lods[lod].leafCount; ++k) {
      const int32_t leaf = g.lods[lod].leaves[k];
      const SArborLeafCard& card = g.cardTable[g.cards[leaf]];
      // Leaves drawn as meshes are skipped here and taken up by SetupLeafMeshGeometry.
      if (card.meshIndex >= 0) continue;
      m_hasLeafCards = true;
      ++cards;
      // Uses the leaf's own number and not its place k in the LOD, so a leaf keeps the same angle
      // index in each LOD that holds it.
      const float angleIndex = static_cast<float>(leaf % angles);
      const float wind1 = packTreeWind(g.windIndices[leaf * 2], g.windWeights[leaf * 2], matrices);
      const float wind2 = packTreeWind(g.windIndices[leaf * 2 + 1], g.windWeights[leaf * 2 + 1], matrices);
      const float* p = g.positions + leaf * 3;
      for (int32_t corner : kCorners) {
        const float* n = g.cornerNormals + leaf * 12 + corner * 3;
        const float* t = g.cornerTangents + leaf * 12 + corner * 3;
        // All six vertices carry the same leaf position. The fourth component, the corner number,
        // tells them apart.
        buffer.SetPosition(p[0], p[1], p[2], static_cast<float>(corner));
        buffer.SetNormal(n[0], n[1], n[2]);
        buffer.AddVertex();
        buffer.AddTexCoord(0, card.texCoords[corner * 2], card.texCoords[corner * 2 + 1], wind1, wind2);
        // The pivot is moved so that the card's middle is 0: a pivot of 0.75 is stored as 0.25.
        buffer.AddTexCoord(1, card.width, card.height, card.pivot[0] - 0.5f, card.pivot[1] - 0.5f);
        // 57.29578 is degrees per radian, so 90 degrees becomes about 1.5708.
        buffer.AddTexCoord(2, card.angles[0] / 57.29578f, card.angles[1] / 57.29578f, angleIndex, g.dimming[leaf]);
        buffer.AddTexCoord(3, t[0], t[1], t[2]);
      }
    }
    d.leafCardVertexCount[lod] = 6 * cards;
  }
}

void CArborKitWrapper::SetupLeafMeshGeometry(CArbTightlyPackedBuffer& buffer, const CArborWind& wind) {
  SArborGeometry geometry;
  GetGeometry(geometry, eLeafGeometry);
  const SArborLeafGeometry& g = geometry.leaves;
  const int32_t matrices = wind.GetNumWindMatrices();
  const int32_t angles = wind.GetNumLeafAngles() > 0 ? wind.GetNumLeafAngles() : 1;
  SArbDrawData& d = m_sDrawData;
  kitDeleteArray(d.leafMeshIndexStart);
  kitDeleteArray(d.leafMeshIndexCount);
  const int32_t lodCount = GetNumLeafLods();
  d.leafMeshIndexStart =
      kitNewArray<int32_t>(lodCount,
                           "CArborKitWrapper::SetupLeafMeshGeometry, m_sDrawData.m_pLeafMeshIndexDataStart");
  d.leafMeshIndexCount =
      kitNewArray<int32_t>(lodCount,
                           "CArborKitWrapper::SetupLeafMeshGeometry, m_sDrawData.m_pLeafMeshTriListLengths");
  if (d.leafMeshIndexStart == nullptr || d.leafMeshIndexCount == nullptr) return;

  const int32_t lods = g.lodCount < lodCount ? g.lodCount : lodCount;
  for (int32_t lod = 0; lod < lods; ++lod) {
    d.leafMeshIndexStart[lod] = buffer.IndexCount();
    d.leafMeshIndexCount[lod] = 0;
    for (int32_t k = 0; k < g.lods[lod].leafCount; ++k) {
      const int32_t leaf = g.lods[lod].leaves[k];
      const SArborLeafCard& card = g.cardTable[g.cards[leaf]];
      if (card.meshIndex < 0) continue;
      const SArborLeafMesh& mesh = g.meshes[card.meshIndex];
      // Taken before this leaf's vertices are appended. Mesh indices count from 0 within the mesh,
      // so each copy needs its own base.
      const uint32_t base = static_cast<uint32_t>(buffer.VertexCount());
      const float angleIndex = static_cast<float>(leaf % angles);
      const float wind1 = packTreeWind(g.windIndices[leaf * 2], g.windWeights[leaf * 2], matrices);
      const float wind2 = packTreeWind(g.windIndices[leaf * 2 + 1], g.windWeights[leaf * 2 + 1], matrices);
      const float* p = g.positions + leaf * 3;
      const float* o = g.orientations + leaf * 9;
      // The whole mesh is copied for each leaf and again for each LOD that lists it, because the
      // leaf's position, wind and dimming are stored on each vertex.
      for (int32_t v = 0; v < mesh.vertexCount; ++v) {
        const float* mp = mesh.positions + v * 3;
        const float* mn = mesh.normals + v * 3;
        const float* mt = mesh.tangents + v * 3;
        // Mesh positions stay relative to the leaf. The leaf's own position travels in set 3, and
        // the two wind values go into the spare fourth components of the position and of set 3.
        buffer.SetPosition(mp[0], mp[1], mp[2], wind1);
        buffer.SetNormal(mn[0], mn[1], mn[2]);
        buffer.AddVertex();
        buffer.AddTexCoord(0, mesh.texCoords[v * 2], mesh.texCoords[v * 2 + 1], angleIndex, g.dimming[leaf]);
        // Elements 0, 3, 6 and then 2, 5, 8 of the nine orientation values are passed on. Elements
        // 1, 4, 7 are left out.
        buffer.AddTexCoord(1, o[0], o[3], o[6]);
        buffer.AddTexCoord(2, o[2], o[5], o[8]);
        buffer.AddTexCoord(3, p[0], p[1], p[2], wind2);
        buffer.AddTexCoord(4, mt[0], mt[1], mt[2]);
      }
      for (int32_t i = 0; i < mesh.indexCount; ++i) buffer.AddIndex(mesh.indices[i] + base);
      d.leafMeshIndexCount[lod] += mesh.indexCount;
      if (mesh.indexCount >= 3 && mesh.vertexCount >= 1) m_hasLeafMeshes = true;
    }
  }
}

void CArborKitWrapper::SetupBillboards(int32_t firstImage) {
  // The LOD has to be set to 0 and the billboards updated before GetGeometry, so that the size and
  // corners read below belong to that LOD.
  SetLodLevel(0.0f);
  UpdateBillboardGeometry();
  SArborGeometry geometry;
  GetGeometry(geometry, eBillboardGeometry);
  const SArborBillboardGeometry& b = geometry.billboard;
  SArbDrawData& d = m_sDrawData;
  d.billboardImageCount = b.imageCount;

  static const int32_t kCorners[6] = {0, 1, 2, 0, 2, 3};
  for (int32_t v = 0; v < kBillboardTemplateVertices; ++v) {
    float* vertex = m_billboardTemplate[v];
    // Floats 0 to 2 and 6 to 8 are not set below, so they stay 0 in the template.
    std::memset(vertex, 0, sizeof(float) * kBillboardVertexFloats);
    vertex[3] = static_cast<float>(kCorners[v]);
    vertex[4] = b.width;
    vertex[5] = b.height;
    vertex[9] = static_cast<float>(firstImage);
    vertex[10] = static_cast<float>(b.imageCount);
    vertex[11] = b.thirdValue;
    // Scalar 0 scales both billboard values: with scalars 0, 5 and 6 at 2, 3 and 5 the template
    // holds 10 and then 6.
    vertex[12] = m_lightScalars[0] * m_lightScalars[6];
    vertex[13] = m_lightScalars[0] * m_lightScalars[5];
    vertex[14] = m_lightScalars[7];
  }

  kitDeleteArray(d.billboardImageRects);
  d.billboardImageRects = nullptr;
  // The template is already filled at this point, with an image count of 0, and the rectangle
  // table stays null.
  if (b.imageCount < 1) {
    foliageReport("No billboard images found in [%s]", m_fileName.c_str());
    return;
  }
  d.billboardImageRects = kitNewArray<float>(b.imageCount * 4, "CArborKitWrapper::SetupBillboards, image rectangles");
  if (d.billboardImageRects == nullptr) {
    d.billboardImageCount = 0;  // no table to read rectangles from
    return;
  }
  for (int32_t i = 0; i < b.imageCount; ++i) {
    // Eight floats an image, a u, v pair for each of four corners. The rectangle is corner 0 plus
    // its difference to the opposite corner 2: (1, 0.5) and (0.5, 0) give 1, 0.5, 0.5, 0.5.
    const float* c = b.imageCorners + i * 8;
    float* r = d.billboardImageRects + i * 4;
    r[0] = c[0];
    r[1] = c[1];
    r[2] = c[0] - c[4];
    r[3] = c[1] - c[5];
  }
}
