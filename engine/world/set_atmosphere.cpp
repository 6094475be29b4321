// The set's atmosphere: fog and ambient ramps, the moon (a directional
// light with two shadow cascades), the volumetric fog particles, the
// per-frame update that blends them, and what the views ask of the set
// while they draw (fog, room ambient, probe textures, the memory report).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/math/angles.h"
#include "base/math/matrix.h"
#include "base/math/matrix4.h"
#include "base/math/random.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "world/light_info.h"
#include "world/portal_set.h"
#include "world/time_of_day.h"
#include "world/water.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.295776f;
// buildVolumetricFog clamps the set's requested particle count to this, so a set that asks for
// 5000 gets 4000.
constexpr int32_t kMaxVolumetricFogParticles = 4000;
/// The wide and the detail shadow cascade of the moon, feet.
constexpr float kMoonCascadeReach = 5000.0f;
constexpr float kMoonDetailWidth = 350.0f;
// The shader constant that takes the two coefficients of the detail shadow's distance ramp, sent
// at the end of addMoonLight.
constexpr int32_t kConstantShadowDetailRamp = 40;

// Turns a heading and an angle in degrees into the unit direction in which the moonlight travels.
// Heading 180 is yaw 0, toward +z, and a positive angle tilts the rays downward: heading 270 with
// angle 45 gives yaw 90, so the result is about (0.71, -0.71, 0). moveMoon undoes the same 180
// degree shift when it reads the angles back.
CVector moonDirectionOf(float headingDegrees, float angleDegrees) {
  CVector d;
  orientToDelta(d, CEulerAngles(angleDegrees * kDegreesToRadians, (headingDegrees - 180.0f) * kDegreesToRadians,
                                0.0f));
  d.normalize();
  return d;
}

// Moves current toward target by the share dt / ramp of what is left; the
// ramp ends (target taken) once it is no longer than dt.
void rampColour(float* current, const float* target, float& ramp, float dt) {
  if (ramp > dt) {
    // Taking a share of what is left while the ramp shrinks gives equal steps. With 2 seconds left
    // and dt 0.5 the shares are 1/4, 1/3 and 1/2, and the fourth call lands on the target. The
    // test above also keeps a ramp of 0 out of this division.
    const float f = dt / ramp;
    for (int32_t k = 0; k < 3; ++k) current[k] += (target[k] - current[k]) * f;
    ramp -= dt;
  } else {
    std::copy(target, target + 3, current);
    ramp = 0.0f;
  }
}

}  // namespace

// ---------------------------------------------------------------- fog and ambient

void CPortalSet::getFogParameters(int32_t& r, int32_t& g, int32_t& b, float& begin, float& end, float& maximum,
                                  float& rampLeft) const {
  r = fogColor[0];
  g = fogColor[1];
  b = fogColor[2];
  begin = fogBegin;
  end = fogEnd;
  maximum = fogMaximum;
  rampLeft = fogRampTime;
}

// Hands the current fog to the renderer. Both flags must be set for fog to show; otherwise the
// distances go out to 1e20 and 1e30 with a maximum of 0, so that the fog values themselves
// describe no fog as well as the flag.
void CPortalSet::applyFogToRenderer() const {
  if (fogEnabled && fogAllowed) {
    CMini3D::setFog(fogColor[0], fogColor[1], fogColor[2], fogBegin, fogEnd, fogMaximum);
    g_mini3d.fogEnabled = 1;
  } else {
    CMini3D::setFog(fogColor[0], fogColor[1], fogColor[2], 1e20f, 1e30f, 0.0f);
    g_mini3d.fogEnabled = 0;
  }
}

// The sky takes the fog colour, packed as opaque alpha, red, green, blue from the top byte down,
// and is plain black when fog is off.
uint32_t CPortalSet::getSkyColour() const {
  if (!fogEnabled || !fogAllowed) return 0xFF000000u;
  // A channel outside 0 to 255 would spill into its neighbours once shifted: 300 is 0x12C, whose
  // upper 1 would land in the next colour up.
  const auto channel = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return 0xFF000000u | channel(fogColor[0]) << 16 | channel(fogColor[1]) << 8 | channel(fogColor[2]);
}

