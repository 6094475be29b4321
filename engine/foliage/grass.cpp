// The grass camera state, culling and drawing (see grass.h).

#include "foliage/grass.h"

#include <cmath>

#include "foliage/foliage_device.h"
#include "foliage/foliage_manager.h"
#include "foliage/foliage_texture.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"

// Keeps one grass camera shared by the kits, derives culling volumes and a camera-facing quad from
// it, and draws the grass regions that survive. Update copies the frame's matrices, fog and time,
// then sets the perspective before the camera, because placing the camera rebuilds the quad, five
// planes and a ground rectangle from the values held at that moment. Culling then uses the
// rectangle to pick a range of grid cells and the planes to test each cell's sphere. Render relies
// on what the last Update left behind, uploads it as effect constants and draws one definition at
// a time.
const char* const kGrassConstantNames[kGrassConstantCount] = {
    "g_mModelViewProj", "g_tDiffuseMap", "g_fTime", "g_fGrassPeriod", "g_avUnitizedGrassBillboard",
    "g_vWindDirection", "g_fGrassShrinkTransitionLength", "g_fGrassFarLod", "g_vDiffuseDir",
    "g_vDiffuseColour", "g_vAmbientColour", "g_vBBNormal", "g_vFogColor", "g_vFogParams"};

namespace {

// Degrees per radian: the rotation helpers divide by it, while callers holding radians multiply by
// it first.
constexpr float kDegrees = 57.29578f;
constexpr float kHalfPi = 1.5707964f;

SGrassCamera g_camera;

// 3 x 3 rotations, row-major; v is turned by M as (row 0 . v, row 1 . v,
// row 2 . v).
struct SRotation {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Replaces m with r x m, so the new turn acts after those already held. The product is built in
  // a temporary because each result element still needs old values of m.
  void premultiply(const float (&r)[9]) {
    float out[9];
    for (int32_t row = 0; row < 3; ++row) {
      for (int32_t column = 0; column < 3; ++column) {
        out[row * 3 + column] = r[row * 3] * m[column] + r[row * 3 + 1] * m[3 + column] +
                                r[row * 3 + 2] * m[6 + column];
      }
    }
    for (int32_t i = 0; i < 9; ++i) m[i] = out[i];
  }
  void turn(const float* v, float* out) const {
    for (int32_t row = 0; row < 3; ++row) out[row] = m[row * 3] * v[0] + m[row * 3 + 1] * v[1] + m[row * 3 + 2] * v[2];
  }
};

// A positive angle carries +x towards +z, which matches atan2(z, x) as a heading.
void rotateAboutY(SRotation& rotation, float degrees) {
  const float a = degrees / kDegrees;
  const float c = std::cos(a);
  const float s = std::sin(a);
  const float r[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
  rotation.premultiply(r);
}

// The axis must have unit length, or the matrix also scales and skews. Seen with the usual
// right-handed formula, this is the transpose, so a positive angle turns the opposite way.
void rotateAboutAxis(SRotation& rotation, float degrees, const float* axis) {
  const float a = degrees / kDegrees;
  const float c = std::cos(a);
  const float s = std::sin(a);
  const float t = 1.0f - c;
  const float x = axis[0], y = axis[1], z = axis[2];
  const float r[9] = {c + x * x * t,     x * y * t + z * s, x * z * t - y * s,
                      x * y * t - z * s, c + y * y * t,     y * z * t + x * s,
                      x * z * t + y * s, y * z * t - x * s, c + z * z * t};
  rotation.premultiply(r);
}

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Builds a plane through the camera whose normal points out of the view volume. Turning the view
// direction by the half angle reaches the edge of the view, and a further 90 degrees gives the
// outward normal: a 30 degree half angle turns it by 120. The sign picks one of the two opposite
// sides.
void sidePlane(float* plane, float halfAngle, float sign, const float* axis, const float* direction) {
  SRotation rotation;
  rotateAboutAxis(rotation, sign * (halfAngle + kHalfPi) * kDegrees, axis);
  float normal[3];
  rotation.turn(direction, normal);
  const float length = std::sqrt(dot(normal, normal));
  // A zero vector stays zero, and such a plane gives distance 0 everywhere, so it rejects no
  // region with a non-negative radius.
  if (length > 0.0f) {
    for (float& n : normal) n /= length;
  }
  plane[0] = normal[0];
  plane[1] = normal[1];
  plane[2] = normal[2];
  plane[3] = -dot(normal, g_camera.position);
}

// V x P for 4 x 4 row-major matrices.
void multiply(const float* a, const float* b, float* out) {
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t column = 0; column < 4; ++column) {
      float sum = 0.0f;
      for (int32_t k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + column];
      out[row * 4 + column] = sum;
    }
  }
}

}  // namespace

