// The geometry of a light: sizes, the world-to-light transform and texture
// projection, the world box, the culling planes and slabs, box tests, and
// what the light hands the drawing layer.

#include <cmath>
#include <cstring>

#include "base/core/fatal_error.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "world/cull_slab_list.h"
#include "world/light_info.h"

namespace {

// m[r * 4 + c] of a row-vector matrix: column c gives output component c.
void setColumn(float* m, int32_t c, float r0, float r1, float r2, float r3) {
  m[c] = r0;
  m[4 + c] = r1;
  m[8 + c] = r2;
  // r3 multiplies the input's constant 1, so it is the translation part of output c.
  m[12 + c] = r3;
}

// Works on a copy because normalize changes the vector in place.
CVector unit(const CVector& v) {
  CVector out = v;
  out.normalize();
  return out;
}

}  // namespace

// Takes size as given and works out reach, focal length and aspect from it, then rebuilds the
// transforms. Spot and projector divide by size.x and size.y, so neither may be zero. The closing
// call passes null, so orientation is rebuilt from orient and a matrix given earlier is lost.
void CBasicLightInfo::deriveSize() {
  switch (lightType) {
    case kLightOmni:
    case kLightFakeSpot: {
      // The reach is the radius of the sphere around the whole box, so it exceeds half of any one
      // side.
      const CVector half = size * 0.5f;
      fallOff = half.length();
      break;
    }
    case kLightParallel:
      fallOff = size.z;
      break;
    case kLightSpot:
      fallOff = size.z;
      // The inverse of the spot case in sizeFromRadius: 20 feet across at a depth of 20 gives 18 *
      // 40 / 20 = 36.
      focalLength = 18.0f * (2.0f * size.z / size.x);
      aspect = size.x / size.y;
      break;
    case kLightProjector:
      // The projector's box is centred on the light, so it reaches only half its depth to either
      // side.
      fallOff = size.z / 2.0f;
      focalLength = 18.0f * (size.z / size.x);
      aspect = size.x / size.y;
      break;
    default:
      FATAL_ERROR("CBasicLightInfo::deriveSize - Shouldn't have type here %d", lightType);
      return;
  }
  computeWorldToLightMatrix(nullptr);
}

// Goes the other way from deriveSize: size comes from fallOff, and for spot and parallel lights
// also from focalLength and aspect, which must then be non-zero. It writes size alone, so the
// matrices, halfExtents and worldBounds stay old until computeWorldToLightMatrix runs.
void CBasicLightInfo::sizeFromRadius() {
  const float k = focalLength / 18.0f;
  switch (lightType) {
    case kLightSpot:
      size = CVector(2.0f * fallOff / k, 2.0f * fallOff / (k * aspect), fallOff);
      break;
    case kLightOmni:
    case kLightProjector:
    case kLightFakeSpot:
      size = CVector(2.0f * fallOff, 2.0f * fallOff, 2.0f * fallOff);
      break;
    case kLightParallel:
      // The width depends on the focal length and not on the reach: focal length 18 gives 2 feet
      // at any fallOff.
      size = CVector(2.0f / k, 2.0f / (k * aspect), fallOff);
      break;
    default:
      FATAL_ERROR("CBasicLightInfo::deriveSize - Shouldn't have type here %d", lightType);
      return;
  }
}

