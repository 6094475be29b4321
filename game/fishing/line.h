#pragma once

// CLine: the fishing line between the rod tip and the lure. The rod creates
// it at set-up and the cast-and-reel controller drives it. While the lure
// flies the line pays out as a chain of point masses joined by rope springs
// that falls through the air, floats up in the water and is damped; once the
// lure is in the water the chain is resampled to 100 points and blended over
// 2.5 s into a computed curve whose sag follows the line tension (slack and
// long lines hang, tight short ones approach the chord), never below half a
// foot above the bottom. It also carries the equipped line item, whose pound
// test is the line strength, and records itself as line primitives.
//
// Heights of the water surface come from gWater, bottoms from
// CPortalSet::getGroundHeight probed from 1 ft above the surface. Feet,
// seconds. Main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "fishing/point_mass.h"
#include "gamebase/game_actor.h"

class CCastReelController;
class CDisplayList;
class CEntityClassType;
class CItemLine;

class CLine : public CActor {
 public:
  static constexpr int32_t kMaxNodes = 200;
  static constexpr int32_t kRetrieveNodes = 100;
  static constexpr uint32_t kColour = 0x80108010;
  /// Entry flag a segment carries when both its ends are under the surface.
  static constexpr uint32_t kUnderwaterEntryFlag = 0x1000;

  CLine();
  ~CLine() override;

  CEntityClassType* getClassType() const override;
  /// Enters the class (factory, object size) with the actor's properties;
  /// the line has none of its own.
  static void registerClass();
  static CEntityClassType& s_classType;

  /// The actor set-up, then the equipped entry of "Lines" in "Tackle Box"
  /// becomes the line item; false when either fails.
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  /// Records the segments into the frame's display list (the global one the
  /// actor adapter wraps); answers how many went in.
  int32_t addToDisplayList(IDisplayList* list) override;

  void bind(CCastReelController* owner, LureNode* lure, PhysicsNode* tip);
  /// Null is ignored.
  void equipLine(CItemLine* item);
  void setActive(bool flag);
  void deactivateLine() { setActive(false); }
  /// A new cast: no nodes, blend not started.
  void restartCast();

  int32_t getNodeCount() const { return count; }
  const CVector& getNodePosition(int32_t i) const { return nodes[i].position; }
  /// The line item's pound test; 0 without a line item.
  int32_t getStrength() const;

  /// One frame of the flying line: forces, springs, integration with air or
  /// water drag, then pay-out toward the lure.
  void updateFlight(float dt);
  /// One frame of the line in the water: resample to 100 nodes, blend into
  /// the curve, then follow it. span: horizontal lure-to-tip distance;
  /// tension: the controller's, -1 slack to +1 breaking.
  void updateRetrieve(float span, float tension, float dt);
  /// Point i (0 to 99) of the curve from the tip to the lure.
  CVector curvePoint(int32_t i, float span, float tension) const;

  /// Records one line primitive per segment (tip to node 0, node to node,
  /// last node to lure) into the list; returns how many went in.
  int32_t recordSegments(CDisplayList& list) const;

  bool active = false;
  CCastReelController* controller = nullptr;
  LureNode* lureNode = nullptr;
  PhysicsNode* tipNode = nullptr;
  CItemLine* lineItem = nullptr;
  uint32_t colour = kColour;
  PhysicsNode* nodes;
  PhysicsSpring* springs;  ///< spring i joins the previous point to node i
  int32_t count = 0;
  float settle = 0.0f;  ///< 0 to 1: progress of the blend into the curve
};

/// Water surface height above a point (0 with no lake loaded).
float lineWaterHeight(const CVector& point);
/// Bottom height under (x, z), probed from 1 ft above the surface.
float lineBottomHeight(float x, float z, float surface);