SGrassCamera& CGrassKitRT::camera() { return g_camera; }

// Only stores the values; the planes and ground rectangle follow at the next SetCamera.
void CGrassKitRT::SetLodParameters(float farLod, float transition) {
  g_camera.farLod = farLod;
  g_camera.transition = transition;
}

void CGrassKitRT::GetLodParameters(float* farLod, float* transition) {
  *farLod = g_camera.farLod;
  *transition = g_camera.transition;
}

void CGrassKitRT::SetPerspective(float aspect, float fieldOfView) {
  // The angle arrives in degrees and is kept in radians.
  g_camera.aspect = aspect;
  g_camera.fieldOfView = fieldOfView * 0.01745329238474369f;
}

// The view matrix is row-major with the camera axes in its columns, hence the stride of four. The
// third column is negated into out, so the view direction used below is -out.
void CGrassKitRT::SetCamera(const float* position, const float* view) {
  for (int32_t i = 0; i < 3; ++i) {
    g_camera.position[i] = position[i];
    g_camera.right[i] = view[i * 4 + 0];
    g_camera.up[i] = view[i * 4 + 1];
    g_camera.out[i] = -view[i * 4 + 2];
  }
  ComputeUnitBillboard();
  ComputeFrustum();
}

void CGrassKitRT::ComputeUnitBillboard() {
  // Heading of the view direction on the ground plane; pitch is ignored, so the quad stays
  // upright.
  const float yaw = std::atan2(-g_camera.out[2], -g_camera.out[0]) * kDegrees;
  SRotation rotation;
  rotateAboutY(rotation, yaw);
  // A quad one unit wide and one high, standing on y = 0 and facing along x. Looking along +z
  // gives a yaw of 90, which takes corner (0, 1, 0.5) to (-0.5, 1, 0).
  static const float kCorners[4][3] = {{0, 1, 0.5f}, {0, 1, -0.5f}, {0, 0, -0.5f}, {0, 0, 0.5f}};
  for (int32_t k = 0; k < 4; ++k) rotation.turn(kCorners[k], g_camera.unitQuad[k]);
  float a[3];
  float b[3];
  for (int32_t i = 0; i < 3; ++i) {
    a[i] = g_camera.unitQuad[1][i] - g_camera.unitQuad[0][i];
    b[i] = g_camera.unitQuad[3][i] - g_camera.unitQuad[0][i];
  }
  // The edges are perpendicular and one unit long, so the cross product needs no normalising. It
  // points back against the heading: at yaw 0 it is (-1, 0, 0).
  g_camera.quadNormal[0] = a[1] * b[2] - a[2] * b[1];
  g_camera.quadNormal[1] = a[2] * b[0] - a[0] * b[2];
  g_camera.quadNormal[2] = a[0] * b[1] - a[1] * b[0];
}

void CGrassKitRT::ComputeFrustum() {
  SGrassCamera& c = g_camera;
  const float d[3] = {-c.out[0], -c.out[1], -c.out[2]};
  // Grass reaches past farLod by the transition length, so 80 and 20 put the far plane at 100.
  const float depth = c.farLod + c.transition;
  const float far[3] = {c.position[0] + d[0] * depth, c.position[1] + d[1] * depth, c.position[2] + d[2] * depth};
  c.planes[0][0] = d[0];
  c.planes[0][1] = d[1];
  c.planes[0][2] = d[2];
  // Positive distances lie beyond the far plane, the same outward convention as the side planes.
  c.planes[0][3] = -dot(d, far);
  // The field of view is the full vertical angle; 60 degrees with an aspect of 1.5 gives half
  // angles of 30 and 45.
  const float h = c.fieldOfView * 0.5f;
  const float w = c.aspect * h;
  sidePlane(c.planes[1], h, 1.0f, c.right, d);
  sidePlane(c.planes[2], w, 1.0f, c.up, d);
  sidePlane(c.planes[3], h, -1.0f, c.right, d);
  sidePlane(c.planes[4], w, -1.0f, c.up, d);

  const float halfHeight = std::tan(h) * depth;
  const float halfWidth = std::tan(w) * depth;
  // The rectangle holds x in element 0 and z in element 1. It starts at the camera and grows over
  // the four far corners, thus bounding the whole view pyramid on the ground.
  c.boxMinimum[0] = c.boxMaximum[0] = c.position[0];
  c.boxMinimum[1] = c.boxMaximum[1] = c.position[2];
  for (int32_t corner = 0; corner < 4; ++corner) {
    // Bit 0 of the corner number chooses up or down and bit 1 right or left, so corner 2 is down
    // and right.
    const float su = (corner & 1) != 0 ? 1.0f : -1.0f;
    const float sr = (corner & 2) != 0 ? 1.0f : -1.0f;
    const float x = far[0] + c.up[0] * halfHeight * su + c.right[0] * halfWidth * sr;
    const float z = far[2] + c.up[2] * halfHeight * su + c.right[2] * halfWidth * sr;
    if (x < c.boxMinimum[0]) c.boxMinimum[0] = x;
    if (x > c.boxMaximum[0]) c.boxMaximum[0] = x;
    if (z < c.boxMinimum[1]) c.boxMinimum[1] = z;
    if (z > c.boxMaximum[1]) c.boxMaximum[1] = z;
  }
}