// Rebuilds everything derived from center, orientation, size, nearClip and fallOff: both matrices,
// halfExtents and worldBounds. Call it after changing any of these, because the box tests, planes
// and slabs read the stored results.
void CBasicLightInfo::computeWorldToLightMatrix(const CMatrix* givenOrientation) {
  // Checked before anything is written, so an unknown type leaves the old derived values whole.
  if (lightType < kLightSpot || lightType > kLightFakeSpot) {
    FATAL_ERROR("CBasicLightInfo::computeWorldToLightMatrix - Don't know light of %d type",
                lightType);
    return;
  }
  if (givenOrientation != nullptr) {
    // orient is not updated to match, so a later call with null goes back to the angles.
    orientation = *givenOrientation;
  } else {
    orientation.setEulerAngles(orient);
  }
  const CVector ax = getXAxis();
  const CVector ay = getYAxis();
  const CVector az = getZAxis();
  const bool perspective = lightType == kLightSpot || lightType == kLightProjector;
  // Scales x so that the side of the cone falls on x = z. With size (4, 4, 8) the factor is 4, and
  // the edge at x = 2, z = 8 maps to x = 8.
  const float sx = perspective ? 2.0f * size.z / size.x : 1.0f;
  const float sy = perspective ? 2.0f * size.z / size.y : 1.0f;

  std::memset(worldToLight, 0, sizeof(worldToLight));
  // The last value subtracts the centre's own projection, which puts the light at the origin of
  // its axes.
  setColumn(worldToLight, 0, ax.x * sx, ax.y * sx, ax.z * sx, -ax.dot(center) * sx);
  setColumn(worldToLight, 1, ay.x * sy, ay.y * sy, ay.z * sy, -ay.dot(center) * sy);
  setColumn(worldToLight, 2, az.x, az.y, az.z, -az.dot(center));
  setColumn(worldToLight, 3, 0.0f, 0.0f, 0.0f, 1.0f);

  const float d = size.z;
  const float n = nearClip;
  std::memset(projection, 0, sizeof(projection));
  switch (lightType) {
    case kLightSpot:
      // With w = z from the last column, u is (0.5x + 0.5z) / z: x = -z gives 0 and x = z gives 1.
      // The y column has the opposite sign, so v runs downwards.
      setColumn(projection, 0, 0.5f, 0.0f, 0.5f, 0.0f);
      setColumn(projection, 1, 0.0f, -0.5f, 0.5f, 0.0f);
      // Gives (z - n) / (d - n) before any division by w: 0 at nearClip and 1 at size.z. The two
      // must differ.
      setColumn(projection, 2, 0.0f, 0.0f, 1.0f / (d - n), -n / (d - n));
      setColumn(projection, 3, 0.0f, 0.0f, 1.0f, 0.0f);
      break;
    case kLightOmni:
    case kLightFakeSpot:
      // No perspective here, as w stays 1. x / size.x + 0.5 takes the box from -half to +half onto
      // 0 to 1.
      setColumn(projection, 0, 1.0f / size.x, 0.0f, 0.0f, 0.5f);
      setColumn(projection, 1, 0.0f, -1.0f / size.y, 0.0f, 0.5f);
      setColumn(projection, 2, 0.0f, 0.0f, 1.0f / d, 0.5f);
      setColumn(projection, 3, 0.0f, 0.0f, 0.0f, 1.0f);
      break;
    case kLightParallel:
      setColumn(projection, 0, 1.0f / size.x, 0.0f, 0.0f, 0.5f);
      setColumn(projection, 1, 0.0f, -1.0f / size.y, 0.0f, 0.5f);
      // Depth starts at nearClip and not at the middle, because a parallel light's center lies on
      // its near face.
      setColumn(projection, 2, 0.0f, 0.0f, 1.0f / (d - n), -n / (d - n));
      setColumn(projection, 3, 0.0f, 0.0f, 0.0f, 1.0f);
      break;
    default:  // kLightProjector
      setColumn(projection, 0, 0.5f, 0.0f, 0.5f, 0.0f);
      setColumn(projection, 1, 0.0f, 0.5f, 0.5f, 0.0f);
      setColumn(projection, 2, 0.0f, 0.0f, 1.0f / d, 0.5f);
      setColumn(projection, 3, 0.0f, 0.0f, 1.0f, 0.0f);
      break;
  }

  halfExtents = size * 0.5f;

  // The eight corners of the volume in light axes, then into the world.
  CVector local[8];
  if (lightType == kLightSpot) {
    const float depths[2] = {nearClip, fallOff};
    for (int32_t i = 0; i < 8; ++i) {
      const float s = depths[i >> 2];
      local[i] = CVector((i & 1) ? size.x / size.z * s : -size.x / size.z * s,
                         (i & 2) ? size.y / size.z * s : -size.y / size.z * s, s);
    }
  } else if (lightType == kLightParallel) {
    for (int32_t i = 0; i < 8; ++i) {
      local[i] = CVector((i & 1) ? halfExtents.x : -halfExtents.x,
                         (i & 2) ? halfExtents.y : -halfExtents.y, (i & 4) ? size.z : 0.0f);
    }
  } else {
    for (int32_t i = 0; i < 8; ++i) {
      local[i] = CVector((i & 1) ? halfExtents.x : -halfExtents.x,
                         (i & 2) ? halfExtents.y : -halfExtents.y,
                         (i & 4) ? halfExtents.z : -halfExtents.z);
    }
  }
  for (int32_t i = 0; i < 8; ++i) {
    const CVector world = center + ax * local[i].x + ay * local[i].y + az * local[i].z;
    // The first corner starts the box afresh; including it instead would keep the bounds of the
    // previous call.
    if (i == 0) {
      worldBounds.setPoint(world);
    } else {
      worldBounds.includePoint(world);
    }
  }
}

// These are the types whose center is the middle of their box; spot and parallel lights extend
// forward from theirs.
bool CBasicLightInfo::isCubeShadowed() const {
  return lightType == kLightOmni || lightType == kLightProjector || lightType == kLightFakeSpot;
}

// The fake spot shines from the middle of its top face, so orientation must be up to date before
// this is called.
CVector CBasicLightInfo::getPosition() const {
  if (lightType == kLightFakeSpot) return center + getYAxis() * (size.y * 0.5f);
  return center;
}

