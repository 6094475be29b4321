// Drawing the lake surface. Nothing is stored as a mesh: every pass that sees
// water builds, on the processor, a 15 x 15 grid of square patches of 256
// feet (32 wave cells) around its camera from the current wave frame, gives
// each patch a detail level by its distance, and submits the whole grid in
// one indexed draw.
//
// Neighbouring patches of different levels meet without cracks because the
// finer patch of the two draws its shared edge with every second vertex (a
// "stitched" list, one of 16 per level chosen by which edges meet a coarser
// neighbour), and the grid's outer edges are pulled to the flat surface
// height so that the backdrop plane meets them. Wave normals fade to flat
// within 2048 feet of the camera's cell, so far water is a calm mirror.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "base/core/fatal_error.h"
#include "base/math/bounding_box.h"
#include "render/builtin_shaders.h"
#include "render/mini3d.h"
#include "render/shader_constants.h"
#include "render/texture_cache.h"
#include "world/portal_set.h"
#include "world/water.h"

SWaterIndexList CWater::patchIndexLists[kWaterDetailLevels][kWaterStitchCombinations];
float CWater::lodDistanceSq[kWaterDetailLevels] = {};

namespace {

constexpr float kPatchSize = 256.0f;  // feet per patch side
constexpr int32_t kPatchCells = 32;   // wave cells per patch side
constexpr uint32_t kEdgeLowX = 1;
constexpr uint32_t kEdgeHighZ = 2;
constexpr uint32_t kEdgeHighX = 4;
constexpr uint32_t kEdgeLowZ = 8;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kSurfaceShaderMode = 80;
constexpr int32_t kStageBump = 1;
constexpr int32_t kStageReflection = 24;
constexpr int32_t kStageRefraction = 25;
constexpr int32_t kConstantCameraSpeed = 97;
constexpr float kPlaneHalfSize = 8196.0f;
// The batch may use the immediate vertex buffer's bytes (65535 vertices of
// 32 bytes) for its 68-byte vertices.
constexpr int32_t kBatchVertexCapacity = kImmediateVertexCount * 32 / kWaterVertexBytes;

// One vertex as written into the batch: sixteen floats and a packed colour, 64 + 4 = 68 bytes.
// buildPatch steps vertexWrite by kWaterVertexBytes, so the two sizes must change together.
struct SSurfaceVertex {
  float position[3];
  float normal[3];
  float uv[2];
  float tangent[3];
  float binormal[3];
  float unused[2];
  uint32_t colour;
};
static_assert(sizeof(SSurfaceVertex) == kWaterVertexBytes);

// "D3DLVertex" as the coloured polygon list takes it.
struct SPlaneVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(SPlaneVertex) == 32);

// Division truncating toward zero, as the grid origin is chosen.
int32_t truncDiv(int32_t a, int32_t b) { return a / b; }

// The 8-foot wave cell holding coordinate (x or z), and the first patch of
// the grid drawn around a camera in that cell.
int32_t cameraCellOf(float coordinate) { return static_cast<int32_t>(coordinate * 0.125f); }
// From coordinate 0 upwards the camera's patch is the ninth of the fifteen. Cell 100 gives 100 /
// 32 - 8 = -5, so patches -5 to 9 are drawn around patch 3. Truncation rounds negative cells up:
// cell -40 gives -9, and its patch, -2, is the eighth.
int32_t firstGridPatch(int32_t cameraCell) { return truncDiv(cameraCell, kPatchCells) - 8; }

// The channels are added without masking, so each must stay within 0 to 255 or it carries into the
// next one. The defaults of 50 give 0xFF323232.
uint32_t fogColourOf(const CWater &water) {
  return 0xFF000000u + (uint32_t(water.fogRed) << 16) + (uint32_t(water.fogGreen) << 8) +
         uint32_t(water.fogBlue);
}

STextureRef &bumpTexture() {
  static STextureRef ref = [] {
    STextureRef r{};
    r.setName("wavesbump.tga");
    return r;
  }();
  return ref;
}

// Selects a cached texture; one that was never cached leaves the stage as
// it is rather than ending the program in the middle of a frame.
void selectIfCached(STextureRef &ref, int32_t stage) {
  if (CMini3D::isTextureLoaded(&ref)) CMini3D::selectTexture(&ref, stage);
}

