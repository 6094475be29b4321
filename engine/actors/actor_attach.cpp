// CActorBase: moving and warping, the replicated warp, the attach tree and
// resting.
//
// Transforms here are row-vector CXforms (base/xform.h), so a product reads
// in the order the transforms act: a child's world transform is
//   attach transform . [tag transform in the parent's model frame] . parent transform
// and attaching computes the attach transform that keeps the child where it
// is. A supporting actor that moves by old -> new carries a resting actor's
// transform X to X . inverse(old) . new.

#include <cstring>
#include <vector>

#include "actors/actor_base.h"
#include "actors/actor_collision.h"
#include "actors/actor_host.h"
#include "base/core/fatal_error.h"
#include "base/math/random.h"
#include "entity/packet.h"

namespace {
constexpr float kWorldLimit = 99999.9f;
}  // namespace

// The range is inclusive on each axis. A NaN fails every comparison, so it is refused as well.
bool isValidWorldPosition(const CVector& p) {
  return p.x >= -kWorldLimit && p.x <= kWorldLimit && p.y >= -kWorldLimit && p.y <= kWorldLimit &&
         p.z >= -kWorldLimit && p.z <= kWorldLimit;
}

namespace {

void placementOf(const CXform& transform, CVector& position, CMatrix& rotation) {
  transform.getPosition(position);
  transform.getMatrix(rotation);
}

}  // namespace

// Built from m_orient, not dirMat, so the two must describe the same rotation whenever a transform
// is read.
void CActorBase::getTransform(CXform& out) const { out.setPosEuler(m_pos, m_orient); }

void CActorBase::setPosition(const CVector& position) {
  m_pos = position;
  setPropertyChanged(kActorPropertyPos);
}

void CActorBase::setOrient(const CEulerAngles& angles) {
  m_orient = angles;
  setPropertyChanged(kActorPropertyOrient);
}

// ---------------------------------------------------------------- moving

bool CActorBase::moveTo(const CVector* position, const CMatrix* rotation) {
  // Kept before anything changes: resting actors are carried by the difference between this
  // placement and the new one.
  const CVector oldPosition = m_pos;
  const CMatrix oldRotation = dirMat;
  if (position != nullptr) {
    CVector target = *position;
    if (!isValidWorldPosition(target)) {
      if (getBody(0) == nullptr) {
        FATAL_ERROR("\n**WARNING**\nActor %s tried to move to invalid position %g,%g,%g actor pos %g,%g,%g\n\n", m_name,
                    static_cast<double>(target.x), static_cast<double>(target.y), static_cast<double>(target.z),
                    static_cast<double>(m_pos.x), static_cast<double>(m_pos.y), static_cast<double>(m_pos.z));
        return false;
      }
      // A physical actor that fell out of the world is parked below it
      // rather than stopping the game.
      target = m_pos;
      // x and z are kept. From y = 5 it goes to a random depth between -3000 and -2000; once below
      // -1000 it stays put, so repeated bad moves don't shift it again.
      if (m_pos.y >= -1000.0f) target.y = fRand(-3000.0f, -2000.0f);
    }
    if (target != m_pos) setPosition(target);
  }
  // A move without a rotation ends here: attached children and resting actors are not carried, and
  // a caller that wants the children to follow calls positionAttachedActors.
  if (rotation == nullptr) {
    updateBoundsCentre();
    return true;
  }
  dirMat = *rotation;
  CEulerAngles angles;
  dirMat.getEulerAngles(angles);
  if (!(angles == m_orient)) setOrient(angles);
  updateBoundsCentre();
  // Both run after position, matrix and angles are all new: children are placed from getTransform,
  // which reads the angles, and resting actors from the matrices.
  positionAttachedActors();
  moveRestingActors(oldPosition, oldRotation);
  return true;
}

// Moves like moveTo but ends resting and can be recorded for other hosts. recordWarp comes after
// the suspension: the outermost warp still records, while a warp made inside another, such as a
// child's being positioned, doesn't. A null is passed for the part that is unchanged, so a warp
// with the same rotation leaves children where they are, and one to the current placement returns
// true without moving.
bool CActorBase::warpTo(const CVector& position, const CMatrix& rotation) {
  suspendReplication();
  recordWarp(position, rotation);
  stopResting();
  bool result = true;
  if (position == m_pos) {
    if (!(rotation == dirMat)) result = moveTo(nullptr, &rotation);
  } else if (rotation == dirMat) {
    result = moveTo(&position, nullptr);
  } else {
    result = moveTo(&position, &rotation);
  }
  resumeReplication();
  return result;
}

