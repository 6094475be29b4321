/*
 * Turns a loaded tree description into geometry ready to draw and answers questions about it.
 * LoadTree fills the description; Compute generates or copies the geometry from it, sizes it,
 * transforms it, and derives the box, billboard size and level counts; GetGeometry then lends out
 * pointers into the results. GetLodValues picks levels and alphas from the counts Compute left.
 * The camera, the static option and the global fading switch are shared by all trees, while the
 * last error is kept per thread.
 */
#include "treekit/tree.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "treekit/tree_generator.h"

// LOD design note. A LOD value runs from 1 (full detail) to 0 (billboard
// only). Above kBillboardStart the 3D levels share the range: with n levels,
// p = (1 - lod) / (1 - kBillboardStart) x (n - 1), level = floor(p). Branch
// and frond levels switch at whole p with the base alpha-test value 84.
// Leaves cross-fade when both fading switches are on: between level l and
// l + 1 (fraction f of the way) level l draws with alpha 84 + 171 f and
// level l + 1 with 255 - 171 f, so one dissolves as the other appears.
// Below kBillboardStart every part stays at its last level while its alpha
// rises to 255 and the billboard fade rises to 1 (at lod 0).

namespace {

constexpr float kBillboardStart = 0.25f;
constexpr float kBaseAlpha = 84.0f;
constexpr float kAlphaSpan = 171.0f;

// One buffer per thread: GetLastError returns a pointer into it, which the next error on that
// thread overwrites. Success does not clear it, so read it only after a call has failed.
thread_local char t_lastError[160] = "";
bool g_staticOption = false;
bool g_globalAlphaFading = false;
float g_cameraPosition[3] = {0, 0, 0};
float g_cameraDirection[3] = {0, 0, 1};

// Frees a vector's storage (clear keeps it).
template <class V>
void release(V& values) {
  V().swap(values);
}

void setError(const char* text) { std::snprintf(t_lastError, sizeof t_lastError, "%s", text); }

void normalise3(float* v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 1e-12f) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

template <class V>
void scalePoints(V& values, float s) {
  for (float& v : values) v *= s;
}

// p x M for points (with translation) or directions (without, renormalised).
template <class V>
void transformTriples(V& values, const float* m, bool point) {
  // Testing i + 2 against the size skips an incomplete last triple and is also right for an empty
  // array, where size - 2 would wrap around.
  for (size_t i = 0; i + 2 < values.size(); i += 3) {
    const float x = values[i];
    const float y = values[i + 1];
    const float z = values[i + 2];
    for (int32_t c = 0; c < 3; ++c) {
      values[i + c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + (point ? m[12 + c] : 0.0f);
    }
    if (!point) normalise3(&values[i]);
  }
}

void grow(float box[6], float x, float y, float z, float r) {
  box[0] = std::fmin(box[0], x - r);
  box[1] = std::fmin(box[1], y - r);
  box[2] = std::fmin(box[2], z - r);
  box[3] = std::fmax(box[3], x + r);
  box[4] = std::fmax(box[4], y + r);
  box[5] = std::fmax(box[5], z + r);
}

// Deterministic r in [-1, 1) from the seed for the size variance.
float seedFraction(uint32_t seed) {
  uint32_t h = seed * 747796405u + 2891336453u;
  h = ((h >> ((h >> 28) + 4)) ^ h) * 277803737u;
  h = (h >> 22) ^ h;
  // The top 24 bits fit a float exactly: 0 gives -1, 8388608 gives 0 and 16777215 gives just under
  // 1.
  return static_cast<float>(h >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

}  // namespace

CArborKitRT::CArborKitRT() = default;

CArborKitRT::~CArborKitRT() = default;

void CArborKitRT::SetAllocator(CArborKitAllocator* allocator) { kitSetAllocator(allocator); }

void CArborKitRT::SetStaticOption(bool on) { g_staticOption = on; }

bool CArborKitRT::GetStaticOption() { return g_staticOption; }

const char* CArborKitRT::GetLastError() { return t_lastError; }

void CArborKitRT::SetGlobalLodAlphaFading(bool on) { g_globalAlphaFading = on; }

void CArborKitRT::SetNumWindMatrices(int32_t count) {
  // 0 and negative counts become 1, and 300 becomes 255. Compute passes the value to the
  // generator, so a change shows only after the next Compute.
  m_windMatrices = count < 1 ? 1 : (count > 255 ? 255 : count);
}

// Old results and the loaded flag are dropped before reading, so a failed load leaves a tree that
// Compute refuses, even if the description was partly filled.
bool CArborKitRT::LoadTree(const uint8_t* data, int32_t size) {
  clearComputed();
  m_loaded = false;
  char error[128] = "";
  try {
    if (!readTreeDescription(data, size, m_description, error, sizeof error)) {
      setError(error);
      return false;
    }
  } catch (const std::bad_alloc&) {
    setError("out of memory");
    return false;
  }
  m_loaded = true;
  return true;
}

// Each generated setter accepts method 0 and stores nothing; any other value sets an error
// carrying the setter's own name.
#define ARBOR_METHOD(name)                         \
  bool CArborKitRT::name(int32_t method) {         \
    if (method == 0) return true;                  \
    setError(#name ": only method 0 is supported"); \
    return false;                                  \
  }
ARBOR_METHOD(SetBranchLightingMethod)
ARBOR_METHOD(SetLeafLightingMethod)
ARBOR_METHOD(SetFrondLightingMethod)
ARBOR_METHOD(SetBranchWindMethod)
ARBOR_METHOD(SetLeafWindMethod)
ARBOR_METHOD(SetFrondWindMethod)
#undef ARBOR_METHOD

bool CArborKitRT::SetTreeSize(float size, float variance) {
  // Written as negated comparisons so that NaN is refused along with negative values. The new size
  // takes effect at the next Compute.
  if (!(size >= 0.0f) || !(variance >= 0.0f)) return false;
  m_size = size;
  m_sizeVariance = variance;
  return true;
}

void CArborKitRT::clearComputed() {
  m_computed = false;
  m_branches.clear();
  m_fronds.clear();
  m_leaves.clear();
  release(m_cards);
  release(m_meshes);
  release(m_meshViews);
  release(m_billboardImages);
  release(m_collisions);
  std::memset(m_box, 0, sizeof m_box);
  m_billboardSize[0] = m_billboardSize[1] = 0.0f;
  m_branchLods = m_frondLods = m_leafLods = 0;
}

// Earlier results are cleared first, even when the call is then refused, so pointers taken from
// GetGeometry end here. A failure part way clears again, and m_computed is set last, so half-built
// geometry never reaches GetGeometry.
bool CArborKitRT::Compute(const float* transform, uint32_t seed, bool compositeStrips) {
  clearComputed();
  if (!m_loaded) {
    setError("Compute: no tree loaded");
    return false;
  }
  try {
    if (!computeInto(transform, seed, compositeStrips)) {
      clearComputed();
      return false;
    }
  } catch (const std::bad_alloc&) {
    clearComputed();
    setError("out of memory");
    return false;
  }
  m_computed = true;
  return true;
}

bool CArborKitRT::computeInto(const float* transform, uint32_t seed, bool compositeStrips) {
  const STreeDescription& d = m_description;
  // Kind 0 is grown from the seed; other kinds carry ready geometry, which is copied so that
  // sizing and transforming leave the description as loaded.
  if (d.kind == 0) {
    generateTree(d, seed, m_windMatrices, compositeStrips, m_branches, m_fronds, m_leaves);
  } else {
    m_branches = d.branches;
    m_fronds = d.fronds;
    m_leaves = d.leaves;
  }
  m_cards = d.cards;
  m_meshes = d.meshes;
  m_billboardImages = d.billboardImages;
  m_collisions = d.collisions;

  // Sizing scales everything about the foot of the trunk.
  if (m_size >= 0.0f && m_sizeVariance >= 0.0f) {
    float low = 3.4028235e38f;
    float high = -3.4028235e38f;
    for (size_t i = 1; i < m_branches.positions.size(); i += 3) {
      low = std::fmin(low, m_branches.positions[i]);
      high = std::fmax(high, m_branches.positions[i]);
    }
    // No branch vertices leave low above high, which counts as height 0 and a scale of 1. With
    // height 10, size 12, variance 2 and a seed fraction of 0.5 the target is 13 and s is 1.3.
    const float own = high > low ? high - low : 0.0f;
    const float target = m_size + m_sizeVariance * seedFraction(seed);
    const float s = own > 1e-6f ? target / own : 1.0f;
    scalePoints(m_branches.positions, s);
    scalePoints(m_fronds.positions, s);
    scalePoints(m_leaves.positions, s);
    for (SArborLeafCard& card : m_cards) {
      card.width *= s;
      card.height *= s;
    }
    for (SMeshData& mesh : m_meshes) scalePoints(mesh.positions, s);
    for (SArborCollisionObject& c : m_collisions) {
      for (int32_t k = 0; k < 3; ++k) {
        c.position[k] *= s;
        c.dimensions[k] *= s;
      }
    }
  }
  // The transform follows the sizing, so the height is measured in the tree's own axes and the
  // translation is not scaled.
  if (transform != nullptr) {
    for (SIndexedData* part : {&m_branches, &m_fronds}) {
      transformTriples(part->positions, transform, true);
      transformTriples(part->normals, transform, false);
      transformTriples(part->tangents, transform, false);
    }
    transformTriples(m_leaves.positions, transform, true);
    transformTriples(m_leaves.cornerNormals, transform, false);
    transformTriples(m_leaves.cornerTangents, transform, false);
    transformTriples(m_leaves.orientations, transform, false);
  }

  // Box: branch and frond vertices, leaves grown by their card's reach.
  float box[6] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  for (const SIndexedData* part : {&m_branches, &m_fronds}) {
    for (size_t i = 0; i + 2 < part->positions.size(); i += 3) {
      grow(box, part->positions[i], part->positions[i + 1], part->positions[i + 2], 0.0f);
    }
  }
  KitVector<float> meshReach;
  for (const SMeshData& mesh : m_meshes) {
    // The furthest vertex from the mesh's origin bounds it however the leaf is turned.
    float reach = 0.0f;
    for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
      const float* p = &mesh.positions[i];
      reach = std::fmax(reach, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
    meshReach.push_back(reach);
  }
  for (int32_t l = 0; l < m_leaves.leafCount(); ++l) {
    const SArborLeafCard& card = m_cards[m_leaves.cards[l]];
    const float reach = card.meshIndex >= 0 ? meshReach[card.meshIndex] : std::fmax(card.width, card.height);
    grow(box, m_leaves.positions[l * 3], m_leaves.positions[l * 3 + 1], m_leaves.positions[l * 3 + 2], reach);
  }
  // Still inside out means that nothing was added; the box becomes all zeros instead of huge
  // values.
  if (box[0] > box[3]) std::memset(box, 0, sizeof box);
  std::memcpy(m_box, box, sizeof box);

  if (d.kind == 0) {
    // Self-shadow map coordinates: the box's ground plan.
    const float w = box[3] - box[0] > 1e-6f ? box[3] - box[0] : 1.0f;
    const float depth = box[5] - box[2] > 1e-6f ? box[5] - box[2] : 1.0f;
    for (SIndexedData* part : {&m_branches, &m_fronds}) {
      part->selfShadow.clear();
      // Positions map to 0 to 1 across the box: with x from -2 to 6, a vertex at x = 0 gets 0.25.
      for (size_t i = 0; i + 2 < part->positions.size(); i += 3) {
        part->selfShadow.push_back((part->positions[i] - box[0]) / w);
        part->selfShadow.push_back((part->positions[i + 2] - box[2]) / depth);
      }
    }
  }

  // Measured from the y axis, not from the box's middle, so a billboard centred on that axis
  // covers the tree: x from -2 to 3 and z from -1 to 4 give a half width of 4 and a width of 8.
  const float halfWidth =
      std::fmax(std::fmax(std::fabs(box[0]), std::fabs(box[3])), std::fmax(std::fabs(box[2]), std::fabs(box[5])));
  m_billboardSize[0] = 2.0f * halfWidth;
  m_billboardSize[1] = box[4] - box[1];
  // The counts are kept apart from the geometry, so GetLodValues still works after the Delete
  // calls have emptied it.
  m_branchLods = static_cast<int32_t>(m_branches.lodFirstStrip.size());
  m_frondLods = static_cast<int32_t>(m_fronds.lodFirstStrip.size());
  m_leafLods = static_cast<int32_t>(m_leaves.lods.size());

  // Set only now that lodLeaves has its final storage; growing or replacing that vector later
  // would leave these pointers dangling.
  for (size_t k = 0; k < m_leaves.lods.size(); ++k) m_leaves.lods[k].leaves = m_leaves.lodLeaves.data() + m_leaves.lodFirst[k];
  for (const SMeshData& mesh : m_meshes) {
    SArborLeafMesh view;
    view.vertexCount = static_cast<int32_t>(mesh.positions.size() / 3);
    view.positions = mesh.positions.data();
    view.normals = mesh.normals.data();
    view.tangents = mesh.tangents.data();
    view.texCoords = mesh.texCoords.data();
    view.indexCount = static_cast<int32_t>(mesh.indices.size());
    view.indices = mesh.indices.data();
    m_meshViews.push_back(view);
  }
  return true;
}

void CArborKitRT::GetBoundingBox(float box[6]) const { std::memcpy(box, m_box, sizeof m_box); }

const char* CArborKitRT::GetBranchLayerName(int32_t layer) {
  static const char* const kNames[eBranchLayerCount] = {"Diffuse", "Detail", "Normal", "Height",
                                                         "Specular", "User 1", "User 2"};
  return (layer < 0 || layer >= eBranchLayerCount) ? "" : kNames[layer];
}

float CArborKitRT::GetLightScalar(int32_t index) const {
  return (index < 0 || index > 7) ? 0.0f : m_description.lightScalars[index];
}

// Lends pointers into this tree's own arrays; the next LoadTree, Compute or Delete call for that
// part ends them. Kinds not asked for in bits stay at their defaults, as does everything before a
// successful Compute.
void CArborKitRT::GetGeometry(SArborGeometry& out, int32_t bits) const {
  out = SArborGeometry();
  if (!m_computed) return;
  if (bits & eBranchGeometry) out.branches = m_branches.view();
  if (bits & eFrondGeometry) out.fronds = m_fronds.view();
  if (bits & eLeafGeometry) {
    SArborLeafGeometry& g = out.leaves;
    g.leafCount = m_leaves.leafCount();
    g.positions = m_leaves.positions.data();
    g.cards = m_leaves.cards.data();
    g.cornerNormals = m_leaves.cornerNormals.data();
    g.cornerTangents = m_leaves.cornerTangents.data();
    g.dimming = m_leaves.dimming.data();
    g.orientations = m_leaves.orientations.data();
    g.windIndices = m_leaves.windIndices.data();
    g.windWeights = m_leaves.windWeights.data();
    g.lodCount = static_cast<int32_t>(m_leaves.lods.size());
    g.lods = m_leaves.lods.data();
    g.cardCount = static_cast<int32_t>(m_cards.size());
    g.cardTable = m_cards.data();
    g.meshCount = static_cast<int32_t>(m_meshViews.size());
    g.meshes = m_meshViews.data();
  }
  if (bits & eBillboardGeometry) {
    out.billboard.width = m_billboardSize[0];
    out.billboard.height = m_billboardSize[1];
    out.billboard.thirdValue = m_description.billboardThird;
    out.billboard.imageCount = static_cast<int32_t>(m_billboardImages.size() / 8);
    out.billboard.imageCorners = m_billboardImages.data();
  }
}

void CArborKitRT::DeleteBranchGeometry() { m_branches.clear(); }

void CArborKitRT::DeleteFrondGeometry() { m_fronds.clear(); }

void CArborKitRT::DeleteLeafGeometry() {
  m_leaves.clear();
  release(m_meshViews);
  release(m_meshes);
  release(m_cards);
}

void CArborKitRT::DeleteTransientData() {
  DeleteBranchGeometry();
  DeleteFrondGeometry();
  DeleteLeafGeometry();
  // The file's geometry goes too; the map bank, materials, collision
  // objects, box and billboard stay. Compute needs a new LoadTree after this.
  m_description.branches.clear();
  m_description.fronds.clear();
  m_description.leaves.clear();
  release(m_description.meshes);
  release(m_description.cards);
  // A tree that came with ready geometry could no longer be rebuilt, so the flag makes Compute
  // refuse.
  m_loaded = false;
}

void CArborKitRT::GetLodValues(float lod, SArborLodValues& out) const {
  // The negated test sends NaN to 0 as well.
  if (!(lod > 0.0f)) lod = 0.0f;
  if (lod > 1.0f) lod = 1.0f;
  out = SArborLodValues();
  const int32_t lastBranch = m_branchLods > 0 ? m_branchLods - 1 : 0;
  const int32_t lastFrond = m_frondLods > 0 ? m_frondLods - 1 : 0;
  const int32_t lastLeaf = m_leafLods - 1;  // -1 without leaves
  if (lod < kBillboardStart) {
    // At lod 0.1 the fade is 0.15 / 0.25 = 0.6 and the alpha 84 + 171 x 0.6 = 186.6. At exactly
    // 0.25 the code below already gives the last level, so the levels do not jump between the two
    // ranges.
    const float fade = (kBillboardStart - lod) / kBillboardStart;
    const float alpha = kBaseAlpha + kAlphaSpan * fade;
    out.branchLevel = lastBranch;
    out.frondLevel = lastFrond;
    out.leafLevel1 = lastLeaf;
    out.branchAlpha = out.frondAlpha = out.leafAlpha1 = alpha;
    out.leafLevel2 = -1;
    out.billboardFade = fade;
    return;
  }
  const float q = (1.0f - lod) / (1.0f - kBillboardStart);
  const auto level = [q](int32_t last, float& fraction) {
    const float p = q * static_cast<float>(last);
    int32_t l = static_cast<int32_t>(std::floor(p));
    if (l > last) l = last;
    if (l < 0) l = 0;
    fraction = p - static_cast<float>(l);
    return l;
  };
  float fraction = 0.0f;
  out.branchLevel = level(lastBranch, fraction);
  out.frondLevel = level(lastFrond, fraction);
  // The helper would clamp -1 up to 0 and name a leaf level that does not exist.
  if (lastLeaf < 0) {
    out.leafLevel1 = -1;
    return;
  }
  // The leaf call comes last because all three share fraction and the cross-fade below needs the
  // leaves' own. With 4 levels and lod 0.7, q = 0.4 and p = 1.2: level 1 draws at alpha 118.2 and
  // level 2 at 220.8.
  out.leafLevel1 = level(lastLeaf, fraction);
  if (m_alphaFading && g_globalAlphaFading && fraction > 0.0f && out.leafLevel1 < lastLeaf) {
    out.leafLevel2 = out.leafLevel1 + 1;
    out.leafAlpha1 = kBaseAlpha + kAlphaSpan * fraction;
    out.leafAlpha2 = 255.0f - kAlphaSpan * fraction;
  }
}

void CArborKitRT::SetLodLevel(float lod) { m_lod = lod; }

bool CArborKitRT::GetCollisionObject(int32_t index, SArborCollisionObject& out) const {
  if (index < 0 || index >= static_cast<int32_t>(m_collisions.size())) return false;
  out = m_collisions[index];
  return true;
}

void CArborKitRT::SetCamera(const float position[3], const float direction[3]) {
  float d[3] = {direction[0], direction[1], direction[2]};
  // A direction without length leaves the whole camera, position included, as it was.
  if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 1e-12f) return;
  normalise3(d);
  for (int32_t i = 0; i < 3; ++i) {
    g_cameraPosition[i] = position[i];
    g_cameraDirection[i] = d[i];
  }
}

void CArborKitRT::GetCamera(float position[3], float direction[3]) {
  for (int32_t i = 0; i < 3; ++i) {
    if (position != nullptr) position[i] = g_cameraPosition[i];
    if (direction != nullptr) direction[i] = g_cameraDirection[i];
  }
}

void CArborKitRT::GetCameraAngles(float& azimuth, float& pitch) {
  const float* d = g_cameraDirection;
  // Angles are in degrees: the starting direction (0, 0, 1) gives azimuth 90 and pitch 0. The
  // clamp below keeps rounding just past 1 from making asin return NaN.
  azimuth = std::atan2(d[2], d[0]) * 57.29578f;
  pitch = std::asin(d[1] < -1.0f ? -1.0f : (d[1] > 1.0f ? 1.0f : d[1])) * 57.29578f;
}

void CArborKitRT::GetBillboardMatrices(float normals[12], float binormals[12], float tangents[12]) {
  // The billboard faces the camera across the ground plane.
  float facing[3] = {-g_cameraDirection[0], 0.0f, -g_cameraDirection[2]};
  if (facing[0] * facing[0] + facing[2] * facing[2] < 1e-12f) {
    facing[0] = 0.0f;
    facing[2] = -1.0f;
  }
  normalise3(facing);
  // right = facing x up
  const float right[3] = {-facing[2], 0.0f, facing[0]};
  static const float kCorner[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  for (int32_t c = 0; c < 4; ++c) {
    // The normals lean half a unit towards their corners, which rounds the shading of the flat
    // card. For facing (0, 0, -1), right is (1, 0, 0) and the first corner gives (0.5, 0.5, -1),
    // or about (0.41, 0.41, -0.82) once normalised.
    float n[3] = {facing[0] + right[0] * kCorner[c][0] * 0.5f, kCorner[c][1] * 0.5f,
                  facing[2] + right[2] * kCorner[c][0] * 0.5f};
    normalise3(n);
    for (int32_t k = 0; k < 3; ++k) {
      normals[c * 3 + k] = n[k];
      binormals[c * 3 + k] = k == 1 ? 1.0f : 0.0f;
      tangents[c * 3 + k] = right[k];
    }
  }
}