// Picks between the two ambient ramps that update advances. A room that getRoom does not find
// counts as indoor.
void CPortalSet::applyRoomAmbient(int32_t room) const {
  const CRoom* r = getRoom(room);
  const float* c = r != nullptr && r->outdoor != 0 ? outdoorAmbientColor : ambientColor;
  CMini3D::setAmbientColor(c[0], c[1], c[2]);
}

// ---------------------------------------------------------------- moon

void CPortalSet::setMoonDir(const CVector& direction) {
  CVector d = direction;
  d.normalize();
  moonDirection = d;
}

// Sets only the direction. The stored moonHeading and moonAngle are left as they are, which is why
// moveMoon derives them again from the direction.
void CPortalSet::setMoonAngles(float heading, float angle) { moonDirection = moonDirectionOf(heading, angle); }

// Remembers the angles that resetMoonForLevel returns to, and applies them at once.
void CPortalSet::setMoonStartAngles(float heading, float angle) {
  moonStartHeading = heading;
  moonStartAngle = angle;
  setMoonAngles(heading, angle);
}

// Records a move from wherever the moon now stands: the present angles come from moonDirection,
// and the rates are in degrees per unit of time. From heading 270 and angle 45, a move to 300 and
// 55 in 2 seconds gives rates of 15 and 5.
void CPortalSet::moveMoon(float heading, float angle, float time) {
  CEulerAngles e;
  deltaToOrient(e, moonDirection);
  moonHeading = e.y * kRadiansToDegrees + 180.0f;
  moonAngle = e.x * kRadiansToDegrees;
  moonHeadingTarget = heading;
  moonAngleTarget = angle;
  // A move of no length has no rate (it would be infinite or undefined).
  const bool timed = time > 0.0f;
  moonHeadingRate = timed ? (heading - moonHeading) / time : 0.0f;
  moonAngleRate = timed ? (angle - moonAngle) / time : 0.0f;
}

// Writes the current colour only. A fade that is still running keeps its target and rate and goes
// on from the new value.
void CPortalSet::setMoonColor(int32_t r, int32_t g, int32_t b) {
  moonColor[0] = float(r);
  moonColor[1] = float(g);
  moonColor[2] = float(b);
}

// The base colour is what resetMoonForLevel restores; it also becomes the current colour here.
void CPortalSet::setMoonBaseColor(int32_t r, int32_t g, int32_t b) {
  moonBaseColor[0] = r;
  moonBaseColor[1] = g;
  moonBaseColor[2] = b;
  setMoonColor(r, g, b);
}

// Starts a separate linear fade for each channel, which update then advances. A target of -1 marks
// a channel with no fade running. Going from 100 to 200 in 1 second stores target 200 and a rate
// of 100 per second; going down gives a negative rate, whose sign tells update on which side the
// target is passed.
void CPortalSet::fadeMoonColor(int32_t r, int32_t g, int32_t b, float time) {
  const int32_t target[3] = {r, g, b};
  for (int32_t k = 0; k < 3; ++k) {
    if (time > 0.0f) {
      moonTargetColor[k] = target[k];
      moonColorRate[k] = (float(target[k]) - moonColor[k]) / time;
    } else {
      // At once: a rate of 0 / 0 would never end its fade.
      moonColor[k] = float(target[k]);
      moonTargetColor[k] = -1;
      moonColorRate[k] = 0.0f;
    }
  }
}

// Fractions reached in the middle of a fade are cut off, so 150.9 reads as 150.
void CPortalSet::getMoonColor(int32_t& r, int32_t& g, int32_t& b) const {
  r = static_cast<int32_t>(moonColor[0]);
  g = static_cast<int32_t>(moonColor[1]);
  b = static_cast<int32_t>(moonColor[2]);
}

// Returns the moon to the start angles and the base colour, and clears the targets and rates that
// moveMoon stored.
void CPortalSet::resetMoonForLevel() {
  moonHeadingTarget = -1.0f;
  moonAngleTarget = -1.0f;
  moonHeadingRate = 0.0f;
  moonAngleRate = 0.0f;
  setMoonAngles(moonStartHeading, moonStartAngle);
  setMoonColor(moonBaseColor[0], moonBaseColor[1], moonBaseColor[2]);
}

