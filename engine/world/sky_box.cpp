/*
 * Loads, animates and draws the sky as a stack of layer objects behind one interface, owned by a
 * single static CSkyBox. Set hooks fill it from a stream, cache its resources and later release
 * and clear it, and script natives change layers of the same object. update advances fades, layer
 * motion, the eased sky angles and the lightning clock; drawing picks layers by group, flags and
 * alpha, and resets the enabled ones when the group changes. Loading leaves a layer's alpha at 0,
 * so it stays unseen until caching, a reset or a fade raises it.
 */
#include "world/sky_box.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/io/stream.h"
#include "base/math/matrix.h"
#include "base/math/random.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "script/script_vm.h"
#include "world/portal_set.h"

namespace {

// Assembles the value from little-endian bytes, so the host's byte order does not matter: bytes 01
// 02 00 00 give 513. On a short read out keeps its old value.
bool readU32(CInStream* in, uint32_t& out) {
  uint8_t b[4];
  if (in->read(b, 4) != 4) return false;
  // Each byte is widened before its shift; b[3] << 24 as a plain int could run into the sign bit.
  out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool readI32(CInStream* in, int32_t& out) {
  uint32_t u = 0;
  if (!readU32(in, u)) return false;
  out = static_cast<int32_t>(u);
  return true;
}

bool readF32(CInStream* in, float& out) {
  uint32_t u = 0;
  if (!readU32(in, u)) return false;
  // Copying the bits reinterprets them as a float without breaking the aliasing rules, which a
  // pointer cast would.
  std::memcpy(&out, &u, 4);
  return true;
}

// The && chain fixes the read order as x, y, z and stops at the first failure, so out may be left
// partly filled.
bool readVec(CInStream* in, CVector& out) { return readF32(in, out.x) && readF32(in, out.y) && readF32(in, out.z); }

CVector cameraPosition() {
  float p[3];
  CMini3D::getCameraPosition(p);
  return CVector(p[0], p[1], p[2]);
}

// The state every drawn layer but the star field works inside: unlit, plain
// render flags, and fog that tints the whole layer evenly by its fog factor
// (fog from 0 to the near clip at that maximum) or no fog at all.
class CSkyLayerEnvelope {
 public:
  // Takes its copy of the global state in the initialisers, before the body changes any of it.
  // Blend state is not among the saved values, so a layer that changes blending has to put it back
  // itself.
  explicit CSkyLayerEnvelope(const SkyBoxLayerCommon& common)
      : lighting_(g_mini3d.lightingMode),
        fogColour_(g_mini3d.fogColourPacked),
        fogStart_(g_mini3d.fogStart),
        fogEnd_(g_mini3d.fogEnd),
        fogMax_(g_mini3d.fogMax),
        fogOn_(g_mini3d.fogEnabled),
        renderFlags_(g_mini3d.renderFlags) {
    std::memcpy(fogRgb_, g_mini3d.fogColour, sizeof(fogRgb_));
    CMini3D::setLightingMode(0);
    g_mini3d.renderFlags = 0;
    // A fogAmount of 0.25 caps the fog factor at 0.25 for the whole layer; 0 or less switches fog
    // off until the destructor runs.
    if (common.fogAmount > 0.0f) {
      float nearClip = 1.0f, farClip = 1.0f;
      CMini3D::getClipPlanes(&nearClip, &farClip);
      CMini3D::setFog(fogRgb_[0], fogRgb_[1], fogRgb_[2], 0.0f, nearClip, common.fogAmount);
      g_mini3d.fogEnabled = 1;
    } else {
      g_mini3d.fogEnabled = 0;
    }
  }
  // Runs when the layer's render returns, after the layer's own clean-up statements, and so has
  // the last word on fog, flags and lighting.
  ~CSkyLayerEnvelope() {
    CMini3D::resetTextureStages();
    CMini3D::setFog(fogRgb_[0], fogRgb_[1], fogRgb_[2], fogStart_, fogEnd_, fogMax_);
    // Written after setFog, so the packed colour and the enable flag end at their saved values
    // whatever that call does to them.
    g_mini3d.fogColourPacked = fogColour_;
    g_mini3d.fogEnabled = fogOn_;
    g_mini3d.renderFlags = renderFlags_;
    CMini3D::setLightingMode(lighting_);
  }

 private:
  uint32_t lighting_;
  uint32_t fogColour_;
  int32_t fogRgb_[3];
  float fogStart_, fogEnd_, fogMax_;
  uint32_t fogOn_;
  uint32_t renderFlags_;
};

// A camera-facing (or flat) additive quad of the sky: four vertices and two
// triangles through the immediate list, no allocation.
void drawSkyQuad(const CVector& position, SkyBoxLayerCommon& common, const CVector& angles, float width, float height,
                 float opacity) {
  // The matrix is placed from the camera position, so a layer's position is an offset from the
  // viewer and the sky stays at the same distance as the camera moves.
  const CVector camera = cameraPosition();
  const float at[3] = {camera.x, camera.y, camera.z};
  CMini3D::setMatrixTranslationFromCamera(at);
  CMatrix turn;
  turn.setEulerAngles(CEulerAngles(angles.x, angles.y, angles.z));
  // width and height are half extents, because the corners lie at plus and minus r and u: a width
  // of 100 makes a quad 200 units across.
  const CVector r = turn.getColumn(0) * width;
  const CVector u = turn.getColumn(1) * height;
  // Opacity goes into the top byte over white. The clamp comes before the cast, as a value above 1
  // would spill past eight bits. An opacity of 0.5 gives 127, so the colour is 0x7FFFFFFF.
  const uint32_t colour =
      (static_cast<uint32_t>(static_cast<int32_t>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f)) << 24) | 0xFFFFFFu;
  const CVector corners[4] = {position + r + u, position - r + u, position - r - u, position + r - u};
  const float uv[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
  SColouredVertex v[4];
  for (int32_t i = 0; i < 4; ++i) {
    v[i] = SColouredVertex{corners[i].x, corners[i].y, corners[i].z, 0, colour, 0, uv[i][0], uv[i][1]};
  }
  // The two triangles share the diagonal from corner 0 to corner 2. The indices rely on the corner
  // order above, which goes round the quad.
  static const uint16_t kIndices[6] = {0, 2, 1, 0, 3, 2};
  const uint32_t blend = g_mini3d.blendEnabled;
  const uint32_t lighting = g_mini3d.lightingMode;
  g_mini3d.blendEnabled = 1;
  CMini3D::setSrcBlend(0);
  CMini3D::setDestBlend(1);
  CMini3D::setLightingMode(0);
  g_mini3d.renderFlags = 0;
  CMini3D::enableClipping();
  CMini3D::setTextureClamp(0, 0);
  common.selectSurface();
  CMini3D::polyListColored(v, 4, kIndices, 2);
  // Blending must be restored here because the caller's envelope does not cover it.
  g_mini3d.blendEnabled = blend;
  CMini3D::setLightingMode(lighting);
  CMini3D::setSrcBlend(0);
  CMini3D::setDestBlend(0);
  CMini3D::enableClipping();
  // A fixed value rather than the one found on entry; the envelope in each calling render puts the
  // earlier flags back afterwards.
  g_mini3d.renderFlags = 0xC0;
}

class SkyBoxLayerDome final : public SkyBoxLayerInfo {
 public:
  void cacheResources() override {
    alpha = common.opacity;
    common.bind();
    mesh.load();
  }
  void reset() override {
    alpha = common.opacity;
    rotation.reset();
  }
  void update(float dt) override { rotation.advance(dt); }
  void render() override {
    // Read before anything changes it, since the envelope neither saves nor restores blending.
    const uint32_t blend = g_mini3d.blendEnabled;
    CSkyLayerEnvelope envelope(common);
    CMini3D::setShaderMode(0);
    g_mini3d.blendEnabled = 1;
    CMini3D::setSrcBlend(0);
    CMini3D::setDestBlend(0);
    CMini3D::enableClipping();
    CMini3D::setTextureClamp(0, 0);
    mesh.draw(common, domeOffset, rotation.getCurrent(), alpha);
    g_mini3d.blendEnabled = blend;
    CMini3D::setSrcBlend(0);
    CMini3D::setDestBlend(0);
  }
  bool load(CInStream* stream) override {
    // The order of the calls is the order of the blocks in the record, and the first failure stops
    // the chain. Changing the order would read one block's bytes as another's.
    return common.read(stream) && readVec(stream, domeOffset) && mesh.read(stream) && rotation.read(stream);
  }
  CVector* getPosition() override { return &domeOffset; }
  SSkyRotation* getRotation() override { return &rotation; }
  SSkyModel* getMesh() override { return &mesh; }

  CVector domeOffset{0.0f, -1.0f, 0.0f};
  SSkyModel mesh;
  SSkyRotation rotation;
};

class SkyBoxLayerCloud final : public SkyBoxLayerInfo {
 public:
  SkyBoxLayerCloud() {
    size.width = 100.0f;
    size.height = 100.0f;
  }
  void cacheResources() override {
    alpha = common.opacity;
    common.bind();
  }
  void reset() override {
    alpha = common.opacity;
    rotation.reset();
    drift.reset();
    const CVector camera = cameraPosition();
    // Only the horizontal distance counts for the fade; the height of the cloud plays no part.
    const float dx = camera.x - drift.current.x, dz = camera.z - drift.current.z;
    distanceFade.update(std::sqrt(dx * dx + dz * dz));
  }
  void update(float dt) override {
    rotation.advance(dt);
    drift.advance(dt);
    // The drifted position is already relative to the camera, as drawSkyQuad uses it, so its own
    // horizontal length is the distance. Drift has to advance first, or the fade would lag a step
    // behind.
    const CVector& p = drift.getCurrent();
    distanceFade.update(std::sqrt(p.x * p.x + p.z * p.z));
  }
  void render() override {
    CSkyLayerEnvelope envelope(common);
    // A pitch of minus a quarter turn lays the quad flat, and the layer's rotation then turns it
    // by heading. The distance fade multiplies the layer's alpha, so 0.5 of each draws at 0.25.
    drawSkyQuad(drift.getCurrent(), common, CVector(-kMathHalfPi, rotation.getCurrent().y, 0.0f), size.width,
                size.height, distanceFade.getAlpha() * alpha);
  }
  bool load(CInStream* stream) override {
    return common.read(stream) && rotation.read(stream) && drift.read(stream) && distanceFade.read(stream) &&
           size.read(stream);
  }
  CVector* getPosition() override { return &drift.current; }
  SSkyDrift* getDrift() override { return &drift; }
  SSkyRotation* getRotation() override { return &rotation; }
  SSkyDistanceFade* getDistanceFade() override { return &distanceFade; }
  SSkySize* getSize() override { return &size; }

  SSkyRotation rotation;
  SSkyDrift drift;
  SSkyDistanceFade distanceFade;
  SSkySize size;
};

class SkyBoxLayerStarField final : public SkyBoxLayerInfo {
 public:
  // Gives the layer a texture name before load runs, so there is one even for a layer that is
  // created without a record.
  SkyBoxLayerStarField() { common.setTextureName("white.tga"); }
  void cacheResources() override {
    alpha = common.opacity;
    common.bind();
  }
  void reset() override {
    alpha = common.opacity;
    // The stars are generated here and not in load or cacheResources, from the base opacity; a
    // later fade acts through the alpha passed to draw.
    stars.generate(common.opacity, false);
  }
  void update(float) override {}
  void render() override {
    stars.draw(common, alpha);
    // This layer works without the envelope, whose destructor resets the stages for the others, so
    // it does that itself.
    CMini3D::resetTextureStages();
  }
  bool load(CInStream* stream) override { return common.read(stream) && stars.read(stream); }
  SSkyStarField* getStars() override { return &stars; }

  SSkyStarField stars;
};

class SkyBoxLayerModel final : public SkyBoxLayerInfo {
 public:
  void cacheResources() override {
    alpha = common.opacity;
    mesh.load();
  }
  void reset() override {
    alpha = common.opacity;
    drift.reset();
    rotation.reset();
  }
  void update(float dt) override {
    rotation.advance(dt);
    drift.advance(dt);
  }
  void render() override {
    CSkyLayerEnvelope envelope(common);
    // No texture of its own: the model draws with its material or its own maps.
    mesh.draw(common, drift.getCurrent(), rotation.getCurrent(), alpha);
  }
  bool load(CInStream* stream) override {
    return common.read(stream) && mesh.read(stream) && rotation.read(stream) && drift.read(stream);
  }
  CVector* getPosition() override { return &drift.current; }
  SSkyDrift* getDrift() override { return &drift; }
  SSkyRotation* getRotation() override { return &rotation; }
  SSkyModel* getMesh() override { return &mesh; }

  SSkyModel mesh;
  SSkyRotation rotation;
  SSkyDrift drift;
};

CSkyBox s_skyBox;

}  // namespace

// The pointer holds the address of a static object, a constant, so it is set before any dynamic
// initialisation and is never null.
CSkyBox* const gSkyBox = &s_skyBox;
int32_t CSkyBox::lastSkyGroup = -1;

// ---------------------------------------------------------------- layers

void SkyBoxLayerInfo::updateFade(float dt) {
  if (fadeTime <= 0.0f) return;
  alpha += dt * fadeRate;
  if ((fadeRate > 0.0f && alpha >= fadeTarget) || (fadeRate < 0.0f && alpha <= fadeTarget)) {
    alpha = fadeTarget;
    fadeTime = 0.0f;
    fadeRate = 0.0f;
  }
}

void SkyBoxLayerInfo::startFade(float target, float time) {
  fadeTarget = target;
  if (time <= 0.0f) {
    // An instant fade: the rate would be infinite (or undefined at no change).
    alpha = target;
    fadeTime = 0.0f;
    fadeRate = 0.0f;
    return;
  }
  fadeTime = time;
  // The rate starts from the present alpha, so a fade begun in the middle of another carries on
  // without a jump.
  fadeRate = (target - alpha) / time;
}

void SkyBoxLayerBillboard::cacheResources() {
  alpha = common.opacity;
  common.bind();
}

void SkyBoxLayerBillboard::reset() {
  alpha = common.opacity;
  rotation.reset();
  placement.place();
}

void SkyBoxLayerBillboard::update(float dt) { rotation.advance(dt); }

void SkyBoxLayerBillboard::render() {
  CSkyLayerEnvelope envelope(common);
  float camera[3];
  CMini3D::getCameraAngles(camera);
  // Taking the camera's first two angles keeps the quad facing the viewer, while the layer's own
  // rotation is passed as the third angle and spins the picture in its plane.
  drawSkyQuad(placement.getPosition(), common, CVector(camera[0], camera[1], rotation.getCurrent().y), size.width,
              size.height, alpha);
}

bool SkyBoxLayerBillboard::load(CInStream* stream) {
  return common.read(stream) && rotation.read(stream) && placement.read(stream) && size.read(stream);
}

void SkyBoxLayerBillboard::moveBillboard(float heading, float pitch, float distance, float time) {
  // Written as a negated test so that a NaN time is turned away along with 0 and negative ones,
  // before the divisions below.
  if (!(time > 0.0f)) return;
  moveTime = time;
  distanceRate = (distance - placement.currentDistance) / time;
  moveHeading = placement.currentAngles.y * 57.29578f;
  moveHeadingRate = (std::fmod(heading, 360.0f) - moveHeading) / time;
  // The placement keeps pitch in radians with the opposite sign: a stored -0.5 becomes about 28.65
  // degrees.
  movePitch = -(placement.currentAngles.x * 57.29578f);
  movePitchRate = (std::fmod(pitch, 360.0f) - movePitch) / time;
}

// ---------------------------------------------------------------- CSkyBox

CSkyBox::CSkyBox() = default;
CSkyBox::~CSkyBox() = default;

bool CSkyBox::createLayer(int32_t index, uint32_t kind) {
  if (index < 0 || index >= kSkyBoxLayers) return false;
  std::unique_ptr<SkyBoxLayerInfo>& slot = layers[index];
  // Asking for the kind already there keeps the layer with all its state. Any other kind destroys
  // the old layer first, so an unknown kind or 0 empties the slot and returns false.
  if (slot != nullptr && slot->kind == kind) return true;
  if (slot != nullptr) slot.reset();
  switch (kind) {
    case kSkyLayerDome: slot = std::make_unique<SkyBoxLayerDome>(); break;
    case kSkyLayerBillboard: slot = std::make_unique<SkyBoxLayerBillboard>(); break;
    case kSkyLayerCloud: slot = std::make_unique<SkyBoxLayerCloud>(); break;
    case kSkyLayerStarField: slot = std::make_unique<SkyBoxLayerStarField>(); break;
    case kSkyLayerModel: slot = std::make_unique<SkyBoxLayerModel>(); break;
    default: break;
  }
  if (slot == nullptr) return false;
  // The constructors leave kind at kSkyLayerNone. It must match the class built above, because
  // nativeMoveBillboard casts on the strength of it.
  slot->kind = kind;
  return true;
}

SkyBoxLayerInfo* CSkyBox::getLayer(int32_t index) const {
  // Null stands both for an index out of range and for an empty slot, so callers need one test for
  // the two.
  return index >= 0 && index < kSkyBoxLayers ? layers[index].get() : nullptr;
}

bool CSkyBox::isEmpty() const {
  for (const auto& layer : layers) {
    if (layer != nullptr && layer->kind != kSkyLayerNone) return false;
  }
  return true;
}

void CSkyBox::clear() {
  for (auto& layer : layers) layer.reset();
  targetAngles = CVector(0.0f, 0.0f, 0.0f);
  currentAngles = CVector(0.0f, 0.0f, 0.0f);
  lightningTimeLeft = 0.0f;
  lightningAttack = lightningSustain = lightningDecay = 0.0f;
  std::fill(layerGroup, layerGroup + kSkyBoxLayers, 0u);
}

// Reads the count, that many layers, the moon's direction and colour, then one group word per slot
// whatever the count was. A failed layer is dropped and reading goes on, with the failure kept in
// ok. An early return leaves in place what was read so far.
bool CSkyBox::loadFromSet(CInStream* stream) {
  clear();
  bool ok = true;
  int32_t count = 0;
  if (!readI32(stream, count)) return false;
  // The records have no length of their own: a count the slots cannot hold
  // leaves no way to find the moon and the groups behind it.
  if (count < 0 || count > kSkyBoxLayers) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t kind = 0;
    if (!readU32(stream, kind)) return false;
    // Kind 0 and kinds this reader does not know carry no record, so the
    // stream is still in step: the slot stays empty and the block goes on.
    if (!createLayer(i, kind)) continue;
    if (layers[i]->load(stream)) {
      // enabled lets a layer be updated and reset, shown only lets it be drawn; drawing needs
      // both. A layer hidden through shown alone keeps moving and fading.
      layers[i]->enabled = 1;
      layers[i]->shown = 1;
    } else {
      layers[i].reset();
      ok = false;
    }
  }
  CVector direction;
  int32_t colour[3] = {0, 0, 0};
  if (!readVec(stream, direction) || !readI32(stream, colour[0]) || !readI32(stream, colour[1]) ||
      !readI32(stream, colour[2])) {
    return false;
  }
  gPortalSet->setMoonDir(direction);
  gPortalSet->setMoonColor(colour[0], colour[1], colour[2]);
  gPortalSet->setMoonBaseColor(colour[0], colour[1], colour[2]);
  // The set turns the start angles back into a direction in degrees with its
  // heading offset by 180: hand them over so, and the moon points where the
  // block says.
  CEulerAngles e;
  deltaToOrient(e, direction);
  // The angles come back in radians and are passed on in degrees: a heading of 0.5 goes out as
  // about 208.65.
  gPortalSet->setMoonStartAngles(e.y * 57.295776f + 180.0f, e.x * 57.295776f);
  for (uint32_t& group : layerGroup) {
    if (!readU32(stream, group)) return false;
  }
  return ok;
}