void CActorBase::recordWarp(const CVector& position, const CMatrix& rotation) {
  // The session is the one replication sends through; without one there is
  // nobody to tell.
  const INetworkEndpoint* session = getEntityReplicationEndpoint();
  const int32_t hosts = session != nullptr ? session->getHostCount() : 1;
  if (hosts < 2 || !isReplicationRecording()) return;
  setPropertyChanged(kActorPropertyWarp);
  m_warpCall.record(position, rotation);
}

// 48 bytes: the position in the first 12, then the matrix row by row, so m[1][2] lands at 12 + 4 *
// 5 = 32. getTarget reads the same layout, so the two must change together.
void CActorBase::CRPC_warpTo::record(const CVector& position, const CMatrix& rotation) {
  memcpy(m_arguments, &position.x, 4);
  memcpy(m_arguments + 4, &position.y, 4);
  memcpy(m_arguments + 8, &position.z, 4);
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) memcpy(m_arguments + 12 + 4 * (3 * r + c), &rotation.m[r][c], 4);
  }
}

void CActorBase::CRPC_warpTo::getTarget(CVector& position, CMatrix& rotation) const {
  memcpy(&position.x, m_arguments, 4);
  memcpy(&position.y, m_arguments + 4, 4);
  memcpy(&position.z, m_arguments + 8, 4);
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) memcpy(&rotation.m[r][c], m_arguments + 12 + 4 * (3 * r + c), 4);
  }
}

// payload must hold kArgumentSize bytes. The extra suspension here makes warpTo a nested one, so a
// received warp is carried out without being recorded and sent on.
bool CActorBase::CRPC_warpTo::execute(const uint8_t* payload) {
  memcpy(m_arguments, payload, kArgumentSize);
  CVector position;
  CMatrix rotation;
  getTarget(position, rotation);
  suspendReplication();
  const bool result = m_owner->warpTo(position, rotation);
  resumeReplication();
  return result;
}

// moveTo derives angles from the matrix, and these can differ from the caller's by rounding or be
// another triple for the same rotation. The matrix test keeps the caller's angles out when a
// refused move left another rotation in place.
void CActorBase::moveToEuler(const CVector* position, const CEulerAngles* angles) {
  if (angles == nullptr) {
    moveTo(position, nullptr);
    return;
  }
  CMatrix rotation;
  rotation.setEulerAngles(*angles);
  moveTo(position, &rotation);
  // Keep the caller's angles rather than ones computed back from the matrix.
  if (dirMat == rotation) m_orient = *angles;
}

bool CActorBase::warpToEuler(const CVector& position, const CEulerAngles& angles) {
  CMatrix rotation;
  rotation.setEulerAngles(angles);
  const bool result = warpTo(position, rotation);
  if (dirMat == rotation && !(angles == m_orient)) setOrient(angles);
  return result;
}

bool CActorBase::moveToXform(const CXform& transform) {
  CVector position;
  CMatrix rotation;
  placementOf(transform, position, rotation);
  return moveTo(&position, &rotation);
}

bool CActorBase::warpToXform(const CXform& transform) {
  CVector position;
  CMatrix rotation;
  placementOf(transform, position, rotation);
  return warpTo(position, rotation);
}

// ---------------------------------------------------------------- the attach tree

namespace {

// Climbs from parent to the root, starting with parent itself, so attaching an actor to itself is
// caught too.
void checkNotCircular(CActorBase* parent, CActorBase* child) {
  for (CActorBase* a = parent; a != nullptr; a = a->getAttachParent()) {
    if (a == child) {
      FATAL_ERROR("CActorBase::attachActor - circular involving '%s' and '%s'", parent->getName(), child->getName());
    }
  }
}

// The tag's transform in the model's frame, from the rigid model or else the
// skinned one; orthonormalised.
bool findModelTag(CActorBase* actor, const char* tagName, CXform& out) {
  IActorModel* model = actor->getModelInstance();
  if (model == nullptr) model = actor->getDeformableModelInstance();
  if (model == nullptr || tagName == nullptr || !model->findTag(tagName, out)) return false;
  out.orthonormalize();
  return true;
}

}  // namespace