// Sends the stored matrices as they are, so they must have been computed since the light last
// changed.
void CBasicLightInfo::applyToRenderer() const {
  CMini3D::setProjector(worldToLight, projection, nearClip, fallOff);
  // Turns 0-255 channels into 0-1 and applies the intensity in one step. Results above 1 are not
  // clamped here, and the top byte of color is ignored.
  const float scale = intensity / 255.0f;
  const float red = static_cast<float>((color >> 16) & 0xFF) * scale;
  const float green = static_cast<float>((color >> 8) & 0xFF) * scale;
  const float blue = static_cast<float>(color & 0xFF) * scale;
  CMini3D::setLightColor(red, green, blue, 0);
  const CVector az = getZAxis();
  const float direction[3] = {az.x, az.y, az.z};
  CMini3D::setLightDirection(direction, 0);
  // A null texture selects nothing, so the stage keeps what it had; the clamp below is set either
  // way.
  if (falloffTexture != nullptr) CMini3D::selectTexture(falloffTexture, 8);
  if (lightTexture != nullptr) CMini3D::selectTexture(lightTexture, 35);
  CMini3D::setTextureClamp(3, 8);
  CMini3D::setTextureClamp(3, 35);
  const CVector position = getPosition();
  const float where[3] = {position.x, position.y, position.z};
  CMini3D::setPointLight(where, fallOff, red, green, blue);
}

// Rejects a box only when all eight corners lie outside the same side of the volume. The answer
// may therefore be true for a box that just misses near an edge, but a box that touches the volume
// is not rejected.
bool CBasicLightInfo::isBoxVisible(const CBoundingBox& box) const {
  if (lightType < kLightSpot || lightType > kLightFakeSpot) {
    FATAL_ERROR("CBasicLightInfo::isBoxVisible - Unknown light type %d", lightType);
    return false;
  }
  // Light-axis coordinates: the spot's are the scaled ones of worldToLight,
  // so that its sides are x = +-z and y = +-z; the box types compare against
  // their half extents in plain feet (the centred projector's worldToLight is
  // scaled for its projection, which the box test must not use).
  const CVector ax = getXAxis();
  const CVector ay = getYAxis();
  const CVector az = getZAxis();
  const float sx = lightType == kLightSpot ? 2.0f * size.z / size.x : 1.0f;
  const float sy = lightType == kLightSpot ? 2.0f * size.z / size.y : 1.0f;
  // One bit for each of the six sides. Each corner keeps only the sides that all corners so far
  // are outside of, and at zero no single side can reject the box any more.
  uint32_t common = 63;
  for (int32_t i = 0; i < 8; ++i) {
    CVector corner;
    box.getCorner(corner, i);
    const CVector rel = corner - center;
    const float x = rel.dot(ax) * sx;
    const float y = rel.dot(ay) * sy;
    const float z = rel.dot(az);
    uint32_t code = 0;
    if (lightType == kLightSpot) {
      // Bits 16 and 32 stand for near and far here but the other way round for the box types. That
      // does no harm, since codes are only compared within one call.
      if (z < nearClip) code |= 16;
      if (z > fallOff) code |= 32;
      // The absolute value keeps a corner behind the light from counting as beyond two opposite
      // sides at once: at z = -5, x = 3 would otherwise be both above z and below -z.
      const float reach = std::fabs(z);
      if (x > reach) code |= 1;
      if (x < -reach) code |= 2;
      if (y > reach) code |= 4;
      if (y < -reach) code |= 8;
    } else {
      if (x > halfExtents.x) code |= 1;
      if (x < -halfExtents.x) code |= 2;
      if (y > halfExtents.y) code |= 4;
      if (y < -halfExtents.y) code |= 8;
      if (lightType == kLightParallel) {
        // A parallel light's depth runs from 0 at center to size.z, so halfExtents.z does not
        // apply.
        if (z > size.z) code |= 16;
        if (z < 0.0f) code |= 32;
      } else {
        if (z > halfExtents.z) code |= 16;
        if (z < -halfExtents.z) code |= 32;
      }
    }
    common &= code;
    if (common == 0) return true;
  }
  return false;
}

