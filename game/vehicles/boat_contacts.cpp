// The boat's contacts: what the physics step's contact callback records on a
// worker, and what the next process does with it on the main thread - two
// boats push each other apart, a buoy drags the boat, the shore bumps it and
// counts towards the stuck hint.

#include <algorithm>
#include <cmath>

#include "core/game.h"
#include "dynamics/contact_joint.h"
#include "dynamics/geom.h"
#include "physics/actor_physics.h"
#include "entity/class_expression.h"
#include "vehicles/boat.h"

namespace {

/// The push between two boats: f = clamp(sum of speed shares, 0.4, 1.5) x
/// 1.5, the hero's boat taking 0.8 of it and any other 1.2.
constexpr float kMeetShareLow = 0.4f;
constexpr float kMeetShareHigh = 1.5f;
constexpr float kMeetScale = 1.5f;
constexpr float kHeroShare = 0.8f;
constexpr float kOtherShare = 1.2f;
/// A shore push at least this share of the top speed, times 2.5.
constexpr float kShoreShareLow = 0.2f;
constexpr float kShorePushScale = 2.5f;
/// Bumps, buoy drag and collision sounds.
constexpr float kBumpQuiet = 0.2f;
constexpr float kBumpSeconds = 0.25f;
constexpr float kBuoyDragSeconds = 0.75f;
constexpr float kBuoySoundQuiet = 1.0f;
constexpr float kCollisionSoundQuiet = 0.5f;
/// Stuck hint: both counts at this many contacts while the boat stays
/// within the distance.
constexpr int32_t kStuckContacts = 201;
constexpr float kStuckDistance = 1.5f;
constexpr float kStuckHintSeconds = 3.0f;
constexpr float kStuckHintSize = 0.5f;

CVector horizontal(const CVector& v) { return CVector(v.x, 0.0f, v.z); }

float lengthOf(const CVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

CVector normalised(const CVector& v) {
  const float length = lengthOf(v);
  return length > 0.0f ? CVector(v.x / length, v.y / length, v.z / length) : CVector(0, 0, 0);
}

bool containsGeom(const QXArray<rbxGeom*>& list, const rbxGeom* geom) {
  for (int32_t i = 0; i < list.count(); ++i) {
    if (list[i] == geom) return true;
  }
  return false;
}

bool isBuoy(CActorBase* actor) { return actor != nullptr && evalClassExpression(actor->getClassType(), "CBuoy") == 1; }

}  // namespace

void CBoat::onContact(void* data, rbxGeom* geom, void* block) {
  auto* boat = static_cast<CBoat*>(data);
  auto* contacts = static_cast<rbxContactBlock*>(block);
  if (boat == nullptr || contacts == nullptr) return;
  const bool first = contacts->geom1 == geom;
  rbxGeom* other = first ? contacts->geom2 : contacts->geom1;
  CActor* otherActor = other != nullptr ? rbGeomGetActor(other) : nullptr;
  // Normals point from geom 2 towards geom 1: turned to point at the boat.
  CVector sum(0, 0, 0);
  for (int32_t i = 0; i < contacts->count; ++i) {
    const float* n = contacts->joints()[i].contact.normal;
    const float sign = first ? 1.0f : -1.0f;
    sum = sum + CVector(n[0] * sign, 0.0f, n[2] * sign);
  }
  const int32_t role = containsGeom(boat->m_bowGeoms, geom) ? 1 : (containsGeom(boat->m_sternGeoms, geom) ? 2 : 0);
  boat->recordContact(otherActor != nullptr ? physicsActorOf(otherActor) : nullptr, sum, role);
}

void CBoat::recordContact(CActorBase* other, const CVector& normalSum, int32_t geomRole) {
  SBoatPendingContact contact;
  if (other == nullptr) {
    contact.kind = SBoatPendingContact::eLevel;
    contact.normalSum = horizontal(normalSum);
    contact.geomRole = geomRole;
  } else if (CBoat* boat = asBoat(other)) {
    if (boat == this) return;
    contact.kind = SBoatPendingContact::eBoat;
    contact.otherBoat = SEntityHandle(boat);
  } else if (isBuoy(other)) {
    contact.kind = SBoatPendingContact::eBuoy;
  } else {
    return;
  }
  m_pendingContact = contact;
}

void CBoat::handlePendingContact() {
  const SBoatPendingContact contact = m_pendingContact;
  m_pendingContact = SBoatPendingContact();
  switch (contact.kind) {
    case SBoatPendingContact::eBoat:
      if (CBoat* other = asBoat(static_cast<CActorBase*>(contact.otherBoat.get()))) meetBoat(*other);
      break;
    case SBoatPendingContact::eBuoy:
      onBuoyHit();
      break;
    case SBoatPendingContact::eLevel: {
      if (gCurrentAngler != nullptr && gCurrentAngler->getState() != eAnglerStateDriving) return;
      const float top = topSpeedFeet();
      const float share = std::max(top > 0.0f ? std::fabs(getSignedSpeed()) / top : 0.0f, kShoreShareLow);
      const CVector n = normalised(contact.normalSum);
      onWorldContact(CVector(n.x * share, 0.0f, n.z * share), contact.geomRole);
      break;
    }
    default:
      break;
  }
}

void CBoat::meetBoat(CBoat& other) {
  const CVector apart = normalised(horizontal(getPosition() - other.getPosition()));
  const float topA = topSpeedFeet();
  const float topB = other.topSpeedFeet();
  const float shareA = topA > 0.0f ? std::fabs(getSignedSpeed()) / topA : 0.0f;
  const float shareB = topB > 0.0f ? std::fabs(other.getSignedSpeed()) / topB : 0.0f;
  const float f = std::clamp(shareA + shareB, kMeetShareLow, kMeetShareHigh) * kMeetScale;
  const float mine = f * (isHeroBoat() ? kHeroShare : kOtherShare);
  const float theirs = f * (other.isHeroBoat() ? kHeroShare : kOtherShare);
  bump(CVector(apart.x * mine, apart.y * mine, apart.z * mine));
  other.bump(CVector(-apart.x * theirs, -apart.y * theirs, -apart.z * theirs));
}

void CBoat::onBuoyHit() {
  m_hitDragTime = kBuoyDragSeconds;
  if (m_soundClock > kBuoySoundQuiet) playCollisionSound();
  m_soundClock = 0.0f;
}

void CBoat::bump(const CVector& push) {
  if (m_soundClock >= kBumpQuiet) {
    // The world point position + push in the boat's frame is the push
    // turned into that frame.
    const CVector local = m_state.toBody(push);
    m_bumpVector = CVector(local.x * 2.0f, 0.0f, local.z * 0.5f);
    m_bumpTime = kBumpSeconds;
    playCollisionSound();
  }
  m_soundClock = 0.0f;
}

void CBoat::playCollisionSound() {
  if (m_soundClock > kCollisionSoundQuiet && isHeroBoat()) m_sounds.playCollision(getPosition());
}

void CBoat::onWorldContact(const CVector& push, int32_t geomRole) {
  checkStuck(geomRole);
  bump(CVector(push.x * kShorePushScale, push.y * kShorePushScale, push.z * kShorePushScale));
}

void CBoat::checkStuck(int32_t geomRole) {
  if (!isHeroBoat()) return;
  if (geomRole == 1) ++m_bowContacts;
  if (geomRole == 2) ++m_sternContacts;
  const CVector position = getPosition();
  if (lengthOf(position - m_lastPosition) >= kStuckDistance) {
    m_bowContacts = 0;
    m_sternContacts = 0;
  } else if (m_bowContacts >= kStuckContacts && m_sternContacts >= kStuckContacts) {
    if (CGame* game = getGame()) {
      game->display(kBoatStuckHint, kStuckHintSeconds, 0, -1.0f, -1.0f, 1, true, 0xFFFFFFFFu, nullptr,
                    kStuckHintSize);
    }
    m_bowContacts = 0;
    m_sternContacts = 0;
  }
  m_lastPosition = position;
}
