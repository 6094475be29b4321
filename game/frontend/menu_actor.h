#pragma once

// MenuActor: a placeable menu panel. It carries a text or an image and up
// to five stored placements ("states"), between which it moves with an
// eased blend, optionally following a parent actor. Levels create it by
// class name. Placed in a level it takes its current state's placement at
// set-up and follows its parent; only the older menu manager's pause screen
// (which nothing creates) changes its states.
//
// Drawn in its own frame, facing -z: with the image enabled, the texture
// fills the image bounds (its offsets and repeats applied when tiling);
// otherwise the text in the measuring font, as wide as the text bounds and
// stacked up from their bottom-left corner. A named material takes the
// texture's place (its first stage drawn as the texture would be); a panel
// that is not two-sided shows only its face, the side facing -z.
//
// "Copy to n" flags saved set copy the actor's own placement into state n
// at the next set-up and clear themselves.
//
// Attached to another MenuActor, a panel keeps each state's transform
// relative to the parent, so that all five states follow the parent.
//
// Units: feet, radians, seconds. Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/math/angles.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "base/math/xform.h"
#include "entity/entity_handle.h"
#include "gamebase/game_actor.h"
#include "base/text/property_value.h"
#include "render/texture_cache.h"

class CBitFont;
class CMaterialGen3;

constexpr int32_t kMenuActorStates = 5;
constexpr int32_t kMenuActorTextSize = 256;

/// Blend shapes of setState.
enum : int32_t {
  kMenuBlendLinear = 0,
  kMenuBlendCosine = 1,     ///< (1 - cos(pi t)) / 2
  kMenuBlendEaseIn = 2,     ///< t^2: starts slow
  kMenuBlendEaseOut = 3,    ///< 1 - (t - 1)^2: starts fast
};

class MenuActor : public CActor {
 public:
  MenuActor();
  ~MenuActor() override;
  MenuActor(const MenuActor&) = delete;
  MenuActor& operator=(const MenuActor&) = delete;

  CEntityClassType* getClassType() const override;
  /// The base's move, then the placement stored as the current state's
  /// (relative to the parent as well when parented).
  bool moveTo(const CVector* position, const CMatrix* rotation) override;
  /// Copies flagged placements, attaches to ParentActor, sets the bounds and
  /// takes the current state's placement. A State outside 0-4 refuses the
  /// panel with a text naming it.
  bool setup(String& error, CStrList* warnings) override;
  /// Adds the panel's bounds as one blended primitive, placed by the
  /// actor's transform.
  int32_t addToDisplayList(IDisplayList* list) override;
  /// Draws the image or the text over the bounds.
  void drawGizmo(void* renderContext, void* userData) override;
  /// The base's attach (the circular check is fatal); a MenuActor child also
  /// stores each of its states relative to this actor.
  void attachActor(CActorBase* child) override;
  /// Every state's world placement from its stored relative transform, then
  /// the current state's placement taken.
  void positionAttached(const CXform& parentTransform) override;

  /// Starts a blend to state over time seconds with a blend shape; a blend
  /// still running first counts as arrived. A state outside 0-4 is ignored;
  /// a time of 0 or less arrives at the next update; an unknown shape
  /// blends linearly.
  void setState(int32_t newState, float time, int32_t mode);
  /// Stores a placement as state n's (through moveTo with n current).
  void setStatePlacement(int32_t n, const CVector& position, const CMatrix& rotation);
  /// Advances a running blend by dt seconds.
  void updateBlend(float dt);
  /// Each state's rotation matrix from its (wrapped) Euler angles.
  void recomputeStateMatrices();
  /// Local bounds from the image size and alignments, or the text's size.
  /// Fatal "MenuActor - Invalid Horizontal/Vertical Alignment" for an image
  /// alignment outside 0-2.
  void setMenuBounds();
  /// Called by the older pause screen; does nothing.
  void pauseScreenHook(int32_t) {}