void selectWhiteIfCached(int32_t stage) {
  STextureRef white{};
  CMini3D::getWhiteTexture(&white);
  if (CMini3D::isTextureLoaded(&white)) CMini3D::selectWhiteTexture(stage);
}

}  // namespace

STextureRef &CWater::getBumpTexture() { return bumpTexture(); }

// Builds the list in two parts. Quads away from stitched edges get two triangles each; the strip
// along a stitched edge is then filled in steps of two quads that never use the edge's odd
// vertices. Rows run along z and columns along x, matching the vertex order in buildPatch. At
// level 2 with only the low x edge stitched that is 4 * 3 * 2 = 24 plus 2 * 3 = 6 triangles, 30
// instead of 32.
void CWater::buildPatchIndexList(SWaterIndexList &list, int32_t level, uint32_t flags) {
  const int32_t n = 1 << level;
  const int32_t w = n + 1;
  // The same size as allocMemory gives the block, in indices rather than bytes; the two formulas
  // must change together.
  const size_t capacity = (size_t(12) * (size_t(1) << (2 * level)) + 100) / 2;
  uint32_t count = 0;
  const auto V = [w](int32_t r, int32_t c) { return r * w + c; };
  const auto add = [&](int32_t a, int32_t b, int32_t c) {
    if (size_t(count + 1) * 3 > capacity) FATAL_ERROR("CWater::buildPatchIndexList - list overflow");
    uint16_t *out = list.indices + size_t(count) * 3;
    out[0] = uint16_t(a);
    out[1] = uint16_t(b);
    out[2] = uint16_t(c);
    ++count;
  };
  // Leaves out the row or column of quads beside each stitched edge. At level 1 with both z edges
  // stitched r0 is 1 and r1 is 0, so the loop does not run and the edge triangles cover the patch.
  const int32_t r0 = (flags & kEdgeLowZ) ? 1 : 0;
  const int32_t r1 = (flags & kEdgeHighZ) ? n - 2 : n - 1;
  const int32_t c0 = (flags & kEdgeLowX) ? 1 : 0;
  const int32_t c1 = (flags & kEdgeHighX) ? n - 2 : n - 1;
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) {
      // The two triangles of a quad wind in opposite directions, so these lists suit only a draw
      // that culls neither side.
      add(V(r, c), V(r + 1, c), V(r, c + 1));
      add(V(r + 1, c + 1), V(r + 1, c), V(r, c + 1));
    }
  }
  if (flags & kEdgeLowX) {
    for (int32_t r = 0; r < n; r += 2) {
      // One large triangle spans two edge segments and skips the vertex between them, which is the
      // one the coarser neighbour lacks. The next two triangles fill what is left of the two
      // quads.
      add(V(r, 0), V(r + 2, 0), V(r + 1, 1));
      // At a corner where both edges are stitched, the other edge's own large triangle covers this
      // area, so the filler is left out to avoid drawing it twice.
      if (!(r == 0 && (flags & kEdgeLowZ))) add(V(r, 1), V(r, 0), V(r + 1, 1));
      if (!(r == n - 2 && (flags & kEdgeHighZ))) add(V(r + 2, 1), V(r + 2, 0), V(r + 1, 1));
    }
  }
  if (flags & kEdgeHighX) {
    for (int32_t r = 0; r < n; r += 2) {
      add(V(r, n), V(r + 2, n), V(r + 1, n - 1));
      if (!(r == 0 && (flags & kEdgeLowZ))) add(V(r, n - 1), V(r, n), V(r + 1, n - 1));
      if (!(r == n - 2 && (flags & kEdgeHighZ))) add(V(r + 2, n - 1), V(r + 2, n), V(r + 1, n - 1));
    }
  }
  if (flags & kEdgeLowZ) {
    for (int32_t c = 0; c < n; c += 2) {
      add(V(0, c), V(0, c + 2), V(1, c + 1));
      if (!(c == 0 && (flags & kEdgeLowX))) add(V(1, c), V(0, c), V(1, c + 1));
      if (!(c == n - 2 && (flags & kEdgeHighX))) add(V(1, c + 2), V(0, c + 2), V(1, c + 1));
    }
  }
  if (flags & kEdgeHighZ) {
    for (int32_t c = 0; c < n; c += 2) {
      add(V(n, c), V(n, c + 2), V(n - 1, c + 1));
      if (!(c == 0 && (flags & kEdgeLowX))) add(V(n - 1, c), V(n, c), V(n - 1, c + 1));
      if (!(c == n - 2 && (flags & kEdgeHighX))) add(V(n - 1, c + 2), V(n, c + 2), V(n - 1, c + 1));
    }
  }
  list.triangleCount = count;
}