// Outside the night period the direction comes from the time of day and replaces whatever the
// setters gave. At night moonDirection is left alone, so the angles set for the level hold.
void CPortalSet::updateMoonFromTimeOfDay() {
  if (gTOD->processTOD(gTOD->getDayFraction()) != kTodNight) moonDirection = gTOD->moonDirection;
}

// Fits one shadow box around the camera, shifted by offset across the rays. The record's
// orientation must be set before the call, because its columns serve as the axes: x and y run
// across the rays and z along them. The order inside matters too: size.z is read for the centre
// after sizeFromRadius, and the matrix is computed after the centre.
void CPortalSet::placeMoonCascade(CBasicLightInfo& record, float reach, float width, const CVector& offset) {
  record.fallOff = 2.0f * reach;
  record.focalLength = 18.0f * 2.0f / width;
  record.sizeFromRadius();
  float camera[3];
  CMini3D::getCameraPosition(camera);
  // An offset of length 1 moves the box just under half its width, 171.5 of 175 feet for the
  // detail cascade, so the camera stays inside the edge while most of the box lies ahead of it.
  const CVector p = CVector(camera[0], camera[1], camera[2]) + offset * (width * 0.49f);
  const CVector x = record.orientation.getColumn(0);
  const CVector y = record.orientation.getColumn(1);
  const CVector z = record.orientation.getColumn(2);
  // The snapping step is about 19.5 feet for the 5000 foot cascade and 1.37 feet for the 350 foot
  // one.
  const float grid = width / 256.0f;
  // Snapping across the rays keeps the shadow map's texels fixed in the
  // world while the camera moves, so the shadow edges do not crawl.
  const float lx = std::floor(p.dot(x) / grid + 0.5f) * grid;
  const float ly = std::floor(p.dot(y) / grid + 0.5f) * grid;
  // The position along the rays is not snapped, since sliding the box that way does not move the
  // map's cells sideways.
  const float lz = p.dot(z);
  // The centre is set back against the rays by half the depth. With a reach of 5000 the depth is
  // 10000, so the camera ends up 5000 feet down the rays from the centre.
  record.center = x * lx + y * ly + z * lz - z * (record.size.z * 0.5f);
  record.computeWorldToLightMatrix(nullptr);
  std::memcpy(record.shadowTransform, kIdentityMatrix4, sizeof(kIdentityMatrix4));
}