// Gives -1 below the box and the cell count at or past its upper edge, so callers must clamp
// before indexing. With a box from 0 to 100 and 10 columns, 37 gives 3 and 100 gives 10.
void CGrassKitRT::RegionIndexForPoint(float x, float z, int32_t* column, int32_t* row) const {
  auto index = [](float value, float low, float high, int32_t count) {
    const float u = (value - low) / (high - low);
    if (u < 0.0f) return -1;
    if (u > 1.0f) return count;
    return static_cast<int32_t>(u * static_cast<float>(count));
  };
  *column = index(x, m_boxMinimum[0], m_boxMaximum[0], m_columns);
  *row = index(z, m_boxMinimum[2], m_boxMaximum[2], m_rows);
}

bool CGrassKitRT::CullRegion(const SRegion& region) {
  for (const float* plane : g_camera.planes) {
    // Normals point outwards, so a sphere is rejected only when it lies wholly outside one plane;
    // a sphere touching the volume is kept.
    if (dot(plane, region.centre) + plane[3] > region.radius) return true;
  }
  return false;
}

void CGrassKitRT::Cull() {
  int32_t firstColumn, firstRow, lastColumn, lastRow;
  RegionIndexForPoint(g_camera.boxMinimum[0], g_camera.boxMinimum[1], &firstColumn, &firstRow);
  RegionIndexForPoint(g_camera.boxMaximum[0], g_camera.boxMaximum[1], &lastColumn, &lastRow);
  // Regions outside the cell range are not visited below, so they must start out culled.
  for (SRegion& region : m_regions) region.culled = true;
  // The rectangle misses the grid only if both ends fall off the same side. Ends at -1 and
  // m_columns span the grid and must go on to the clamping.
  if ((firstColumn < 0 && lastColumn < 0) || (firstColumn >= m_columns && lastColumn >= m_columns) ||
      (firstRow < 0 && lastRow < 0) || (firstRow >= m_rows && lastRow >= m_rows)) {
    m_allCulled = true;
    return;
  }
  // Means only that the rectangle meets the grid; the planes may still reject every region.
  m_allCulled = false;
  if (firstColumn < 0) firstColumn = 0;
  if (firstRow < 0) firstRow = 0;
  if (lastColumn > m_columns - 1) lastColumn = m_columns - 1;
  if (lastRow > m_rows - 1) lastRow = m_rows - 1;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
      SRegion& region = m_regions[row * m_columns + column];
      region.culled = CullRegion(region);
    }
  }
}

CGrassKitSet::CGrassKitSet() = default;
CGrassKitSet::~CGrassKitSet() = default;

bool CGrassKitSet::LoadEffect() {
  const std::vector<std::string> defines = {"USE_FOG", "don't care", "USE_LIGHTING", "don't care"};
  std::string error;
  // A non-empty error text counts as failure even when Load succeeds.
  if (!m_effect.Load(kGrassEffectFile, defines, &error) || !error.empty()) {
    foliageReport("%s", error.c_str());
    return false;
  }
  if (!m_technique.Init(&m_effect, "GrassKit") || !m_technique.IsValid()) return false;
  // A missing constant is reported by its lookup and stays unbound.
  for (int32_t i = 0; i < kGrassConstantCount; ++i) m_constants[i].Init(&m_effect, kGrassConstantNames[i]);
  return true;
}

