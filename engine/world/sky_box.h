#pragma once

// CSkyBox: the sky behind the outdoor rooms, a stack of up to 50 layers of
// five kinds (dome, billboard such as the sun or the moon, drifting cloud,
// star field, model travelling with the camera). Each layer has its own
// opacity, which scripts and the time of day fade; each room names the group
// of layers it shows (its skyRenderWord). The whole sky turns by three
// angles eased toward targets, and the sky makes lightning: additive white
// flashes over the screen whose brightness light actors may follow.
//
// The layers come from the sky box block of the set file, read field by
// field through the sky components (sky_components.h). One static object,
// gSkyBox, owns its layers. Angles are radians, times seconds. Main thread
// only.

#include <cstdint>
#include <memory>

#include "base/math/vector.h"
#include "world/sky_components.h"

class CInStream;
class String;

/// Layer kinds as the set file stores them.
enum : uint32_t {
  kSkyLayerNone = 0,
  kSkyLayerDome = 1,
  kSkyLayerBillboard = 2,
  kSkyLayerCloud = 3,
  kSkyLayerStarField = 4,
  kSkyLayerModel = 5,
};
constexpr int32_t kSkyBoxLayers = 50;
/// The billboard that follows the time of day's moon direction.
constexpr int32_t kSkyMoonBillboardLayer = 6;

class SkyBoxLayerInfo {
 public:
  SkyBoxLayerInfo() = default;
  SkyBoxLayerInfo(const SkyBoxLayerInfo&) = delete;
  SkyBoxLayerInfo& operator=(const SkyBoxLayerInfo&) = delete;
  virtual ~SkyBoxLayerInfo() = default;

  virtual void cacheResources() = 0;
  virtual void reset() = 0;
  virtual void update(float dt) = 0;
  virtual void render() = 0;
  /// The kind's blocks in file order; false when one fails (the rest of the
  /// record is not read).
  virtual bool load(CInStream* stream) = 0;
  SkyBoxLayerCommon* getCommon() { return &common; }
  virtual CVector* getPosition() { return nullptr; }
  virtual SSkyDrift* getDrift() { return nullptr; }
  virtual SSkyRotation* getRotation() { return nullptr; }
  virtual SSkyBillboard* getPlacement() { return nullptr; }
  virtual SSkyDistanceFade* getDistanceFade() { return nullptr; }
  virtual SSkySize* getSize() { return nullptr; }
  virtual SSkyModel* getMesh() { return nullptr; }
  virtual SSkyStarField* getStars() { return nullptr; }

  /// One step of a running fade; a rate of 0 never ends it.
  void updateFade(float dt);
  /// Starts a fade to target; a time of 0 or less sets it at once.
  void startFade(float target, float time);

  uint8_t enabled = 0;
  uint8_t shown = 0;
  uint32_t kind = kSkyLayerNone;
  float fadeTarget = 0.0f;
  float fadeTime = 0.0f;
  float fadeRate = 0.0f;
  float alpha = 0.0f;
  SkyBoxLayerCommon common;
};

class SkyBoxLayerBillboard final : public SkyBoxLayerInfo {
 public:
  void cacheResources() override;
  void reset() override;
  void update(float dt) override;
  void render() override;
  bool load(CInStream* stream) override;
  SSkyRotation* getRotation() override { return &rotation; }
  SSkyBillboard* getPlacement() override { return &placement; }
  SSkySize* getSize() override { return &size; }
  /// Records a move (degrees, feet, seconds); no update applies it. A time
  /// of 0 or less records nothing.
  void moveBillboard(float heading, float pitch, float distance, float time);

  SSkyRotation rotation;
  SSkyBillboard placement;
  SSkySize size;
  float moveTime = 0.0f;
  float distanceRate = 0.0f;
  float moveHeading = 0.0f, moveHeadingRate = 0.0f;
  float movePitch = 0.0f, movePitchRate = 0.0f;
};

class CSkyBox {
 public:
  CSkyBox();
  ~CSkyBox();
  CSkyBox(const CSkyBox&) = delete;
  CSkyBox& operator=(const CSkyBox&) = delete;

  /// Reads the set file's sky box block. A layer of kind 0 or of an unknown
  /// kind has no record and leaves its slot empty; a layer whose record fails
  /// leaves its slot empty and makes the result false; a layer count below 0
  /// or above 50 fails at once (what follows could not be skipped).
  bool loadFromSet(CInStream* stream);
  /// Caches every layer's textures, material and model.
  void cacheResources();
  void releaseModels();
  void clear();
  bool createLayer(int32_t index, uint32_t kind);
  SkyBoxLayerInfo* getLayer(int32_t index) const;
  bool isEmpty() const;
  /// Radians; slam also sets the current angles.
  void setAngles(float pitch, float bank, float heading, bool slam);
  /// Fades a present layer (enabling and showing it); a time of 0 or less
  /// applies the target at once.
  void fadeLayer(int32_t index, float target, float time);
  void resetLayers();
  void setBillboardDirection(int32_t index, float x, float y, float z);
  void setLightning(float attack, float sustain, float decay);
  /// Flash level of the running lightning (0 when none), before the random share.
  float lightningLevel() const;
  void update(float dt);
  /// Draws the layers of a group (the views, per sky room drawn), after a
  /// clear to the fog colour when beginGroup asks for one.
  void render(uint32_t group);
  /// Makes a group the one drawn (a new group resets the layers) and says
  /// whether its drawing starts with a clear of the colour and depth to the
  /// fog colour: its first layer shows what lies behind it.
  bool beginGroup(uint32_t group);
  /// The layers of a group and the lightning without that clear: a sky
  /// drawn after the world, whose clear came before the world (the views).
  void renderLayers(uint32_t group);

  std::unique_ptr<SkyBoxLayerInfo> layers[kSkyBoxLayers];
  CVector targetAngles{0.0f, 0.0f, 0.0f};   ///< pitch, heading, bank
  CVector currentAngles{0.0f, 0.0f, 0.0f};  ///< pitch, heading, bank
  float lightningTimeLeft = 0.0f;
  float lightningAttack = 0.0f;
  float lightningSustain = 0.0f;
  float lightningDecay = 0.0f;
  float lightningBrightness = 0.0f;
  uint32_t layerGroup[kSkyBoxLayers] = {};

  /// The group of the previous draw (-1 before the first).
  static int32_t lastSkyGroup;
};

extern CSkyBox* const gSkyBox;

/// Draws gSkyBox's layers of a group.
void renderSkyBox(uint32_t group);
/// Connects the set to the sky box: its block reader, model release and
/// resource caching.
void installSkyBoxSetHooks(class CPortalSet& set);
/// Declares "CSkyBox", its five methods and the global "@CSkyBox gSkyBox".
void registerSkyBoxScript();