void CWater::buildPatchIndexLists() {
  for (int32_t level = 0; level < kWaterDetailLevels; ++level) {
    for (uint32_t flags = 0; flags < uint32_t(kWaterStitchCombinations); ++flags) {
      SWaterIndexList &list = patchIndexLists[level][flags];
      if (list.indices == nullptr) FATAL_ERROR("CWater::buildPatchIndexLists - lists not allocated");
      buildPatchIndexList(list, level, flags);
    }
  }
  // Squares of 4096, 2048, 1024, 512 and 256 feet. Entries 1 to 4 equal the limits written out in
  // renderSurface.
  lodDistanceSq[0] = 16777216.0f;
  lodDistanceSq[1] = 4194304.0f;
  lodDistanceSq[2] = 1048576.0f;
  lodDistanceSq[3] = 262144.0f;
  lodDistanceSq[4] = 65536.0f;
}

void CWater::renderViewPass(const SWaterPassView &view) {
  // Every pass adds its own step, so passes with a nonzero timeStep in the same frame add up.
  waveTime += view.timeStep;
  const float waveTerms[3] = {0.001f, 0.004f, 0.5f};
  CMini3D::setWaterClipHeight(waveTime, waveTerms);
  const float f = view.mainCameraForwardSpeed;
  // Speeds up to 15 feet per second count as standing still. Above that the value is a fortieth of
  // the speed, so it jumps from 0 to about 0.375 at the limit and is 0.5 at 20.
  const float speed[4] = {0.0f, 0.0f, f > 15.0f ? f / 40.0f : 0.0f, 0.0f};
  CMini3D::setShaderConstant(kConstantCameraSpeed, speed, 4);
  renderSurface(view);
}

// A patch is dropped only when one plane rules out all four corners, so some patches outside the
// view are still drawn. The corners lie on the flat surface, so wave height plays no part in the
// test.
bool CWater::isPatchVisible(const CVector &corner) const {
  const float points[4][3] = {{corner.x, corner.y, corner.z},
                              {corner.x + kPatchSize, corner.y, corner.z},
                              {corner.x, corner.y, corner.z + kPatchSize},
                              {corner.x + kPatchSize, corner.y, corner.z + kPatchSize}};
  uint32_t common = 0xFFu;
  for (const auto &p : points) common &= CMini3D::isPointVisible(p);
  return common == 0;
}

bool CWater::canDrawSurface() const {
  return heights != nullptr && gridSize > 0 && patchIndexLists[0][0].indices != nullptr;
}

bool CWater::hidesFromAbove(const CBoundingBox &box, const CVector &eye, float nearLowest) const {
  if (!canDrawSurface()) return false;
  // Flattened patch edges lie at the surface height itself, within the
  // samples' range when it holds 0; the range is widened to it regardless.
  const float a = float(std::min<int32_t>(lowestSample, 0)) * heightScale + surfaceHeight;
  const float b = float(std::max<int32_t>(highestSample, 0)) * heightScale + surfaceHeight;
  // The scale may be negative, as loadBinary only asks for a finite number, and then a is the
  // higher of the two. With samples from -100 to 120, scale 0.01 and surface 10, the waves reach
  // from 9 to 11.2.
  const float lowest = std::min(a, b);
  const float highest = std::max(a, b);
  // Written as negated comparisons so that a NaN on either side also answers false, meaning not
  // hidden.
  if (!(nearLowest > highest) || !(box.max.y < lowest)) return false;
  // The grid's extent around the eye, as renderSurface lays it out.
  const float x0 = kPatchSize * float(firstGridPatch(cameraCellOf(eye.x)));
  const float z0 = kPatchSize * float(firstGridPatch(cameraCellOf(eye.z)));
  // 15 * 256 = 3840 feet. An eye at x = 800 is in cell 100, so the grid reaches from -1280 to 2560
  // in x.
  const float span = kPatchSize * float(kWaterGridPatches);
  return box.min.x >= x0 && box.max.x <= x0 + span && box.min.z >= z0 && box.max.z <= z0 + span;
}

