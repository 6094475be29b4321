#pragma once

// CBarrier: an invisible solid box standing on its position that blocks
// physical objects and answers collision queries. Filters let chosen actors
// through, and they work in opposite senses on the two paths: physical
// contacts pass through actors of the listed classes (and, with a name
// wildcard, through every actor whose name does not match it), while
// queries of purposes 0, 2, 8 and 12 that carry an actor are blocked only
// for actors of the listed classes.
//
// Units: feet. Main thread only.

#include <cstdint>
#include <memory>

#include "base/core/engine_string.h"
#include "base/math/vector.h"
#include "gamebase/game_actor.h"
#include "physobj/geom_container.h"

struct rbxGeom;

/// Geom categories of a barrier.
constexpr uint32_t kBarrierGeomCategory = 128;
constexpr uint32_t kBarrierGeomCollide = 0xFFFFFFFE;
constexpr float kBarrierWeight = 32.0f;

class CBarrier : public CActor {
 public:
  CBarrier() = default;
  /// Destroys the geoms.
  ~CBarrier() override;
  CBarrier(const CBarrier&) = delete;
  CBarrier& operator=(const CBarrier&) = delete;

  CEntityClassType* getClassType() const override;
  /// The geoms follow the enabled state, then the base.
  void setEnabled(bool enable) override;
  /// The base move; the geoms follow.
  bool moveTo(const CVector* position, const CMatrix* rotation) override;
  /// Bounds from "Size", one box geom (the container is kept across set-ups),
  /// the contact filter when any filter is set.
  bool setup(String& error, CStrList* warnings) override;
  bool collidesWith(ICollisionQuery* query) override;

  /// The physics world's contact filter of barrier geoms (data: the
  /// barrier): true lets the contact happen.
  static bool filterContact(void* barrier, rbxGeom* geom, rbxGeom* other);
  /// The filter for an actor (null: no actor, contact).
  bool letsContact(const CActorBase* actor) const;
  CGeomContainer* getGeoms() const { return m_geoms.get(); }

  static void registerClass();
  static CEntityClassType& s_classType;

  CVector size{5, 5, 5};
  String filterIgnoredClasses;
  String filterBaseName;
  bool ignoreHeroes = false;
  int32_t pushCamera = 0;
  CVector geomOffset{0, 0, 0};

 private:
  void placeGeoms();

  std::unique_ptr<CGeomContainer> m_geoms;
};
