#pragma once

// CVolLite: a volumetric light a level places by class name: a flare where
// the light's source faces the camera and glowing shafts along the actor's
// z axis, drawn by the renderer's volume-light object (SVolLiteParams).
//
// The class registers no editable properties, so a level's block for it
// sets none of the values below: every light shows the default record
// (flare and untextured shafts, 14 feet long). Units: feet. Main thread only.

#include <cstdint>

#include "gamebase/game_actor.h"
#include "render/texture_cache.h"
#include "render/volume_light.h"

class CEntityClassType;
class IDisplayList;
struct SRenderContext;

/// The draw record the display list keeps for one visible light (152
/// bytes): the twelve record words, the draw choices and the shaft texture.
struct SVolLiteDrawRecord {
  SVolLiteParams params;
  int32_t type;
  int32_t shaftShape;
  int32_t useCustomFlareColor;
  int32_t flareR, flareG, flareB;
  int32_t strobeFlash;
  uint8_t cleared;
  uint8_t pad[3];
  STextureRef squareTex;
};
static_assert(sizeof(SVolLiteDrawRecord) == 152);

class CVolLite : public CActor {
 public:
  /// The defaults below, update priority 40.
  CVolLite();
  ~CVolLite() override;

  CEntityClassType* getClassType() const override;
  static CEntityClassType& s_classType;
  /// Enters the class with its factory and object size; no properties.
  static void installClass();

  /// Actor set-up, the flags (1 set; 8 when a flare-only strobe or a dynamic
  /// light is asked for; 4 cleared), the record handed to the light, the
  /// shaft texture when shaftShape is 1, and bounds (-w8,-w8,0)-(w8,w8,2+w6).
  bool setup(String& error, CStrList* warnings) override;
  /// Adds the frame's dynamic light while on with addDynamicLightFlag.
  void process(float frameTime) override;
  /// Submits the bounds; when visible in the main pass the draw record goes
  /// to the display list. Nothing while off, unless the developer bounds
  /// display is on.
  int32_t addToDisplayList(IDisplayList* list) override;

  /// The twelve-word record the fields give (the default schemes only;
  /// shaftThickness 1 halves the inner widths, intensity 1 doubles both
  /// alphas).
  SVolLiteParams buildRecord() const;
  /// The record's render callback: flare unless type 2, shafts unless type 1.
  static void drawRecord(const SVolLiteDrawRecord& record);

  SVolLiteParams light;
  int32_t color = 8;
  int32_t diameter = 0;
  int32_t length = 0;
  int32_t addDynamicLightFlag = 0;
  int32_t type = 0;  ///< 0 flare and shafts, 1 flare only, 2 shafts only
  int32_t shaftThickness = 0;
  int32_t shaftShape = 0;  ///< 1 draws the shafts with squareTex
  STextureRef squareTex;
  int32_t on = 1;
  int32_t strobeFlash = 0;
  int32_t intensity = 0;
  int32_t useCustomFlareColor = 0;
  int32_t flareR = 0, flareG = 0, flareB = 0;
  uint32_t baseAlpha = 0;
  float fadeTimers[2] = {0.0f, 0.0f};
};

/// The engine's developer bounds display (core/dev_toggles.h): while set, a
/// switched-off volume light still draws.
extern uint8_t g_developerBoundsDisplay;