float CWater::refractionCeiling(float nearLowest) const {
  if (!canDrawSurface() || isCameraBelowSurface()) return std::numeric_limits<float>::infinity();
  const float a = float(std::min<int32_t>(lowestSample, 0)) * heightScale + surfaceHeight;
  const float b = float(std::max<int32_t>(highestSample, 0)) * heightScale + surfaceHeight;
  const float highest = std::max(a, b);
  if (!(nearLowest > highest)) return std::numeric_limits<float>::infinity();
  return highest;
}

// Works in two sweeps over the patch grid. The first decides visibility, level and stitching; the
// second appends geometry, since a patch's stitch flags are final only once its neighbours at
// higher x and z have been handled. The renderer state saved at the top is put back after the
// draw; the early return comes before anything has changed.
void CWater::renderSurface(const SWaterPassView &view) {
  if (!canDrawSurface()) return;
  SMini3DState &s = g_mini3d;
  const uint32_t savedFill = s.fillMode;
  const uint32_t savedLighting = s.lightingMode;
  const uint32_t savedFog = s.fogEnabled;
  const uint32_t savedBlend = s.blendEnabled;
  const uint32_t savedSrc = s.srcBlend;
  const uint32_t savedDest = s.destBlend;
  const uint32_t savedColour = s.colourPacked;
  const uint32_t savedCull = s.cullMode;
  const float savedAlpha = s.colourA;
  const uint32_t savedShader = getCurrentShaderMode();

  // The surface fogs toward the set's fog like everything else in the pass,
  // whatever the passes drawn before it left in the renderer.
  gPortalSet->applyFogToRenderer();
  if (underwaterEffectsActive) refreshUnderwaterEffects();
  setWaterColours(deepWaterColor, shallowWaterColor);

  const float x = view.camera.x;
  const float y = view.camera.y;
  const float z = view.camera.z;
  cameraCellX = cameraCellOf(x);
  cameraCellZ = cameraCellOf(z);
  const int32_t px0 = firstGridPatch(cameraCellX);
  const int32_t pz0 = firstGridPatch(cameraCellZ);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::setMatrixTranslationFromCamera(origin);

  for (int32_t j = 0; j < kWaterGridPatches; ++j) {
    for (int32_t i = 0; i < kWaterGridPatches; ++i) {
      SWaterPatch &p = patches[16 * j + i];
      const CVector corner(kPatchSize * float(px0 + i), surfaceHeight, kPatchSize * float(pz0 + j));
      if (!isPatchVisible(corner)) {
        p.visible = 0;
        // An unseen patch takes the finest level, so it never counts as the coarser side and never
        // makes a visible neighbour stitch its edge.
        p.level = 4;
      } else {
        p.visible = 1;
        // Distance to the patch centre, height included. At 600 feet d2 is 360000, between the
        // second and third limits, which gives level 2: four quads of 64 feet a side.
        const float dx = kPatchSize * (float(px0 + i) + 0.5f) - x;
        const float dz = kPatchSize * (float(pz0 + j) + 0.5f) - z;
        const float dy = surfaceHeight - y;
        const float d2 = dx * dx + dy * dy + dz * dz;
        // Neighbouring centres are 256 feet apart and the distance limits double from 256, so two
        // visible neighbours differ by at most one level. The stitched lists drop every second
        // vertex and so can bridge only that much.
        p.level = d2 < 65536.0f     ? 4
                  : d2 < 262144.0f  ? 3
                  : d2 < 1048576.0f ? 2
                  : d2 < 4194304.0f ? 1
                                    : 0;
      }
      uint32_t flags = 0;
      // Each pair of neighbours is compared once, when the later patch is reached. The later one
      // flags its own low edge, or adds a high edge to the earlier one, whichever of the two is
      // finer.
      if (j > 0) {
        SWaterPatch &above = patches[16 * (j - 1) + i];
        if (above.level > p.level) above.stitchFlags |= kEdgeHighZ;
        if (above.level < p.level) flags = kEdgeLowZ;
      }
      if (i > 0) {
        SWaterPatch &left = patches[16 * j + i - 1];
        if (left.level > p.level) left.stitchFlags |= kEdgeHighX;
        if (left.level < p.level) flags |= kEdgeLowX;
      }
      p.stitchFlags = flags;
    }
  }

  uScale = view.tileSizeU != 0.0f ? 1.0f / view.tileSizeU : 0.0f;
  vScale = view.tileSizeV != 0.0f ? 1.0f / view.tileSizeV : 0.0f;

  if (s.immediateVertices != nullptr) {
    vertexBase = s.immediateVertices;
  } else {
    if (m_ownVertices == nullptr) {
      m_ownVertices = new uint8_t[size_t(kBatchVertexCapacity) * kWaterVertexBytes];
    }
    vertexBase = m_ownVertices;
  }
  vertexWrite = vertexBase;
  indexWrite = indexBase = faceBuffer;
  vertexCount = triangleCount = 0;
  for (int32_t j = 0; j < kWaterGridPatches; ++j) {
    for (int32_t i = 0; i < kWaterGridPatches; ++i) {
      const SWaterPatch &p = patches[16 * j + i];
      if (p.visible == 0) continue;
      uint32_t g = j == 0 ? kEdgeLowZ : j == kWaterGridPatches - 1 ? kEdgeHighZ : 0;
      if (i == 0) g |= kEdgeLowX;
      if (i == kWaterGridPatches - 1) g |= kEdgeHighX;
      buildPatch(kPatchCells * (px0 + i), kPatchCells * (pz0 + j), g, p);
    }
  }

  CMini3D::setMatrixTranslationFromCamera(origin);
  CMini3D::setTextureClamp(0, 0);
  s.blendEnabled = view.unblended ? 0 : 1;
  const uint32_t savedFlags = s.renderFlags;
  if (view.plainShader) s.renderFlags |= kDrawFlagShaderVariant;
  CMini3D::setCullMode(2);
  CMini3D::setAlpha(1.0f);
  CMini3D::setSrcBlend(0);
  CMini3D::setDestBlend(0);
  CMini3D::setShaderMode(kSurfaceShaderMode);
  selectIfCached(bumpTexture(), kStageBump);
  if (view.reflectionTexture >= 0) CMini3D::selectRenderTexture(view.reflectionTexture, kStageReflection);
  if (view.refractionTexture >= 0) CMini3D::selectRenderTexture(view.refractionTexture, kStageRefraction);
  // With no visible patch both counts are 0 and only the draw is skipped, so the state below is
  // still restored.
  if (vertexCount >= 3 && vertexCount <= 65535 && triangleCount >= 1 && triangleCount <= 65535) {
    CMini3D::drawIndexedList(vertexBase, vertexCount, indexBase, triangleCount);
  }
  CMini3D::resetTextureStages();
  s.renderFlags = savedFlags;
  CMini3D::setShaderMode(savedShader);
  CMini3D::setAlpha(savedAlpha);
  CMini3D::setCullMode(savedCull);
  CMini3D::setColorARGB(savedColour);
  CMini3D::setSrcBlend(savedSrc);
  CMini3D::setDestBlend(savedDest);
  CMini3D::setLightingMode(savedLighting);
  CMini3D::setFillMode(savedFill);
  s.fogEnabled = savedFog;
  s.blendEnabled = savedBlend;
}