void CSkyBox::cacheResources() {
  // Every layer present, not only the enabled ones: the time of day enables
  // the next phase's layers while the game runs, after the set's caching.
  for (auto& layer : layers) {
    if (layer != nullptr) layer->cacheResources();
  }
}

void CSkyBox::releaseModels() {
  for (auto& layer : layers) {
    if (layer != nullptr && layer->getMesh() != nullptr) layer->getMesh()->release();
  }
}

void CSkyBox::setAngles(float pitch, float bank, float heading, bool slam) {
  // Callers pass pitch, bank, heading, but the vector holds pitch, heading, bank, so the last two
  // change places here.
  targetAngles = CVector(pitch, heading, bank);
  if (slam) currentAngles = targetAngles;
}

void CSkyBox::fadeLayer(int32_t index, float target, float time) {
  SkyBoxLayerInfo* layer = getLayer(index);
  if (layer == nullptr) return;
  // A hidden layer is faded in from nothing, as it looked: its stored
  // opacity is whatever caching or a reset last gave it (the base opacity),
  // and fading from there would pop it in whole at the fade's first frame.
  if (target > 0.0f && (!layer->enabled || !layer->shown)) layer->alpha = 0.0f;
  layer->startFade(target, time);
  layer->enabled = 1;
  layer->shown = 1;
}