namespace {

// worldToLight x projection x (texture to clip coordinates).
void cascadeClipMatrix(const CBasicLightInfo& record, float* out) {
  // Laid out for row vectors, with the translation in the last row: x becomes 2x - 1 and y becomes
  // 1 - 2y. Texture corner (0, 0) goes to (-1, 1) and (1, 1) to (1, -1); depth passes through
  // unchanged.
  static const float kTextureToClip[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  float m[16];
  multiplyMatrix4(m, record.worldToLight, record.projection);
  multiplyMatrix4(out, m, kTextureToClip);
}

}  // namespace

// Fills two light records for the moon: the first is the wide cascade, the second a copy of it
// whose shadowTransform leads from the wide map into the detail map. It reads the current camera
// position, view and projection, so these must be set for the frame before the call. A black moon
// returns early, with second and detailRamp untouched and only the name, flags, colour and
// intensity of first written.
void CPortalSet::addMoonLight(CBasicLightInfo& first, CBasicLightInfo& second, float detailRamp[2]) const {
  std::strncpy(first.name, "moon", sizeof(first.name) - 1);
  first.name[sizeof(first.name) - 1] = '\0';
  first.lightActorFlag = moonLightActorFlag;
  first.castActorShadows = 1;
  const CVector colour(moonColor[0], moonColor[1], moonColor[2]);
  const float length = colour.length();
  uint32_t packed = 0;
  if (length > 0.0f) {
    const CVector n(colour.x / length, colour.y / length, colour.z / length);
    // The hue is stored at unit length and the brightness goes into intensity. White (255, 255,
    // 255) has length 441.7, so each channel packs as 147 and the intensity is 1.73; their product
    // is back near 255.
    packed = (uint32_t(int32_t(n.x * 255.0f)) << 16) | (uint32_t(int32_t(n.y * 255.0f)) << 8) |
             uint32_t(int32_t(n.z * 255.0f));
  }
  first.color = packed;
  first.intensity = length / 255.0f;
  if (packed == 0) return;

  // The orientation has to be ready before placeMoonCascade, which takes its axes from it.
  deltaToOrient(first.orient, moonDirection);
  first.orientation.setEulerAngles(first.orient);
  first.aspect = 1.0f;
  first.nearClip = 16.0f;
  first.lightSetFlag = 1;
  first.castSetShadows = 1;
  first.lightFlag2 = 1;
  first.lightType = 2;
  // Looked up each frame: a reference kept from an earlier texture cache
  // would name a slot the current cache does not hold.
  static STextureRef white = {0, 0, {}};
  CMini3D::getWhiteTexture(&white);
  first.setFalloffTexturePtr(&white);
  first.setLightTexturePtr(&white);

  float view[9];
  CMini3D::getViewState(view);
  // The third column of the view matrix is the direction in which the camera looks.
  const CVector f(view[2], view[5], view[8]);
  const CVector& m = moonDirection;
  const float d = f.dot(m);
  // The sine of the angle between the view and the rays: 0 when looking along them, 1 when looking
  // across. Rounding can push d * d slightly above 1, and the test keeps that out of the square
  // root.
  const float sinA = 1.0f - d * d > 0.0f ? std::sqrt(1.0f - d * d) : 0.0f;
  CVector c = f.crossProduct(m);
  // When the camera looks along the rays the cross product has almost no length and no usable
  // direction, so some perpendicular is taken instead. sinA is then near 0 and the choice hardly
  // shows.
  if (c.length() < 0.0001f) perpendicular(c, m);
  // m x (f x m) is the part of the view direction that lies across the rays. The flip after it
  // matters for the substitute perpendicular, whose side is arbitrary.
  CVector w = m.crossProduct(c);
  if (w.dot(f) < 0.0f) w = w * -1.0f;
  w.normalize();
  const CVector u = w * sinA;
  const float projY = g_mini3d.projScaleY;
  // The distance on which the detail shadow's fade is based. The numerator runs from 175 feet when
  // looking along the rays to 350 when looking across, as the detail box moves ahead of the
  // camera; a projection scale of 1 divides it by 1.41, giving about 124 to 247.
  const float r = (1.0f + sinA) * kMoonDetailWidth * 0.5f / std::sqrt(projY * projY + 1.0f);

  placeMoonCascade(first, kMoonCascadeReach, kMoonCascadeReach, CVector(0.0f, 0.0f, 0.0f));
  // second borrows the wide record's orientation and settings here just so that the detail box's
  // matrix can be computed.
  second = first;
  placeMoonCascade(second, kMoonCascadeReach, kMoonDetailWidth, u);
  float wide[16], detail[16], wideInverse[16];
  cascadeClipMatrix(first, wide);
  cascadeClipMatrix(second, detail);
  invertMatrix4(wideInverse, wide);
  // Back to a copy of the wide record: of the detail placement, only the mapping computed next is
  // kept.
  second = first;
  // Leads from the wide map's clip space back to the world and on into the detail map's clip
  // space. Across the rays this enlarges by 5000 / 350, about 14.3.
  multiplyMatrix4(second.shadowTransform, wideInverse, detail);
  // Removes every term that would mix depth or w with x and y. Together with the two ones set
  // below, depth and w pass through unchanged and only the position across the rays is remapped.
  for (int32_t i : {2, 3, 6, 7, 8, 9, 11, 14}) second.shadowTransform[i] = 0.0f;
  second.shadowTransform[10] = 1.0f;
  second.shadowTransform[15] = 1.0f;
  // Comes after second has been copied and both clip matrices have been taken, so neither reflects
  // what this call changes in first.
  first.computeTrapezoidTransform(0.7f * r, kMoonCascadeReach);

  // A straight line a * distance + b that is 1 at 0.7 r and 0 at 2 r. With r = 100, a is -1/130
  // and b is 200/130, about 1.54. r stays above 0, so the division holds.
  const float a = -1.0f / (2.0f * r - 0.7f * r);
  const float b = -2.0f * r * a;
  detailRamp[0] = a;
  detailRamp[1] = b;
  CMini3D::setShaderConstant(kConstantShadowDetailRamp, detailRamp, 2);
}

// ---------------------------------------------------------------- volumetric fog

void CPortalSet::freeVolumetricFog() {
  std::vector<CVector>().swap(volumetricFogPositions);
  std::vector<float>().swap(volumetricFogValues);
}

// Scatters the particles evenly through the set's bounds. The old ones are released first, so
// calling it with the fog disabled leaves none behind.
void CPortalSet::buildVolumetricFog() {
  freeVolumetricFog();
  if (!volumetricFogEnabled) return;
  const int32_t count = std::clamp(volumetricFogCount, 0, kMaxVolumetricFogParticles);
  try {
    volumetricFogPositions.resize(size_t(count));
    volumetricFogValues.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    FATAL_ERROR("Out of memory for volumetric fog");
    return;
  }
  const CVector extent = bounds.max - bounds.min;
  for (int32_t i = 0; i < count; ++i) {
    // Four separate draws fix the order x, y, z, value. As arguments of one call they could be
    // evaluated in any order, and the same seed could then give different particles.
    const float ux = randomUnit();
    const float uy = randomUnit();
    const float uz = randomUnit();
    const float uv = randomUnit();
    volumetricFogPositions[size_t(i)] =
        CVector(bounds.min.x + extent.x * ux, bounds.min.y + extent.y * uy, bounds.min.z + extent.z * uz);
    // Maps a draw from 0 to 1 onto -0.75 to 1.25.
    volumetricFogValues[size_t(i)] = 2.0f * uv - 0.75f;
  }
}

namespace {

// Keeps a coordinate in [lo, hi) by shifting it one box size at most, which is enough as long as a
// step is shorter than the box. Between -100 and 100, 101 becomes -99; exactly hi becomes lo.
float wrapInto(float v, float lo, float hi) {
  const float size = hi - lo;
  if (v >= hi) v -= size;
  if (v < lo) v += size;
  return v;
}

}  // namespace

// ---------------------------------------------------------------- update

void CPortalSet::update(float dt) {
  // Fog: the colour moves in whole steps (the change is truncated).
  if (fogRampTime > dt) {
    const float f = dt / fogRampTime;
    // Truncation can hold a channel still: a gap of 1 at a share of 1/4 moves it by 0. The branch
    // for the end of the ramp closes whatever gap is left.
    for (int32_t k = 0; k < 3; ++k) fogColor[k] += static_cast<int32_t>(float(fogTargetColor[k] - fogColor[k]) * f);
    fogBegin += (fogTargetBegin - fogBegin) * f;
    fogEnd += (fogTargetEnd - fogEnd) * f;
    fogMaximum += (fogTargetMaximum - fogMaximum) * f;
    fogRampTime -= dt;
  } else {
    // Also taken on each update while no ramp is running, so the targets rule: a value written
    // straight into fogColor or fogBegin lasts only until the next update.
    std::copy(fogTargetColor, fogTargetColor + 3, fogColor);
    fogBegin = fogTargetBegin;
    fogEnd = fogTargetEnd;
    fogMaximum = fogTargetMaximum;
    fogRampTime = 0.0f;
  }
  rampColour(ambientColor, ambientTarget, ambientRampTime, dt);
  rampColour(outdoorAmbientColor, outdoorAmbientTarget, outdoorAmbientRampTime, dt);
  // Only the indoor colour is limited to 1; the outdoor one may stay brighter. The target itself
  // is not clamped, so a target of 3 is copied and cut back on each update.
  for (float& c : ambientColor) c = std::clamp(c, 0.0f, 1.0f);
  fogBegin = std::max(fogBegin, 0.0f);
  // Relies on fogBegin having been clamped just before, which keeps 0 <= begin <= end.
  fogEnd = std::max(fogEnd, fogBegin);
  for (int32_t& c : fogColor) c = std::clamp(c, 0, 255);

  if (volumetricFogEnabled && !volumetricFogPositions.empty()) {
    const CVector step = volumetricFogVelocity * dt;
    for (CVector& p : volumetricFogPositions) {
      p = p + step;
      p.x = wrapInto(p.x, bounds.min.x, bounds.max.x);
      p.y = wrapInto(p.y, bounds.min.y, bounds.max.y);
      p.z = wrapInto(p.z, bounds.min.z, bounds.max.z);
    }
  }
  if (hasWater()) gWater->update(dt);
  // Both hooks are optional function pointers, and an unset one is skipped.
  if (updateGlobalWind != nullptr) updateGlobalWind(dt);
  if (processActiveChunks != nullptr) processActiveChunks(dt);
  // The time of day advances first, so that the moon takes its direction from this frame's time
  // and not the last one's.
  gTOD->update(dt);
  updateMoonFromTimeOfDay();
  for (int32_t k = 0; k < 3; ++k) {
    if (moonTargetColor[k] == -1) continue;
    moonColor[k] += moonColorRate[k] * dt;
    const float target = float(moonTargetColor[k]);
    // The sign of the rate tells which side counts as past the target, and an overshoot is pulled
    // back: at 100 per second from 150 toward 200, a step of 0.6 reaches 210 and is set to 200. A
    // channel whose rate is 0 meets neither condition and keeps its colour and its target.
    if ((moonColorRate[k] > 0.0f && moonColor[k] >= target) || (moonColorRate[k] < 0.0f && moonColor[k] <= target)) {
      moonColor[k] = target;
      moonTargetColor[k] = -1;
      moonColorRate[k] = 0.0f;
    }
  }
}

// ---------------------------------------------------------------- probes

namespace {

STextureRef s_blackCube = {0, 0, "blackcube.tga"};
STextureRef s_defaultEnvironment = {0, 0, "_default_env_cube.tga"};

// The stock maps are cached with the set's resources; before that (or when
// one is missing) the stage keeps what it holds rather than failing.
void selectIfLoaded(STextureRef* ref, int32_t stage) {
  if (CMini3D::isTextureLoaded(ref)) CMini3D::selectTexture(ref, stage);
}

}  // namespace

// Puts the stock maps on the two environment stages, 14 and 2; selectTextures uses it as the
// fallback.
void selectDefaultEnvironmentMaps() {
  selectIfLoaded(&s_blackCube, 14);
  selectIfLoaded(&s_defaultEnvironment, 2);
}

// Selects the probe's two maps as a pair. If either is not loaded both stages go to the stock
// maps, so a probe's map is not combined with a stock one. The casts are there because the
// renderer's functions take the reference as non-const.
void SLightingProbe::selectTextures(const SLightingProbe* probe) {
  if (probe == nullptr) {
    selectDefaultEnvironmentMaps();
    return;
  }
  auto* map14 = const_cast<STextureRef*>(&probe->map14.ref);
  auto* map2 = const_cast<STextureRef*>(&probe->map2.ref);
  if (!CMini3D::isTextureLoaded(map14) || !CMini3D::isTextureLoaded(map2)) {
    selectDefaultEnvironmentMaps();
    return;
  }
  CMini3D::selectTexture(map14, 14);
  CMini3D::selectTexture(map2, 2);
  CMini3D::setTextureClamp(7, 14);
  CMini3D::setTextureClamp(7, 2);
}

// Changes stage 2 alone, whatever stage 14 holds, so here map2 is enough on its own.
void SLightingProbe::selectEnvironmentMap(const SLightingProbe* probe) {
  auto* map2 = probe != nullptr ? const_cast<STextureRef*>(&probe->map2.ref) : nullptr;
  if (map2 != nullptr && CMini3D::isTextureLoaded(map2)) {
    CMini3D::selectTexture(map2, 2);
    CMini3D::setTextureClamp(7, 2);
    return;
  }
  selectIfLoaded(&s_defaultEnvironment, 2);
}

// ---------------------------------------------------------------- memory report

namespace {

// The sizes per item that the report multiplies by its counts. They are fixed figures, not sizeof
// values, so they do not follow changes to the structures.
constexpr int32_t kRoomOverheadBytes = 2580;
constexpr int32_t kMeshOverheadBytes = 60;
constexpr int32_t kPartOverheadBytes = 40;
constexpr int32_t kLightBytes = 732;
constexpr int32_t kDoorwayBytes = 280;
constexpr int32_t kMaterialBytes = 2260;

String kilobytes(double bytes) { return String::makeFormatted("%7.1fK", bytes / 1024.0); }

// Bytes of a texture from its stored description: width, height and bits
// per pixel are its first three words.
double textureBytes(const STextureRecord& t) {
  // The multiplication is done in double, so large dimensions cannot overflow 32 bits. A 256 x 256
  // texture at 32 bits gives 262144 bytes.
  if (!t.inUse()) return 0.0;
  uint32_t w[3];
  std::memcpy(w, t.info, sizeof(w));
  return double(w[0]) * double(w[1]) * double(w[2]) / 8.0;
}

struct SRoomFigures {
  int32_t renderParts = 0, renderPolys = 0;
  double renderBytes = 0;
  int32_t collisionParts = 0, collisionPolys = 0;
  double collisionBytes = 0;
  double overhead = 0, lightmap = 0, envmap = 0, streamTextures = 0;
};

// Gathers one room's share of the report. Overhead starts at 2580 bytes plus 40 for each part, and
// every mesh then adds 60 and its object bytes; its vertex data counts as render bytes instead.
SRoomFigures roomFigures(const CRoom& room) {
  SRoomFigures f;
  f.overhead = kRoomOverheadBytes + kPartOverheadBytes * double(room.getPartCount());
  for (const SRoomMesh& m : room.meshes) {
    uint32_t objectBytes = 0, dataBytes = 0;
    m.mesh.getVertexInfo(&objectBytes, &dataBytes);
    ++f.renderParts;
    f.renderPolys += m.mesh.faceCount;
    f.renderBytes += dataBytes;
    f.overhead += kMeshOverheadBytes + objectBytes;
  }
  if (room.collisionTree != nullptr) {
    f.collisionParts = room.collisionTree->countLeaves();
    f.collisionPolys = room.collisionTree->countLeaves();
    f.collisionBytes = room.collisionTree->getMemorySize();
  }
  f.lightmap = textureBytes(room.textures[0]);
  // The first texture slot is the lightmap; the other two are summed as environment maps.
  f.envmap = textureBytes(room.textures[1]) + textureBytes(room.textures[2]);
  for (const STextureRecord& t : room.extraTextures) f.streamTextures += textureBytes(t);
  return f;
}

}  // namespace

// Appends to out without clearing it. The rooms are walked in either mode because the summary
// needs their totals; detailed adds the table with its heading, one row per room and a TOTAL row.
void CPortalSet::printMemoryReport(String& out, bool detailed) const {
  SRoomFigures total;
  // Every column is a string, so the heading, the rooms and the total share one layout; numbers
  // are formatted before they go in.
  const char* kRow = "%-40s  %9s %9s %13s %20s %10s %20s %9s %9s %11s\n";
  if (detailed) {
    out += String::makeFormatted(kRow, "Room", "Static", "Streamed", "PVS Streamed", "Col #/poly/sz", "Overhead",
                                 "Ren #/poly/sz", "Lightmap", "Envmap", "Stream tex");
  }
  for (int32_t i = 0; i < roomCount; ++i) {
    const SRoomFigures f = roomFigures(*rooms[i]);
    total.renderParts += f.renderParts;
    total.renderPolys += f.renderPolys;
    total.renderBytes += f.renderBytes;
    total.collisionParts += f.collisionParts;
    total.collisionPolys += f.collisionPolys;
    total.collisionBytes += f.collisionBytes;
    total.overhead += f.overhead;
    total.lightmap += f.lightmap;
    total.envmap += f.envmap;
    total.streamTextures += f.streamTextures;
    // Placed after the sums, so the brief report has the same totals.
    if (!detailed) continue;
    const String collision =
        String::makeFormatted("%3d/%6d/%7.1fK", f.collisionParts, f.collisionPolys, f.collisionBytes / 1024.0);
    const String render =
        String::makeFormatted("%3d/%6d/%7.1fK", f.renderParts, f.renderPolys, f.renderBytes / 1024.0);
    out += String::makeFormatted(kRow, rooms[i]->name, kilobytes(f.collisionBytes + f.overhead).c_str(),
                                 kilobytes(f.renderBytes + f.lightmap + f.envmap + f.streamTextures).c_str(),
                                 kilobytes(getRoomCost(i)).c_str(), collision.c_str(), kilobytes(f.overhead).c_str(),
                                 render.c_str(), kilobytes(f.lightmap).c_str(), kilobytes(f.envmap).c_str(),
                                 kilobytes(f.streamTextures).c_str());
  }
  if (detailed) {
    const String collision = String::makeFormatted("%3d/%6d/%7.1fK", total.collisionParts, total.collisionPolys,
                                                   total.collisionBytes / 1024.0);
    const String render =
        String::makeFormatted("%3d/%6d/%7.1fK", total.renderParts, total.renderPolys, total.renderBytes / 1024.0);
    // The third size column is not a sum of the rows: it shows getMaxVisibleCost, where the rooms
    // show their own getRoomCost.
    out += String::makeFormatted(
        kRow, "TOTAL", kilobytes(total.collisionBytes + total.overhead).c_str(),
        kilobytes(total.renderBytes + total.lightmap + total.envmap + total.streamTextures).c_str(),
        kilobytes(getMaxVisibleCost()).c_str(), collision.c_str(), kilobytes(total.overhead).c_str(), render.c_str(),
        kilobytes(total.lightmap).c_str(), kilobytes(total.envmap).c_str(), kilobytes(total.streamTextures).c_str());
  }
  const double lights = double(kLightBytes) * lightCount;
  const double doorwayBytes = double(kDoorwayBytes) * double(doorways.size());
  const double materialBytes = double(kMaterialBytes) * materialCount;
  const double staticBytes = total.overhead + total.collisionBytes + lights + doorwayBytes + materialBytes;
  // Counted by getPartCount, the figure that the overhead is based on; the render geometry line
  // below counts meshes instead.
  int32_t parts = 0;
  for (int32_t i = 0; i < roomCount; ++i) parts += rooms[i]->getPartCount();
  out += String::makeFormatted("Non-streamed data: %s\n", kilobytes(staticBytes).c_str());
  out += String::makeFormatted("\tPart overhead for %d rooms and %d parts: %s\n", roomCount, parts,
                               kilobytes(total.overhead).c_str());
  out += String::makeFormatted("\tCollision geometry: %d parts, %d polys, %s\n", total.collisionParts,
                               total.collisionPolys, kilobytes(total.collisionBytes).c_str());
  out += String::makeFormatted("\t%d lights: %s\n", lightCount, kilobytes(lights).c_str());
  out += String::makeFormatted("\t%d doorways: %s\n", getDoorwayCount(), kilobytes(doorwayBytes).c_str());
  out += String::makeFormatted("\tNavMesh: %s\n", kilobytes(0).c_str());
  out += String::makeFormatted("\t%d breakers: %d parts, %.1fK overhead\n", breakerCount, 0, 0.0);
  out += String::makeFormatted("\t%d materials: %s\n", materialCount, kilobytes(materialBytes).c_str());
  // The same four sums that fill the Streamed column of the TOTAL row.
  const double streamed = total.renderBytes + total.lightmap + total.envmap + total.streamTextures;
  out += String::makeFormatted("Streamed data: %s\n", kilobytes(streamed).c_str());
  out += String::makeFormatted("\tRender geometry: %d parts, %d polys, %s\n", total.renderParts, total.renderPolys,
                               kilobytes(total.renderBytes).c_str());
  out += String::makeFormatted("\tLightmaps: %s\n", kilobytes(total.lightmap).c_str());
}
