#include "npc/npc_angler_seam.h"

#include "actors/actor_base.h"
#include "base/core/seam_registry.h"
#include "characters/character.h"
#include "entity/class_expression.h"
#include "gamebase/game_base.h"

namespace {

CDoNothingNpcAnglerSeam g_standInSeam;
INpcAnglerSeam* g_seam = &g_standInSeam;

}  // namespace

CCharacter* INpcAnglerSeam::getHeroAngler() {
  CActorBase* hero = g_heroCount > 0 ? g_heroes[0] : nullptr;
  return isAnglerActor(hero) ? static_cast<CCharacter*>(hero) : nullptr;
}

void setNpcAnglerSeam(INpcAnglerSeam* seam) { g_seam = seam != nullptr ? seam : &g_standInSeam; }

INpcAnglerSeam& npcAnglerSeam() { return *g_seam; }

const CSeamRegistration kNpcAnglerBoatsSeam("the NPC anglers' boats", [] { return g_seam != &g_standInSeam; });

// Null is ruled out before the class is read, and getHeroAngler relies on this answer for its
// static_cast.
bool isAnglerActor(const CActorBase* actor) {
  return actor != nullptr && evalClassExpression(actor->getClassType(), "CAngler") == 1;
}