// Writes six planes with normals pointing outwards; a point p is inside when normal.dot(p) <=
// distance for each. Both arrays need room for six. An unknown type returns 0 and leaves them
// untouched.
int32_t CBasicLightInfo::clipToFrustum(CVector* normals, float* distances) const {
  const CVector c = center;
  const CVector ax = getXAxis();
  const CVector ay = getYAxis();
  const CVector az = getZAxis();
  if (lightType == kLightSpot) {
    auto far = [&](float sx, float sy) {
      return c + ax * (sx * halfExtents.x) + ay * (sy * halfExtents.y) + az * size.z;
    };
    // The first corner is repeated to close the loop for i + 1. The order around the far face
    // decides which way the cross products point, so reversing it would turn the normals inwards.
    const CVector corners[5] = {far(-1, -1), far(-1, 1), far(1, 1), far(1, -1), far(-1, -1)};
    for (int32_t i = 0; i < 4; ++i) {
      const CVector& p = corners[i];
      const CVector& q = corners[i + 1];
      normals[i] = unit((p - c).crossProduct(q - p));
      // Every side plane passes through the light's own position, so center gives the distance.
      distances[i] = normals[i].dot(c);
    }
    normals[4] = -az;
    distances[4] = -az.dot(c) - nearClip;
    normals[5] = az;
    distances[5] = az.dot(c) + size.z;
    return 6;
  }
  if (lightType != kLightOmni && lightType != kLightParallel && lightType != kLightProjector &&
      lightType != kLightFakeSpot) {
    return 0;
  }
  const CVector axes[3] = {ax, ay, az};
  const float half[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
  for (int32_t a = 0; a < 3; ++a) {
    normals[2 * a] = -axes[a];
    // With the centre at 3 along an axis and a half size of 1, the pair is -2 for the negative
    // normal and 4 for the positive one, which bounds 2 to 4.
    distances[2 * a] = -axes[a].dot(c) + half[a];
    normals[2 * a + 1] = axes[a];
    distances[2 * a + 1] = axes[a].dot(c) + half[a];
  }
  if (lightType == kLightParallel) {
    // Replaces the centred depth pair, since the volume starts at center and ends size.z ahead.
    distances[4] = -az.dot(c);
    distances[5] = az.dot(c) + size.z;
  }
  return 6;
}

// Describes the same volume as clipToFrustum, but as ranges along directions, so two parallel
// planes share one slab. An unknown type returns without touching out, its count included.
void CBasicLightInfo::buildVolume(SCullSlabList* out) const {
  const CVector c = center;
  const CVector az = getZAxis();
  const float d0 = az.dot(c);
  if (lightType == kLightSpot) {
    CVector normals[kLightFrustumPlanes];
    float distances[kLightFrustumPlanes];
    clipToFrustum(normals, distances);
    const CVector ax = getXAxis();
    const CVector ay = getYAxis();
    auto far = [&](float sx, float sy) {
      return c + ax * (sx * halfExtents.x) + ay * (sy * halfExtents.y) + az * size.z;
    };
    // Entry i is a far corner on the side facing plane i, where normal i has its lowest value
    // within the volume. The order must match the corners in clipToFrustum.
    const CVector opposite[4] = {far(1, 1), far(1, -1), far(-1, -1), far(-1, 1)};
    out->count = 5;
    for (int32_t i = 0; i < 4; ++i) {
      out->slabs[i].normal = normals[i];
      out->slabs[i].min = normals[i].dot(opposite[i]);
      // The maximum lies at the light itself. For size (4, 4, 8) at the origin, a side slab runs
      // from about -3.88 to 0.
      out->slabs[i].max = normals[i].dot(c);
    }
    out->slabs[4].normal = az;
    out->slabs[4].min = d0 + nearClip;
    out->slabs[4].max = d0 + fallOff;
    return;
  }
  if (lightType != kLightOmni && lightType != kLightParallel && lightType != kLightProjector &&
      lightType != kLightFakeSpot) {
    return;
  }
  const CVector axes[3] = {getXAxis(), getYAxis(), az};
  const float half[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
  out->count = 3;
  for (int32_t a = 0; a < 3; ++a) {
    const float mid = axes[a].dot(c);
    out->slabs[a].normal = axes[a];
    out->slabs[a].min = mid - half[a];
    out->slabs[a].max = mid + half[a];
  }
  // The loop centred slab 2 on the light; a parallel light needs it to run forward from center
  // instead.
  if (lightType == kLightParallel) {
    out->slabs[2].min = d0;
    out->slabs[2].max = d0 + size.z;
  }
}

// Higher means more important. Ordinary lights score from 0 to below 100, falling with depth and
// size, while a projector past the early return lands between -200 and -100, behind all of them.
float CBasicLightInfo::getShadowPriority() const {
  static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  // The box centre is already in world coordinates, so the translation is set for the world origin
  // before the depth is measured. This changes renderer state, although the method is const.
  CMini3D::setMatrixTranslationFromCamera(kOrigin);
  CVector middle;
  worldBounds.getCenter(middle);
  const float point[3] = {middle.x, middle.y, middle.z};
  const float halfDiagonal = (worldBounds.max - worldBounds.min).length() * 0.5f;
  const float s = halfDiagonal + CMini3D::getPointDepth(point);
  // Also covers lights far enough behind the camera to make s zero or negative, so the division
  // below stays in range.
  if (s <= 1.0f) return 0.0f;
  float priority = 100.0f / s;
  if (projectorFlag != 0) priority -= 200.0f;
  return priority;
}