  /// The blend shape of mode at t in [0, 1].
  static float shapeBlend(int32_t mode, float t);

  int32_t getState() const { return state; }
  int32_t getPreviousState() const { return previousState; }
  int32_t getTargetState() const { return targetState; }
  bool isBlending() const { return blending; }
  const CVector& getStatePosition(int32_t n) const { return *statePos(n); }
  const CEulerAngles& getStateDirection(int32_t n) const { return *stateDir(n); }
  const CMatrix& getStateMatrix(int32_t n) const { return stateMatrix[n]; }
  bool isSetUpOnce() const { return setUpOnce; }
  /// The font that measures the text (menu font 1 unless set).
  void setMeasureFont(CBitFont* font) { measureFont = font; }

  static void registerClass();
  static CEntityClassType& s_classType;

  // Editable properties, in registration order.
  int32_t state = 0;
  uint8_t cpyState0 = 0;
  CVector pos0 = {0, 0, 0};
  CEulerAngles dir0 = {0, 0, 0};
  uint8_t cpyState1 = 0;
  CVector pos1 = {0, 0, 0};
  CEulerAngles dir1 = {0, 0, 0};
  uint8_t cpyState2 = 0;
  CVector pos2 = {0, 0, 0};
  CEulerAngles dir2 = {0, 0, 0};
  uint8_t cpyState3 = 0;
  CVector pos3 = {0, 0, 0};
  CEulerAngles dir3 = {0, 0, 0};
  uint8_t cpyState4 = 0;
  CVector pos4 = {0, 0, 0};
  CEulerAngles dir4 = {0, 0, 0};
  SEntityHandle parentActorHandle;
  uint8_t parented = 0;
  char menuText[kMenuActorTextSize] = "Text Here";
  int32_t textHAlign = 2;
  float textScale = 1.0f;
  uint8_t imageEnabled = 0;
  char imageTex[kTextureNameSize] = {};
  String imageMaterialName;
  float imgWidth = 10.0f;
  float imgHeight = 10.0f;
  int32_t imgHAlign = 2;
  int32_t imgVAlign = 2;
  uint8_t tilingEnabled = 0;
  float offsetU = 0.0f;
  float offsetV = 0.0f;
  float repeatU = 1.0f;
  float repeatV = 1.0f;
  uint8_t twoSided = 1;

  uint32_t textColour = 0xFFFFFFFFu;

 private:
  CVector* statePos(int32_t n);
  const CVector* statePos(int32_t n) const;
  CEulerAngles* stateDir(int32_t n);
  const CEulerAngles* stateDir(int32_t n) const;
  uint8_t* copyFlag(int32_t n);
  /// Moves to state n's stored placement.
  void moveToState(int32_t n);
  /// Each state's transform relative to the parent.
  void storeRelativeToParent(CActorBase* parent);
  /// Caches ImageTex when the image is enabled; a missing or overlong
  /// name is a warning and leaves the image undrawn.
  void cacheImage(CStrList* warnings);
  /// Takes a reference on the named material when the image is enabled; a
  /// material that does not load is a warning (the texture is drawn).
  void cacheMaterial(CStrList* warnings);
  void releaseMaterial();
  CBitFont* textFont() const;
  void drawImage(const CBoundingBox& box);
  void drawPanelText(const CBoundingBox& box);

  STextureRef imageRef{0, -1, {}};
  CMaterialGen3* imageMaterial = nullptr;

  CBitFont* measureFont = nullptr;
  int32_t previousState = 0;
  CActorBase* parentActor = nullptr;
  CMatrix stateMatrix[kMenuActorStates];
  CXform stateRelative[kMenuActorStates];
  bool setUpOnce = false;
  int32_t blendMode = kMenuBlendLinear;
  bool blending = false;
  int32_t targetState = 0;
  float blendTime = 0.0f;
  float elapsed = 0.0f;
};