void CWater::buildPatch(int32_t x0, int32_t z0, uint32_t g, const SWaterPatch &patch) {
  const int32_t level = patch.level < 0 ? 0 : patch.level > 4 ? 4 : patch.level;
  const int32_t n = 1 << level;
  // Level 4 places a vertex every 2 cells, or 16 feet, and level 0 only at the corners, 32 cells
  // apart.
  const int32_t step = kPatchCells / n;
  const int32_t patchVertices = (n + 1) * (n + 1);
  const SWaterIndexList &list = patchIndexLists[level][patch.stitchFlags & 15u];
  // A batch that would overrun its buffers leaves the patch out.
  if (vertexCount + patchVertices > kBatchVertexCapacity ||
      triangleCount + int64_t(list.triangleCount) > 65535) {
    return;
  }
  // The list's indices are local to the patch, so the number of vertices already in the batch is
  // added. With 578 vertices before it, local index 5 becomes 583. vertexCount must therefore not
  // advance until this loop is done.
  for (uint32_t k = 0; k < list.triangleCount * 3; ++k) {
    *indexWrite++ = uint16_t(list.indices[k] + vertexCount);
  }
  triangleCount += int32_t(list.triangleCount);

  const int32_t m = gridSize - 1;
  const int8_t *frame = heights + int64_t(currentFrame) * gridSize * gridSize;
  const auto H = [&](int32_t a, int32_t b) { return float(frame[(b & m) * gridSize + (a & m)]); };
  // The normal's horizontal parts are height differences over two cells, 16 feet, so 16 is the
  // matching vertical part. It turns negative when the main camera is under water, which points
  // the normals down.
  const float gy = isCameraBelowSurface() ? -16.0f : 16.0f;
  SSurfaceVertex *out = reinterpret_cast<SSurfaceVertex *>(vertexWrite);
  for (int32_t r = 0; r <= n; ++r) {
    const int32_t zc = z0 + r * step;
    for (int32_t c = 0; c <= n; ++c) {
      const int32_t xc = x0 + c * step;
      SSurfaceVertex &v = out[r * (n + 1) + c];
      v.position[0] = 8.0f * float(xc);
      v.position[1] = H(xc, zc) * heightScale + surfaceHeight;
      v.position[2] = 8.0f * float(zc);
      // 256 cells are 2048 feet. At 128 cells from the camera along one axis q is 0.25 and the
      // slopes keep 0.75 of their size; from 256 cells on they are 0.
      const float qx = float(xc - cameraCellX) / 256.0f;
      const float qz = float(zc - cameraCellZ) / 256.0f;
      const float q = qx * qx + qz * qz;
      const float a = q <= 1.0f ? 1.0f - q : 0.0f;
      // Neighbours one cell away are read at every level, so apart from the fade a vertex keeps
      // the same normal when its patch changes detail.
      const float gx = (H(xc - 1, zc) - H(xc + 1, zc)) * heightScale * a;
      const float gz = (H(xc, zc - 1) - H(xc, zc + 1)) * heightScale * a;
      const float len = std::sqrt(gx * gx + gy * gy + gz * gz);
      const float nx = gx / len, ny = gy / len, nz = gz / len;
      v.normal[0] = nx;
      v.normal[1] = ny;
      v.normal[2] = nz;
      v.uv[0] = 8.0f * float(xc) * uScale;
      v.uv[1] = 8.0f * float(zc) * vScale;
      // Tangent and binormal are the normal's components rearranged. A flat normal of (0, 1, 0)
      // gives (1, 0, 0) and (0, 0, -1).
      v.tangent[0] = ny;
      v.tangent[1] = -nx;
      v.tangent[2] = nz;
      v.binormal[0] = nx;
      v.binormal[1] = nz;
      v.binormal[2] = -ny;
      v.unused[0] = v.unused[1] = 0.0f;
      v.colour = kOpaqueWhite;
    }
  }
  vertexCount += patchVertices;
  vertexWrite += size_t(patchVertices) * kWaterVertexBytes;

  // Only heights change; the normals keep the wave's slope. A patch is never on both the low and
  // high border of one axis, as the grid is 15 wide, but a corner patch is flattened by both
  // tests.
  if (g & kEdgeLowZ) {
    for (int32_t c = 0; c <= n; ++c) out[c].position[1] = surfaceHeight;
  } else if (g & kEdgeHighZ) {
    for (int32_t c = 0; c <= n; ++c) out[n * (n + 1) + c].position[1] = surfaceHeight;
  }
  if (g & kEdgeHighX) {
    for (int32_t r = 0; r <= n; ++r) out[r * (n + 1) + n].position[1] = surfaceHeight;
  } else if (g & kEdgeLowX) {
    for (int32_t r = 0; r <= n; ++r) out[r * (n + 1)].position[1] = surfaceHeight;
  }
}