void CSkyBox::resetLayers() {
  for (auto& layer : layers) {
    // Disabled layers are passed over, so one that has faded out stays off when the group changes.
    if (layer != nullptr && layer->enabled) {
      layer->reset();
      layer->shown = 1;
    }
  }
}

void CSkyBox::setBillboardDirection(int32_t index, float x, float y, float z) {
  SkyBoxLayerInfo* layer = getLayer(index);
  if (layer != nullptr && layer->getPlacement() != nullptr) layer->getPlacement()->moveTo(x, y, z);
}

void CSkyBox::setLightning(float attack, float sustain, float decay) {
  lightningAttack = attack;
  lightningSustain = sustain;
  lightningDecay = decay;
  lightningTimeLeft = attack + sustain + decay;
}

// Reads the level from the time left, which runs down through attack, sustain and decay. With 1, 2
// and 4 seconds the total is 7: at 6.5 left the level is (7 - 6.5) / 1 = 0.5, from 6 down to 4 it
// is 1, and at 1 left it is 1 / 4 = 0.25.
float CSkyBox::lightningLevel() const {
  const float left = lightningTimeLeft;
  if (left <= 0.0f) return 0.0f;
  if (left > lightningSustain + lightningDecay) {
    return lightningAttack > 0.0f
               ? (lightningAttack + lightningSustain + lightningDecay - left) / lightningAttack
               : 1.0f;
  }
  if (left >= lightningDecay) return 1.0f;
  return lightningDecay > 0.0f ? left / lightningDecay : 0.0f;
}

