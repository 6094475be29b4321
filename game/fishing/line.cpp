/*
 * Simulates and draws a fishing line hung between two borrowed end points, the rod tip and the
 * lure. In flight, updateFlight moves a chain of nodes under springs, gravity and drag and adds
 * nodes toward the lure; in the water, updateRetrieve resamples that chain and eases it onto the
 * curve from curvePoint. Both stages share nodes and count, so restartCast has to precede each new
 * cast, and bind has to precede either update because the end pointers are followed unchecked.
 * recordSegments turns whatever the chain holds into line primitives.
 */
#include "fishing/line.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/inventory.h"
#include "core/item.h"
#include "entity/startup_registrations.h"
#include "scene/display_list.h"
#include "scene/display_prims.h"
#include "world/portal_set.h"
#include "world/water.h"

namespace {

CEntity* makeLine() { return new CLine(); }

constexpr float kAirGravity = -4.0f;
constexpr float kAirDrag = -0.5f;
constexpr float kWaterLift = 2.0f;
// Fraction of the velocity kept after one second. updateFlight raises it to the power dt, so two
// half steps damp as much as one whole step.
constexpr float kAirDampBase = 0.8f;
constexpr float kWaterDampBase = 0.3f;
constexpr float kPayOutStep = 0.05f;
constexpr float kPayOutMaxSpacing = 1.25f;
constexpr float kPayOutMinDistance = 0.01f;
constexpr float kRopeStiffness = 200.0f;
constexpr float kRopeRestFraction = 0.75f;
constexpr float kBlendRate = 0.4f;
constexpr float kBottomClearance = 0.5f;
// The longest line the pay-out makes (24 short links adding to 15 ft, then
// 176 of 1.25 ft). Past it the slack bend's angle would reach pi, where the
// curve's sine ratio divides by zero.
constexpr float kLongestSpan = 235.0f;

}  // namespace

float lineWaterHeight(const CVector& point) { return gWater->getHeightAt(point); }

float lineBottomHeight(float x, float z, float surface) {
  return gPortalSet->getGroundHeight(x, surface + 1.0f, z);
}

CEntityClassType& CLine::s_classType = g_entityClass_CLine;

CEntityClassType* CLine::getClassType() const { return &s_classType; }

void CLine::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeLine);
  setStartupEntityClassSize(s_classType, sizeof(CLine));
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
}

CLine::CLine() : nodes(new PhysicsNode[kMaxNodes]), springs(new PhysicsSpring[kMaxNodes + 1]) {}

CLine::~CLine() {
  delete[] nodes;
  delete[] springs;
}

bool CLine::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  setFlags(getFlags() | kActorFlagActive);
  // A cube whose half diagonal is 2 ft.
  const float h = 2.0f / std::sqrt(3.0f);
  setBounds(CBoundingBox(CVector(-h, -h, -h), CVector(h, h, h)));
  if (gInventory == nullptr) return false;
  const int32_t box = gInventory->findContainer("Tackle Box");
  if (box < 0) return false;
  const int32_t category = gInventory->findCategory(box, "Lines");
  if (category < 0) return false;
  const int32_t entry = gInventory->getEquippedIndex(box, category);
  if (entry < 0) return false;
  CItem* item = gInventory->getItem(box, category, entry);
  // The kind check is what makes the cast below valid; an equipped item of another kind fails the
  // set-up.
  if (item == nullptr || item->kind != kItemLine) return false;
  lineItem = static_cast<CItemLine*>(item);
  return true;
}

void CLine::process(float) {}

int32_t CLine::addToDisplayList(IDisplayList*) { return recordSegments(g_displayList); }

void CLine::bind(CCastReelController* owner, LureNode* lure, PhysicsNode* tip) {
  controller = owner;
  lureNode = lure;
  tipNode = tip;
}

void CLine::equipLine(CItemLine* item) {
  if (item == nullptr) return;
  lineItem = item;
}

void CLine::setActive(bool flag) {
  setEnabled(flag);
  active = flag;
}

void CLine::restartCast() {
  count = 0;
  settle = 0.0f;
}

int32_t CLine::getStrength() const { return lineItem != nullptr ? lineItem->values[0] : 0; }