// Old ties are cut before the circle check, and the child goes to the head of the list. The attach
// transform is child . inverse(parent): with the parent at (10, 0, 0) and the child at (12, 0, 0),
// both unturned, it is an offset of (2, 0, 0). attachNotify runs last, when link and transform are
// complete.
void CActorBase::attachActor(CActorBase* child) {
  if (child == nullptr) return;
  child->stopResting();
  child->detachMe();
  checkNotCircular(this, child);
  child->m_attachParent = this;
  child->m_attachTagName.clear();
  child->m_nextSibling = m_firstChild;
  m_firstChild = child;
  CXform parentTransform;
  CXform childTransform;
  CXform parentInverse;
  getTransform(parentTransform);
  child->getTransform(childTransform);
  CXform::inverse(parentInverse, parentTransform);
  CXform::concatenate(child->m_attachTransform, childTransform, parentInverse);
  child->attachNotify();
}

void CActorBase::attachActorToTag(CActorBase* parent, CActorBase* child, const char* tagName,
                                  bool keepRelativePosition) {
  if (child == nullptr) return;
  if (parent == nullptr) {
    child->detachMe();
    return;
  }
  // The name may be the child's own tag text, which detaching clears.
  const String tag(tagName != nullptr ? tagName : "");
  child->stopResting();
  child->detachMe();
  checkNotCircular(parent, child);
  // Identity puts the child exactly on the tag. It also stays when the tag isn't found: the child
  // is linked without moving, and positionAttached puts it on the parent's own placement if the
  // tag is still missing then.
  child->m_attachTransform.setIdentity();
  CXform tagTransform;
  if (findModelTag(parent, tag.c_str(), tagTransform)) {
    CXform parentTransform;
    parent->getTransform(parentTransform);
    if (keepRelativePosition) {
      CXform childTransform;
      CXform parentInverse;
      CXform tagInverse;
      CXform relative;
      child->getTransform(childTransform);
      CXform::inverse(parentInverse, parentTransform);
      CXform::inverse(tagInverse, tagTransform);
      // child . inverse(parent) . inverse(tag). With no turns, a child at (5, 5, 0), a parent at
      // (4, 0, 0) and a tag at (0, 2, 0) give (1, 5, 0) and then (1, 3, 0).
      CXform::concatenate(relative, childTransform, parentInverse);
      CXform::concatenate(child->m_attachTransform, relative, tagInverse);
    } else {
      CXform world;
      CXform::concatenate(world, tagTransform, parentTransform);
      CVector position;
      CMatrix rotation;
      placementOf(world, position, rotation);
      child->moveTo(&position, &rotation);
    }
  }
  child->m_attachParent = parent;
  child->m_attachTagName = tag.c_str();
  child->m_nextSibling = parent->m_firstChild;
  parent->m_firstChild = child;
  child->attachNotify();
}

void CActorBase::attachToActor(CActorBase* parent) {
  if (parent == nullptr) {
    detachMe();
    return;
  }
  parent->attachActor(this);
}

void CActorBase::detachMe() {
  if (m_attachParent == nullptr) {
    m_attachTagName.clear();
    return;
  }
  CActorBase* parent = m_attachParent;
  // The parent is told while the child is still on its list and still points at it.
  parent->detachNotify(this);
  CActorBase** link = &parent->m_firstChild;
  while (*link != nullptr && *link != this) link = &(*link)->m_nextSibling;
  if (*link == nullptr) {
    FATAL_ERROR("Attach list corruption detected detaching '%s'", m_name);
    return;
  }
  *link = m_nextSibling;
  m_attachParent = nullptr;
  m_attachTagName.clear();
  m_nextSibling = nullptr;
}

bool CActorBase::getTagWorldPos(const char* tagName, CXform& out) {
  CXform tagTransform;
  if (!findModelTag(this, tagName, tagTransform)) return false;
  CXform transform;
  getTransform(transform);
  CXform::concatenate(out, tagTransform, transform);
  return true;
}

void CActorBase::positionAttached(const CXform& parentTransform) {
  if (m_attachPositioningOff != 0) return;
  CXform world;
  CXform tagWorld;
  // The tag is looked up on each call, so the child follows a tag that moves in the model; without
  // a tag it follows the parent's transform.
  if (!m_attachTagName.isEmpty() && m_attachParent != nullptr &&
      m_attachParent->getTagWorldPos(m_attachTagName.c_str(), tagWorld)) {
    CXform::concatenate(world, m_attachTransform, tagWorld);
  } else {
    CXform::concatenate(world, m_attachTransform, parentTransform);
  }
  CVector position;
  CMatrix rotation;
  placementOf(world, position, rotation);
  // A warp that turns this actor positions its own children in turn, so the move passes down the
  // tree.
  warpTo(position, rotation);
}