void CSkyBox::update(float dt) {
  for (auto& slot : layers) {
    SkyBoxLayerInfo* layer = slot.get();
    if (layer == nullptr || !layer->enabled) continue;
    if (layer->fadeTime > 0.0f) {
      layer->updateFade(dt);
      // updateFade sets fadeTime to exactly 0 when it finishes, so the comparison holds. Only a
      // fade that ends at 0 switches the layer off; one ending at any other target leaves it on.
      if (layer->fadeTime == 0.0f && layer->fadeTarget == 0.0f) {
        layer->alpha = 0.0f;
        layer->enabled = 0;
        layer->shown = 0;
      }
    }
    layer->update(dt);
  }
  // Each angle closes a fifth of its gap per call, but by no more than 0.2 radians per second.
  // With dt 0.05 the limit is 0.01: a gap of 1 moves 0.01, a gap of 0.04 moves 0.008.
  const float limit = 0.2f * dt;
  float* current[3] = {&currentAngles.x, &currentAngles.y, &currentAngles.z};
  const float target[3] = {targetAngles.x, targetAngles.y, targetAngles.z};
  for (int32_t i = 0; i < 3; ++i) {
    const float step = std::clamp((target[i] - *current[i]) * 0.2f, -limit, limit);
    *current[i] += step;
  }
  if (lightningTimeLeft > 0.0f) lightningTimeLeft = std::max(0.0f, lightningTimeLeft - dt);
}

