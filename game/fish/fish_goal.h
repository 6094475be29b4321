#pragma once

// What every fish goal shares: its fish (the seam and the shared fields),
// its controller, the debug colour and one-line debug text of the fish
// goals, and the few world readings the goals make (water surface, hero,
// segment probes, the main game camera).
//
// A fish goal is owned by its fish's CFishAiController. Main thread only.

#include <cstdint>

#include "ai/ai_goal.h"
#include "base/math/vector.h"
#include "fishing/fish_on.h"

class CActorBase;
class CFishAiController;
class CGameView;
class IHeroAnglerSeam;

class CFishGoal : public CAIGoal {
 public:
  static constexpr uint32_t kDebugColor = 0x00008000u;

  CFishGoal(int32_t type, CCharacter* owner, IHookedFish* fish) : CAIGoal(type, owner), m_fish(fish) {}

  uint32_t getDebugColor() override { return kDebugColor; }
  void drawDebugText(IMarkupFont* font, float cursor[2]) override { drawNameLine(font, cursor); }

 protected:
  IHookedFish* fish() const { return m_fish; }
  SFishAiState& state() const { return *m_fish->getAiState(); }
  /// The fish's controller (never null while the goal exists).
  CFishAiController& controller() const;

 private:
  IHookedFish* m_fish;
};

/// The water surface height, feet.
float fishWaterSurface();
/// Hero 0, or null.
CActorBase* fishHero();
/// The hero angler seam when the hero angler holds a rod, else null.
IHeroAnglerSeam* fishHeroWithRod();
/// The main game camera.
CGameView& fishGameView();
/// A segment query from from to to that ignores the actor: true on a hit
/// (the hit's normal into normal when not null).
bool fishSegmentHits(const CVector& from, const CVector& to, CActorBase* ignore, int32_t collisionClass,
                     const char* classFilter, CVector* normal = nullptr);
/// Segment queries made by the fish goals since the program started
/// (benchmark readout).
int64_t fishSegmentQueryCount();
/// The unit forward axis of an actor's orientation.
CVector fishForward(const CActorBase* actor);