void CActorBase::positionAttachedActors() {
  if (m_firstChild == nullptr) return;
  CXform transform;
  getTransform(transform);
  // The next sibling is read after the child has moved, so positioning must not take the child off
  // this list.
  for (CActorBase* child = m_firstChild; child != nullptr; child = child->m_nextSibling) {
    child->positionAttached(transform);
  }
}

void CActorBase::moveActorToTag(CActorBase* actor, const char* tagName, CXform transform) {
  CXform tagTransform;
  if (actor == nullptr || !findModelTag(this, tagName, tagTransform)) return;
  // The given transform places the actor relative to the tag.
  transform.orthonormalize();
  CXform thisTransform;
  getTransform(thisTransform);
  CXform onTag;
  CXform world;
  CXform::concatenate(onTag, transform, tagTransform);
  CXform::concatenate(world, onTag, thisTransform);
  CVector position;
  CMatrix rotation;
  placementOf(world, position, rotation);
  actor->moveTo(&position, &rotation);
}

// ---------------------------------------------------------------- resting

void CActorBase::restOn(CActorBase* actor, int32_t part) {
  // Resting on the present support again changes nothing, not even the part. An attached actor
  // can't rest, so it is carried in one way at a time.
  if (actor == nullptr || actor == this || actor == m_restingOn || m_attachParent != nullptr) return;
  stopResting();
  m_restingOn = actor;
  m_restPart = part;
  m_nextResting = actor->m_firstResting;
  actor->m_firstResting = this;
}

// m_restPart keeps its last value. An actor missing from the list is let go quietly, where
// detachMe would be fatal.
void CActorBase::stopResting() {
  if (m_restingOn == nullptr) return;
  CActorBase** link = &m_restingOn->m_firstResting;
  while (*link != nullptr && *link != this) link = &(*link)->m_nextResting;
  if (*link == this) *link = m_nextResting;
  m_restingOn = nullptr;
  m_nextResting = nullptr;
}

void CActorBase::applyMoveCommand(const SMoveCommand& command) {
  if (command.kind == SMoveCommand::kStopResting) {
    stopResting();
  } else if (command.kind == SMoveCommand::kWarp) {
    warpTo(command.resultPosition, command.resultRotation);
  }
}

void CActorBase::dropRestingActors() {
  while (m_firstResting != nullptr) {
    CActorBase* resting = m_firstResting;
    SMoveCommand command;
    command.kind = SMoveCommand::kStopResting;
    command.moverNewPosition = m_pos;
    resting->applyMoveCommand(command);
    // Does nothing if the command was obeyed; it is for an override that ignored it.
    resting->stopResting();
    // A derived class that keeps resting must not hold the loop forever.
    if (m_firstResting == resting) {
      m_firstResting = resting->m_nextResting;
      resting->m_restingOn = nullptr;
      resting->m_nextResting = nullptr;
    }
  }
}

void CActorBase::moveRestingActors(const CVector& oldPosition, const CMatrix& oldRotation) {
  if (m_firstResting == nullptr) return;
  if (!m_restOnActorValid) {
    dropRestingActors();
    return;
  }
  if (oldPosition == m_pos && oldRotation == dirMat) return;
  CXform oldTransform;
  CXform newTransform;
  CXform oldInverse;
  CXform delta;
  oldTransform.setPosMatrix(oldPosition, oldRotation);
  newTransform.setPosMatrix(m_pos, dirMat);
  // delta = inverse(old) . new. A support going from (2, 0, 0) to (5, 0, 0) unturned gives +3 in
  // x, which takes a crate at (2, 1, 0) to (5, 1, 0).
  CXform::inverse(oldInverse, oldTransform);
  CXform::concatenate(delta, oldInverse, newTransform);
  // Warping a resting actor takes it off this actor's list, so the list is
  // copied before any of them moves.
  std::vector<CActorBase*> resting;
  for (CActorBase* r = m_firstResting; r != nullptr; r = r->m_nextResting) resting.push_back(r);
  for (CActorBase* r : resting) {
    CXform own;
    CXform carried;
    own.setPosMatrix(r->m_pos, r->dirMat);
    CXform::concatenate(carried, own, delta);
    SMoveCommand command;
    command.kind = SMoveCommand::kWarp;
    command.moverNewPosition = m_pos;
    placementOf(carried, command.resultPosition, command.resultRotation);
    // By default this is a warp, which also ends the resting; the actor must call restOn again to
    // be carried by the next move.
    r->applyMoveCommand(command);
  }
}