bool CSkyBox::beginGroup(uint32_t group) {
  // The group is remembered, so a second call with the same one resets nothing. render depends on
  // this, since it calls beginGroup and then renderLayers calls it again.
  if (static_cast<int32_t>(group) != lastSkyGroup) {
    lastSkyGroup = static_cast<int32_t>(group);
    resetLayers();
  }
  const SkyBoxLayerInfo* first = layers[0].get();
  // Slot 0 alone decides, and by its base opacity as well as its current alpha: a layer opaque by
  // its settings asks for no clear even while it is fading.
  return first != nullptr && first->enabled && first->shown && first->alpha > 0.0f && first->common.opacity < 1.0f;
}

void CSkyBox::render(uint32_t group) {
  if (beginGroup(group)) CMini3D::clear(35);
  renderLayers(group);
}

void CSkyBox::renderLayers(uint32_t group) {
  beginGroup(group);
  float saved[9];
  // The view is kept so that the sky's turn applies to the layers only; it goes back before the
  // lightning is drawn.
  CMini3D::getViewState(saved);
  CMatrix view;
  std::memcpy(view.m, saved, sizeof(saved));
  CMatrix turn;
  turn.setEulerAngles(CEulerAngles(currentAngles.x, currentAngles.y, currentAngles.z));
  CMatrix turned;
  multiplyMatrix3(turned, view, turn);
  CMini3D::setViewMatrix(&turned.m[0][0]);
  CMini3D::resetTextureStages();
  for (int32_t i = 0; i < kSkyBoxLayers; ++i) {
    SkyBoxLayerInfo* layer = layers[i].get();
    if (layer == nullptr || layerGroup[i] != group) continue;
    if (layer->enabled && layer->shown && layer->alpha > 0.0f) layer->render();
  }
  CMini3D::setViewMatrix(saved);
  CMini3D::setTextureTransform(-1, nullptr);

  if (lightningTimeLeft <= 0.0f) {
    lightningBrightness = 0.0f;
    return;
  }
  // A new random share on each draw makes the flash flicker below the envelope level. With level 1
  // and a share of 0.75 the doubled value 1.5 passes 1, so a full white rectangle is drawn first
  // and then one with alpha 191. With a share of 0.25 only the second is drawn, with alpha 63.
  const float brightness = randomUnit() * lightningLevel();
  const uint32_t src = g_mini3d.srcBlend, dest = g_mini3d.destBlend, colour = g_mini3d.colourPacked;
  g_mini3d.blendEnabled = 1;
  CMini3D::setDestBlend(1);
  CMini3D::setColorARGB(0xFFFFFFFFu);
  const int32_t* px = g_mini3d.viewportPixels;
  if (2.0f * brightness > 1.0f) CMini3D::drawRect(px[0], px[1], px[2] + 1, px[3] + 1);
  CMini3D::setColorARGB((static_cast<uint32_t>(static_cast<int32_t>(brightness * 255.0f)) << 24) | 0xFFFFFFu);
  CMini3D::drawRect(px[0], px[1], px[2] + 1, px[3] + 1);
  CMini3D::setDestBlend(0);
  lightningBrightness = brightness;
  CMini3D::setSrcBlend(src);
  CMini3D::setDestBlend(dest);
  CMini3D::setColorARGB(colour);
}

