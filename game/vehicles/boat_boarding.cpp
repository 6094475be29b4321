/*
 * Connects anglers to boats by searching the level on each call, so nothing found is kept between
 * calls. Boarding goes from the angler to an entry node and from that node to a boat, while
 * leaving needs only a node. The NPC side turns a plain actor into an angler first and gives a
 * neutral answer when it is not one. Both objects hold no data of their own and take effect once
 * installBoatSeams has run.
 */
#include "vehicles/boat_boarding.h"

#include <cmath>

#include "actors/actor_group.h"
#include "npc/npc_angler_seam.h"
#include "entity/class_expression.h"
#include "gamebase/game_base.h"
#include "vehicles/boat.h"
#include "vehicles/vehicle_entry_node.h"

namespace {

// Height counts too: 3 feet across and 4 feet up make 5 feet.
float distanceBetween(const CVector& a, const CVector& b) {
  const CVector d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The class check is what makes the static_cast valid; the wildcard search alone does not prove
// the type.
CVehicleEntryNode* asEntryNode(CActorBase* actor) {
  return actor != nullptr && evalClassExpression(actor->getClassType(), "CVehicleEntryNode") == 1
             ? static_cast<CVehicleEntryNode*>(actor)
             : nullptr;
}

// The anglers and their boats as the NPC anglers' AI sees them.
class CBoatNpcSeam final : public INpcAnglerSeam {
 public:
  int32_t getAnglerState(CActorBase* actor) override {
    CAngler* angler = asAngler(actor);
    return angler != nullptr ? angler->getState() : eAnglerStateOnFoot;
  }
  INpcBoat* getBoat(CActorBase* actor) override {
    CAngler* angler = asAngler(actor);
    CBoat* boat = angler != nullptr ? dynamic_cast<CBoat*>(angler->getBoat()) : nullptr;
    // The link is a member of the boat, so the pointer must not outlive the boat.
    return boat != nullptr ? &boat->m_npcLink : nullptr;
  }
  bool enterBoat(CActorBase* actor) override {
    CAngler* angler = asAngler(actor);
    if (angler == nullptr) return false;
    angler->enterBoat();
    return angler->getBoat() != nullptr;
  }
  void stowRod(CActorBase* actor, bool stow) override {
    if (CAngler* angler = asAngler(actor)) angler->stowRod(stow);
  }
  void setRodPermission(CActorBase* actor, uint8_t permission) override {
    if (CAngler* angler = asAngler(actor)) angler->rodPermission = permission;
  }
};

CBoatBoarding gBoarding;
CBoatNpcSeam gNpcSeam;

}  // namespace

IAnglerVehicle* CBoatBoarding::findBoatToBoard(CAngler& angler) {
  CActorGroup nodes;
  findActorsByWildcardGlobal(&nodes, "VehicleEntryNode*");
  const CVector at = angler.getPosition();
  for (int32_t i = 0; i < nodes.getCount(); ++i) {
    CVehicleEntryNode* node = asEntryNode(nodes.get(i));
    if (node == nullptr || distanceBetween(at, node->getPosition()) > node->m_entryRadius) continue;
    // Only the first node in reach is tried, even when its boat is busy.
    CActorGroup boats;
    findActorsByWildcardGlobal(&boats, "Boat*");
    for (int32_t k = 0; k < boats.getCount(); ++k) {
      CBoat* boat = asBoat(boats.get(k));
      // Reach is measured from the node, not the angler: with a radius of 10, an angler 8 feet to
      // one side can board a boat 9 feet to the other.
      if (boat == nullptr || distanceBetween(boat->getPosition(), node->getPosition()) > node->m_entryRadius) continue;
      return boat->getMotorState() == eMotorOff ? boat : nullptr;
    }
    return nullptr;
  }
  return nullptr;
}

// The outputs are written only when true is returned.
bool CBoatBoarding::findExitNode(CAngler& angler, CVector& position, CEulerAngles& angles) {
  CActorGroup nodes;
  findActorsByWildcardGlobal(&nodes, "VehicleEntryNode*");
  const CVector at = angler.getPosition();
  for (int32_t i = 0; i < nodes.getCount(); ++i) {
    CVehicleEntryNode* node = asEntryNode(nodes.get(i));
    if (node == nullptr || distanceBetween(at, node->getPosition()) > node->m_exitRadius) continue;
    position = node->getPosition();
    angles = node->getOrient();
    return true;
  }
  return false;
}

void installBoatSeams() {
  // Changing a copy and setting it back keeps the other seams as they were.
  SAnglerSeams seams = anglerSeams();
  seams.boarding = &gBoarding;
  setAnglerSeams(seams);
  setNpcAnglerSeam(&gNpcSeam);
}
