#pragma once

// Now and then a fish jumps or feeds at places the level marks with AI
// nodes, and it flees from larger fish.
//
// CNodeGoal chooses a usable "CAINode" within 100 ft whose type flags have
// the goal's node bit (scores grow with the squared distance and by 100 for
// each use, so a used node is chosen again only when every nearer usable
// node has been used more), swims there along a checked curve when the node
// lies within the fish's territory, and lets the character carry out the
// node's behaviour. CJumpGoal (node bit 4) and CFishEatGoal (node bit 8)
// apply while the fish wants to jump or to feed; their wish lapses when no
// node suits, and their timers (90-100 s, 30-60 s) run only while the fish
// is not jumping (state 3) or feeding (state 8).
//
// CFishRunAwayGoal applies while a larger fish is within 25 ft and moves
// the fish 10 ft straight away from it, snapped into the water.
//
// Nodes and the larger fish are held by entity handle. Feet, seconds. Main
// thread only.

#include <cstdint>

#include "fish/fish_goal.h"
#include "entity/entity_handle.h"

class CAINode;

class CNodeGoal : public CFishGoal {
 public:
  static constexpr int32_t kTableSize = 50;
  static constexpr float kSearchRadius = 100.0f;
  static constexpr float kUsePenalty = 100.0f;
  static constexpr float kRetryTime = 5.0f;

  struct SNodeEntry {
    SEntityHandle node;
    float score = 0.0f;
    bool usable = false;
  };

  void enter() override;
  void exit() override;
  void update(float dt) override;
  void tick(float dt) override;
  /// The node type bit the goal looks for.
  virtual uint32_t getNodeFlag() const = 0;

  /// Collects, scores and sorts the nodes near the fish and starts using the
  /// best usable one; false when none.
  bool chooseNode();
  /// The fish uses a node lying within its territory.
  bool usesNodeAtHome() const;

  SNodeEntry table[kTableSize];
  int32_t tableCount = 0;
  float nodeTimer = 0.0f;
  CVector homePoint{0, 0, 0};
  float homeRadiusSq = 0.0f;
  bool curveBuilt = false;

 protected:
  CNodeGoal(int32_t type, CCharacter* owner, IHookedFish* fish) : CFishGoal(type, owner, fish) {}
};

class CJumpGoal : public CNodeGoal {
 public:
  static constexpr float kPriority = 2.8f;
  CJumpGoal(CCharacter* owner, IHookedFish* fish) : CNodeGoal(eGoalJump, owner, fish) {}
  float getDesirability() override;
  void enter() override;
  void exit() override;
  void update(float dt) override;
  void tick(float dt) override;
  const char* getName() override { return "Jump"; }
  float getPriority() override { return kPriority; }
  uint32_t getNodeFlag() const override { return 4u; }
};

class CFishEatGoal : public CNodeGoal {
 public:
  static constexpr float kPriority = 2.85f;
  CFishEatGoal(CCharacter* owner, IHookedFish* fish) : CNodeGoal(eGoalFishEat, owner, fish) {}
  float getDesirability() override;
  void enter() override;
  void exit() override;
  void update(float dt) override;
  void tick(float dt) override;
  const char* getName() override { return "Eat"; }
  float getPriority() override { return kPriority; }
  uint32_t getNodeFlag() const override { return 8u; }
};

class CFishRunAwayGoal : public CFishGoal {
 public:
  static constexpr float kPriority = 4.0f;
  static constexpr float kFleeDistance = 10.0f;
  static constexpr float kSnapRadius = 4.0f;
  CFishRunAwayGoal(CCharacter* owner, IHookedFish* fish) : CFishGoal(eGoalFishRunAway, owner, fish) {}
  float getDesirability() override;
  void enter() override;
  void exit() override { largerFish.clear(); }
  void update(float dt) override;
  const char* getName() override { return "Run Away"; }
  float getPriority() override { return kPriority; }

  SEntityHandle largerFish;
  bool targetSet = false;
};
