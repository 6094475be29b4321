#pragma once

// CSnagVol: an invisible level box that can catch a retrieved lure. It
// stands on its origin (size x by size z, size y tall), offers its box to
// collision queries of the lure's classes and carries physics geoms so the
// lure's move check meets it, while fish and boats pass through: every
// query it is asked about ignores the "CBoat" and "CFish" classes. Feet.
// Main thread only.

#include "base/math/vector.h"
#include "gamebase/game_actor.h"

class CEntityClassType;
class CGeomContainer;
class ICollisionQuery;

class CSnagVol : public CActor {
 public:
  /// The class filter a snag volume adds to the queries it answers.
  static constexpr const char* kIgnoredClasses = "CBoat|CFish";
  /// Weight (pounds) whose physics mass the geoms carry.
  static constexpr float kGeomWeight = 32.0f;
  static constexpr uint32_t kGeomCategoryBits = 0x2000;
  static constexpr uint32_t kGeomCollideBits = 0xFFFFFFFE;

  CSnagVol();
  ~CSnagVol() override;

  CEntityClassType* getClassType() const override;
  /// Enters the class (factory, object size) with the actor's properties
  /// and its own "Size".
  static void registerClass();
  static CEntityClassType& s_classType;

  /// Enables or disables the geoms, then the actor.
  void setEnabled(bool enable) override;
  /// The actor's move; the geoms follow (the offset under the actor's
  /// transform, the actor's rotation).
  bool moveTo(const CVector* position, const CMatrix* rotation) override;
  /// Bounds standing on the origin, flags (not listed for views, not in the
  /// active set, collidable), then the geoms of the box.
  bool setup(String& error, CStrList* warnings) override;
  /// The query ignores boats and fish from now on; only the lure's query
  /// classes (0, 2, 5, 8, 12) are answered, by the actor's model test, and
  /// never a query of a fish or a boat (its owner, found among the actors
  /// the query leaves out).
  bool collidesWith(ICollisionQuery* query) override;

  /// Whether a query of this collision class can hit a snag volume.
  static bool answersClass(int32_t collisionClass);

  CVector size;
  CGeomContainer* geoms = nullptr;
  CVector offset;

 private:
  void placeGeoms();
};