void CLine::updateFlight(float dt) {
  // All forces are cleared before any spring runs: a spring joins two points, and clearing one of
  // them later would wipe its pull.
  for (int32_t i = 0; i < count; ++i) nodes[i].clearForces();
  for (int32_t i = 0; i < count; ++i) springs[i].apply();

  const float airDamp = std::pow(kAirDampBase, dt);
  const float waterDamp = std::pow(kWaterDampBase, dt);
  for (int32_t i = 0; i < count; ++i) {
    PhysicsNode& n = nodes[i];
    // Tested before integrating, so a node's force and its damping use the same medium even if it
    // crosses the surface this frame.
    const bool inAir = n.position.y > lineWaterHeight(n.position);
    if (inAir) {
      n.addForce(kAirDrag * n.velocity.x, kAirGravity + kAirDrag * n.velocity.y, kAirDrag * n.velocity.z);
    } else {
      n.addForce(0.0f, kWaterLift, 0.0f);
    }
    n.integrate(dt);
    n.velocity *= inAir ? airDamp : waterDamp;
  }

  // Pay-out: links start short at the tip and lengthen to 1.25 ft.
  while (count < kMaxNodes) {
    PhysicsNode* last = count == 0 ? tipNode : &nodes[count - 1];
    const float maxLen = std::min(kPayOutStep * float(count + 1), kPayOutMaxSpacing);
    const CVector toLure = lureNode->position - last->position;
    if (!(toLure.fastLength() > maxLen)) break;
    const float len = toLure.length();
    // The estimate runs long, so the true length may still be within reach:
    // then the node goes on the lure itself.
    const bool onLure = !(len > maxLen);
    if (onLure && len < kPayOutMinDistance) break;
    const float placed = onLure ? len : maxLen;
    PhysicsNode& n = nodes[count];
    n.position = onLure ? lureNode->position : last->position + toLure * (maxLen / len);
    n.velocity.clear();
    n.force.clear();
    // The rest length is three quarters of the link, so a new link starts out stretched: one of
    // 1.25 ft rests at 0.9375 ft.
    springs[count] = PhysicsSpring(last, &n, kRopeStiffness, kRopeRestFraction * placed, 0.0f, true);
    ++count;
  }
}

// Spaces the points evenly in the horizontal and shapes the height by a sine ratio, which is 0 at
// the tip and would reach 1 at the lure. At span 100 and tension -1, s is 1 and k is -1, so theta
// is 3 pi/4 and point 50 drops 1.31 times the tip-to-lure height, below the lure. At span 10 and
// tension 1, k is 1, theta is pi/4 and the factor is 0.54, near the chord.
CVector CLine::curvePoint(int32_t i, float span, float tension) const {
  const CVector& tip = tipNode->position;
  const CVector d = lureNode->position - tip;
  const float s = (std::min(span, kLongestSpan) - 10.0f) / 90.0f;
  const float kSlack = -0.5f - 0.5f * s;
  const float kNeutral = 0.5f - s;
  const float kTight = 1.0f - s;
  const float k = tension < 0.0f ? kNeutral + (kNeutral - kSlack) * tension
                                 : kNeutral + (kTight - kNeutral) * tension;
  constexpr float kPi = std::numbers::pi_v<float>;
  const float theta = kPi / 2.0f - k * kPi / 4.0f;
  const float f = float(i) / float(kRetrieveNodes);
  CVector p(tip.x + d.x * f, tip.y + d.y * std::sin(f * theta) / std::sin(theta), tip.z + d.z * f);
  const float floor = lineBottomHeight(p.x, p.z, lineWaterHeight(p)) + kBottomClearance;
  if (p.y < floor) p.y = floor;
  return p;
}

void CLine::updateRetrieve(float span, float tension, float dt) {
  // A count already at 100 needs no resampling. Integer division picks the source: with 150 nodes,
  // node 99 takes node 148; with 37 it takes node 36.
  if (settle == 0.0f && count != kRetrieveNodes) {
    // Node i takes node i * count / 100: read ahead when shrinking, behind
    // when growing, so the walk never reads a node it already wrote.
    if (count > kRetrieveNodes) {
      for (int32_t i = 0; i < kRetrieveNodes; ++i) nodes[i].position = nodes[i * count / kRetrieveNodes].position;
    } else {
      for (int32_t i = kRetrieveNodes - 1; i >= 0; --i)
        nodes[i].position = nodes[i * count / kRetrieveNodes].position;
    }
    count = kRetrieveNodes;
  }
  if (settle < 1.0f) {
    for (int32_t i = 0; i < kRetrieveNodes; ++i) {
      // The blend aims at the curve for tension 0; the caller's tension counts only once settle
      // has reached 1.
      const CVector target = curvePoint(i, span, 0.0f);
      // Each frame starts from the already blended position, so the nodes close in faster than
      // settle alone suggests: at 0.5 they cover half of the distance still left.
      nodes[i].position = target * settle + nodes[i].position * (1.0f - settle);
    }
    settle += kBlendRate * dt;
  } else {
    for (int32_t i = 0; i < kRetrieveNodes; ++i) nodes[i].position = curvePoint(i, span, tension);
  }
}

int32_t CLine::recordSegments(CDisplayList& list) const {
  if (count < 1 || tipNode == nullptr || lureNode == nullptr) return 0;
  int32_t recorded = 0;
  auto segment = [&](const CVector& a, const CVector& b) {
    CDisplayListPrim_Line prim;
    prim.start = a;
    prim.end = b;
    prim.colour = colour;
    auto* entry = static_cast<SDisplayListEntry*>(list.addPrim(&prim));
    if (entry == nullptr) return;
    const bool under = a.y < lineWaterHeight(a) && b.y < lineWaterHeight(b);
    if (under) {
      entry->flags |= kUnderwaterEntryFlag;
    } else {
      entry->flags &= ~kUnderwaterEntryFlag;
    }
    ++recorded;
  };
  segment(tipNode->position, nodes[0].position);
  for (int32_t i = 1; i < count; ++i) segment(nodes[i - 1].position, nodes[i].position);
  segment(nodes[count - 1].position, lureNode->position);
  return recorded;
}