void CWater::renderBackdrop() {
  float camera[3];
  CMini3D::getCameraPosition(camera);
  float t = surfaceHeight - camera[1];
  // The plane is set off from the surface, away from the camera, by the camera's distance from it,
  // at most 30 feet. With the surface at 10, a camera at 15 puts it at 5, one at 100 puts it at
  // -20 and one at 4 puts it at 16.
  t = t < -30.0f ? -30.0f : t > 30.0f ? 30.0f : t;
  SMini3DState &s = g_mini3d;
  selectWhiteIfCached(0);
  const uint32_t savedColour = s.colourPacked;
  CMini3D::setColorARGB(kOpaqueWhite);
  if (!isCameraBelowSurface()) {
    const uint32_t savedFlags = s.renderFlags;
    s.renderFlags = 0;
    drawPlane(fogColourOf(*this), t, 20.0f);
    s.renderFlags = savedFlags;
  } else {
    const uint32_t savedBlend = s.blendEnabled;
    const uint32_t savedDest = s.destBlend;
    const uint32_t savedFlags = s.renderFlags;
    const uint32_t savedCull = s.cullMode;
    s.blendEnabled = 1;
    CMini3D::setDestBlend(1);
    s.renderFlags = 0x80;
    CMini3D::setCullMode(2);
    drawPlane(0xFF000000u, t, 20.0f);
    s.blendEnabled = savedBlend;
    CMini3D::setDestBlend(savedDest);
    s.renderFlags = savedFlags;
    CMini3D::setCullMode(savedCull);

    CMini3D::setMatrixTranslationFromCamera(camera);
    float angles[3];
    CMini3D::getCameraAngles(angles);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    CMini3D::pushAngles(angles, zero);
    // Two feet nearer than the far end of the fog, 48 with the default fogEnd. The half sizes grow
    // with that distance, so the quad fills the view for any fogEnd above 2.
    const float e = fogEnd - 2.0f;
    const float hx = e * s.invProjScaleX;
    const float hy = e * s.invProjScaleY;
    const uint32_t colour = fogColourOf(*this);
    const SPlaneVertex quad[4] = {{hx, hy, e, 0, colour, 0, 0.5f, 0.5f},
                                  {-hx, hy, e, 0, colour, 0, 0.5f, 0.5f},
                                  {-hx, -hy, e, 0, colour, 0, 0.5f, 0.5f},
                                  {hx, -hy, e, 0, colour, 0, 0.5f, 0.5f}};
    const uint16_t indices[6] = {3, 2, 1, 3, 1, 0};
    const uint32_t flagsBefore = s.renderFlags;
    s.renderFlags = 0x40;
    CMini3D::polyListColored(quad, 4, indices, 2);
    s.renderFlags = flagsBefore;
    CMini3D::popMatrix();
    CMini3D::setMatrixTranslationFromCamera(zero);
    // Without this the quad, less than fogEnd away, would hide scenery drawn later beyond it.
    CMini3D::clear(2);
  }
  CMini3D::setColorARGB(savedColour);
}