void CGrassKitSet::Update(const SFoliageViewState& state) {
  for (int32_t i = 0; i < 16; ++i) {
    m_projection[i] = state.projection[i];
    m_view[i] = state.view[i];
  }
  g_camera.fogStart = state.fogStart;
  g_camera.fogEnd = state.fogEnd;
  g_camera.time = state.time;
  CGrassKitRT::SetPerspective(state.aspect, state.fieldOfViewDegrees);
  CGrassKitRT::SetCamera(state.cameraPosition, state.view);
  // Must follow SetCamera, since it reads the planes and rectangle rebuilt there.
  for (CGrassKitWrapper& definition : m_definitions) definition.Cull();
}

void CGrassKitSet::Render(float keepBelow) {
  IRenderDevice* device = foliageDevice();
  if (device == nullptr) return;
  // Asked once per call so that the definitions agree; with no callback set, the blades are not
  // shortened.
  const bool shortened = bladesShortened && bladesShortened();
  for (CGrassKitWrapper& definition : m_definitions) definition.SetShortenedToTexture(shortened);
  IRenderStateBlock* block = nullptr;
  // Without a state block drawing still goes ahead, but the device state is not restored
  // afterwards.
  if (failed(device->createStateBlock(kStateBlockAll, &block))) block = nullptr;
  if (block != nullptr) block->capture();

  initRenderStates();
  setFaceCulling(2);
  setAlphaBlending(false);
  setAlphaTesting(true);
  setAlphaFunction(1, static_cast<float>(kGrassAlphaReference));

  const SGrassCamera& c = g_camera;
  const uint32_t fog = g_mini3d.fogColourPacked;
  m_constants[kGrassFogParams].Set4f(c.fogStart, c.fogEnd, c.fogEnd - c.fogStart, 1.0f - g_mini3d.fogMax);
  // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; 0xFF8000 becomes about (1,
  // 0.5, 0).
  m_constants[kGrassFogColor].Set4f(static_cast<float>((fog >> 16) & 0xFF) / 255.0f,
                                    static_cast<float>((fog >> 8) & 0xFF) / 255.0f,
                                    static_cast<float>(fog & 0xFF) / 255.0f, 1.0f);
  float colour[4] = {0, 0, 0, 1};
  CMini3D::getLightColor(&colour[0], &colour[1], &colour[2], 0);
  m_constants[kGrassDiffuseColour].Set4fv(colour);
  float ambient[4] = {0, 0, 0, 1};
  CMini3D::getAmbientColor(&ambient[0], &ambient[1], &ambient[2]);
  m_constants[kGrassAmbientColour].Set4fv(ambient);
  float direction[4] = {0, 0, 0, 0};
  CMini3D::getLightDirection(direction, 0);
  // The effect receives the reverse of the direction that getLightDirection returns.
  for (int32_t i = 0; i < 3; ++i) direction[i] = -direction[i];
  m_constants[kGrassDiffuseDir].Set4fv(direction);
  m_constants[kGrassBBNormal].Set4f(c.quadNormal[0], c.quadNormal[1], c.quadNormal[2], 0.0f);
  m_constants[kGrassFarLod].Set1f(c.farLod);
  m_constants[kGrassShrinkTransitionLength].Set1f(c.transition);
  float viewProjection[16];
  // View comes first, as row vectors require. No model matrix takes part.
  multiply(m_view, m_projection, viewProjection);
  m_constants[kGrassModelViewProj].SetMatrix(viewProjection);
  m_constants[kGrassTime].Set1f(c.time);
  m_constants[kGrassPeriod].Set1f(1.0f);
  m_constants[kGrassWindDirection].Set4f(1.0f, 0.0f, 0.0f, 0.0f);

  for (CGrassKitWrapper& definition : m_definitions) {
    if (definition.allCulled()) continue;
    if (definition.GetTexture() != nullptr) m_constants[kGrassDiffuseMap].SetTexture(*definition.GetTexture());
    m_constants[kGrassUnitBillboard].Set4fvArray(&c.unitQuad[0][0], 4);
    m_effect.CommitChanges();
    m_technique.Begin(0);
    definition.Draw(keepBelow);
    m_technique.End();
  }

  if (block != nullptr) {
    // Puts back the state captured before the grass settings, and must run before the block is
    // released.
    applyFoliageStateBlock(block);
    block->release();
  }
}
