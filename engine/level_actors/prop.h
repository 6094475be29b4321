#pragma once

// CProp: a static model placed in a level: drawn, optionally turned toward
// the camera, and optionally solid through static collision geoms built
// from the model's collision parts (one geom per part, no body).
//
// Units: feet, radians. Main thread only.

#include <cstdint>
#include <memory>

#include "base/math/vector.h"
#include "gamebase/game_actor.h"
#include "physobj/geom_container.h"
#include "scene/model_actor.h"
#include "scene/model_instance.h"

/// Bits of "Flags" (propFlags).
constexpr uint32_t kPropCastsShadows = 1;
constexpr uint32_t kPropFacesCameraHeading = 2;
constexpr uint32_t kPropFacesCameraPitch = 4;
/// Geom categories of a prop's collision parts.
constexpr uint32_t kPropGeomCategory = 4;
constexpr uint32_t kPropGeomCollide = 0x50D6;
/// Render flag of shadow casting; the visibility bits of a classification.
constexpr uint32_t kPropShadowFlag = 4;
constexpr uint32_t kPropVisibleBits = 0x807;

class CProp : public CActor {
 public:
  CProp();
  /// Destroys the geoms and releases the model.
  ~CProp() override;
  CProp(const CProp&) = delete;
  CProp& operator=(const CProp&) = delete;

  CEntityClassType* getClassType() const override;
  /// The base move; the geoms follow (the world point of their offset, the
  /// actor's rotation).
  bool moveTo(const CVector* position, const CMatrix* rotation) override;
  /// Caches the model; the flag word becomes exactly "drawn"; with
  /// "Use collision parts" builds the geoms and becomes collidable.
  bool setup(String& error, CStrList* warnings) override;
  void precacheTextures(uint8_t flag) override;
  void setTextureCacheState(int32_t value) override;
  int32_t addToDisplayList(IDisplayList* list) override;
  /// Without collision parts the base answer; with them, each shown
  /// collision part at the prop's transform.
  bool collidesWith(ICollisionQuery* query) override;
  IActorModel* getModelInstance() override;

  /// The rotation the prop is drawn with when the camera is at camera.
  void getDrawRotation(const CVector& camera, CMatrix& out) const;
  /// The render flags the prop is classified and drawn with.
  uint32_t getRenderFlags() const;
  CGeomContainer* getGeoms() const { return m_geoms.get(); }

  static void registerClass();
  static CEntityClassType& s_classType;

  CModelInstance modelInstance;
  bool useCollisionParts = false;
  uint32_t propFlags = 0;
  CVector geomOffset{0, 0, 0};

 private:
  void placeGeoms();

  std::unique_ptr<CGeomContainer> m_geoms;
  std::unique_ptr<CRigidActorModel> m_actorModel;
};