void CWater::drawPlane(uint32_t colour, float offset, float repeat) {
  SMini3DState &s = g_mini3d;
  const uint32_t savedColour = s.colourPacked;
  CMini3D::setColorARGB(kOpaqueWhite);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::setMatrixTranslationFromCamera(origin);
  CMini3D::enableClipping();
  float camera[3];
  CMini3D::getCameraPosition(camera);
  const float x0 = camera[0] - kPlaneHalfSize;
  const float x1 = camera[0] + kPlaneHalfSize;
  const float z0 = camera[2] - kPlaneHalfSize;
  const float z1 = camera[2] + kPlaneHalfSize;
  const float y = surfaceHeight + offset;
  // The square is centred on the camera and its texture coordinates start at its corner, so the
  // pattern moves along with the camera. A repeat of 20 gives 16392 / 20 = 819.6 across.
  const float ue = repeat != 0.0f ? (x1 - x0) / repeat : 0.0f;
  const float ve = repeat != 0.0f ? (z1 - z0) / repeat : 0.0f;
  const SPlaneVertex v[4] = {{x0, y, z1, 0, colour, 0, 0.0f, ve},
                             {x1, y, z1, 0, colour, 0, ue, ve},
                             {x1, y, z0, 0, colour, 0, ue, 0.0f},
                             {x0, y, z0, 0, colour, 0, 0.0f, 0.0f}};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  CMini3D::polyListColored(v, 4, indices, 2);
  CMini3D::setColorARGB(savedColour);
}

// Clears in a scene of its own, and does so only when the set has water and waterClearWord is 0.
void CPortalSet::clearForWater() {
  if (!hasWater() || waterClearWord != 0) return;
  CMini3D::beginScene();
  CMini3D::clearWithColour(2, 0);
  CMini3D::endScene();
}