void renderSkyBox(uint32_t group) { gSkyBox->render(group); }

void installSkyBoxSetHooks(CPortalSet& set) {
  set.skyBoxReader = [](CInStream& in, String& error) {
    if (gSkyBox->loadFromSet(&in)) return true;
    // An error text that is already set is kept, as it may say more than this general one.
    if (error.isEmpty()) error = "Damaged sky box block.";
    return false;
  };
  set.releaseSkyModels = [] {
    // Models are released first, because clear destroys the layers through which they are reached.
    gSkyBox->releaseModels();
    gSkyBox->clear();
  };
  set.cacheSkyResources = [](String&) {
    gSkyBox->cacheResources();
    return true;
  };
}

// ---------------------------------------------------------------- script

namespace {

const SMirtoObjectType kSkyBoxType = {"CSkyBox", nullptr};
// Static because the script global is declared with this variable's address, which has to stay
// valid after registration returns.
uint32_t s_skyBoxRef = 0;

// Returns null after setting the script error, so each native only has to return. Argument offsets
// go up in steps of 4 from the object at 0 and must match the declared signatures.
CSkyBox* skyOf(CMirtoArgs& args, int32_t offset, const char* method) {
  auto* sky = static_cast<CSkyBox*>(args.getObject(offset, &kSkyBoxType));
  if (sky == nullptr) setNullObjectError("CSkyBox", method);
  return sky;
}

// An empty slot counts as an invalid index here, just like a number out of range.
SkyBoxLayerInfo* layerArg(CSkyBox& sky, int32_t index, const char* message) {
  SkyBoxLayerInfo* layer = sky.getLayer(index);
  if (layer == nullptr) setNativeError(message, kMirtoNativeErrorCode);
  return layer;
}

void nativeShowLayer(CMirtoArgs& args) {
  CSkyBox* sky = skyOf(args, 0, "showLayer");
  if (sky == nullptr) return;
  if (SkyBoxLayerInfo* layer = layerArg(*sky, args.getInt(4), "CSkyBox::showLayer called with invalid layer index.")) {
    layer->shown = args.getBool(8) ? 1 : 0;
  }
}

void nativeFadeLayer(CMirtoArgs& args) {
  CSkyBox* sky = skyOf(args, 0, "fadeLayer");
  if (sky == nullptr) return;
  if (SkyBoxLayerInfo* layer = layerArg(*sky, args.getInt(4), "CSkyBox::fadeLayer called with invalid layer index.")) {
    // Starts the fade on the layer directly, unlike CSkyBox::fadeLayer: it neither enables nor
    // shows the layer, and on a disabled one the fade waits, since update passes it over.
    layer->startFade(args.getFloat(8), args.getFloat(12));
  }
}

void nativeFadeLayer2(CMirtoArgs& args) {
  CSkyBox* sky = skyOf(args, 0, "fadeLayer2");
  if (sky == nullptr) return;
  if (SkyBoxLayerInfo* layer = layerArg(*sky, args.getInt(4), "CSkyBox::fadeLayer called with invalid layer index.")) {
    // Sets the opacity at once and leaves fade state alone, so a fade already running goes on from
    // the new value at its old rate.
    layer->alpha = args.getFloat(8);
  }
}

void nativeSetLightning(CMirtoArgs& args) {
  if (CSkyBox* sky = skyOf(args, 0, "setLightning")) {
    sky->setLightning(args.getFloat(4), args.getFloat(8), args.getFloat(12));
  }
}

void nativeMoveBillboard(CMirtoArgs& args) {
  CSkyBox* sky = skyOf(args, 0, "moveBillboard");
  if (sky == nullptr) return;
  SkyBoxLayerInfo* layer =
      layerArg(*sky, args.getInt(4), "CSkyBox::moveBillboard called with invalid layer index.");
  // The kind test is what makes the cast below valid. A layer of another kind is left as it is,
  // with no script error.
  if (layer != nullptr && layer->kind == kSkyLayerBillboard) {
    static_cast<SkyBoxLayerBillboard*>(layer)->moveBillboard(args.getFloat(8), args.getFloat(12),
                                                             args.getFloat(16), args.getFloat(20));
  }
}

}  // namespace

void registerSkyBoxScript() {
  MirtoVirtualMachine::declareClass("CSkyBox", nullptr, -1);
  MirtoVirtualMachine::declareNative("CSkyBox", "void showLayer(int layer, bool show)", nativeShowLayer);
  MirtoVirtualMachine::declareNative("CSkyBox", "void fadeLayer(int layer, float target, float time)",
                                     nativeFadeLayer);
  MirtoVirtualMachine::declareNative("CSkyBox", "void fadeLayer2(int layer, float target)", nativeFadeLayer2);
  MirtoVirtualMachine::declareNative("CSkyBox", "void setLightning(float attack, float sustain, float decay)",
                                     nativeSetLightning);
  MirtoVirtualMachine::declareNative(
      "CSkyBox", "void moveBillboard(int layer, float heading, float pitch, float distance, float time)",
      nativeMoveBillboard);
  // The reference is made with the same type object that skyOf checks against, and has to be
  // filled in before the global is declared over it.
  s_skyBoxRef = MirtoVirtualMachine::getObjectRef(gSkyBox, 0, &kSkyBoxType);
  MirtoVirtualMachine::declareGlobal("@CSkyBox gSkyBox", &s_skyBoxRef, 4, nullptr, nullptr);
}
