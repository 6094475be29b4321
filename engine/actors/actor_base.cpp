// CActorBase: construction and destruction, the class entry and its
// properties, enabling and set-up, the game's actor list, bounds, frames of
// reference and the operations that do little in the base class.

#include "actors/actor_base.h"

#include <cstring>
#include <unordered_set>

#include "actors/actor_collision.h"
#include "actors/actor_host.h"
#include "actors/actor_script.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/jobs/job_queue.h"
#include "base/io/stream.h"
#include "base/core/string_utils.h"
#include "entity/entity_class.h"
#include "entity/startup_registrations.h"
#include "script/script_vm.h"

// Keeps an actor's placement, bounds, list links and life cycle in step with one another and with
// the host. An actor enters the live set on construction, is registered, goes through runSetup,
// and is linked into the BSP by setEnabled only once its set-up state is kActorSetUp. The
// orientation angles are the source of dirMat, and both feed the world bounds centre, so a change
// to any of them must end in updateBoundsCentre. Replicated values arrive through member hooks
// that processMembers runs. Destruction undoes each link before the actor leaves the live set.
CEntityClassType& CActorBase::s_classType = g_entityClass_CActorBase;

namespace {

// The set is a function-local static, so it is built on first use and is ready even for an actor
// constructed during static initialisation.
std::unordered_set<const void*>& liveActors() {
  static std::unordered_set<const void*> s_live;
  return s_live;
}

// The void pointer must be the address of a CActorBase, since the cast does no checking; derived
// classes pass because isA is asked about the object's own class entry.
bool isActorScriptClass(const void* object, uint32_t classHash) {
  const CActorBase* actor = static_cast<const CActorBase*>(object);
  return CEntityClassType::isA(actor->getClassType(), classHash);
}

}  // namespace

const SMirtoObjectType g_actorScriptType = {"CActor", isActorScriptClass};

uint32_t getActorScriptRef(CActorBase* actor) {
  return MirtoVirtualMachine::getObjectRef(actor, 0, &g_actorScriptType);
}

CActorBase* getActorFromScriptRef(uint32_t ref) {
  return static_cast<CActorBase*>(MirtoVirtualMachine::getObject(ref, &g_actorScriptType));
}

// Compares the address without dereferencing it, so a stale pointer can be tested. If a new actor
// has since been built at the same address the answer is true, so this proves that an actor is
// there, not that it is the same one.
bool isLiveActor(const void* address) { return address != nullptr && liveActors().count(address) != 0; }

CActorBase::CActorBase() {
  liveActors().insert(this);
  dirMat.identity();
  m_attachTransform.setIdentity();
  // Dating the last draw 999 frames back makes a new actor count as unseen: wasVisibleWithin
  // answers false at once for anything below 999 frames.
  m_visibleFrame = actorHost().getFrameNumber() - 999;
  setBounds(m_bounds);
  makeOrientConsistent();
}

// Derived parts are already gone here, so the qualified calls name the base versions that virtual
// dispatch would reach anyway. The child loop ends only because detachMe takes the child off this
// list; an override that fails to do so would never let it finish.
CActorBase::~CActorBase() {
  if (m_bspNode != -1) actorHost().unlinkFromBsp(this);
  CActorBase::detachMe();
  while (m_firstChild != nullptr) m_firstChild->detachMe();
  CActorBase::stopResting();
  dropRestingActors();
  removeFromGameList();
  m_createStatus = kActorDestroyed;
  m_setupState = kActorNotSetUp;
  actorHost().removeFromActorArray(this);
  MirtoVirtualMachine::releaseObject(this);
  // Leaves the live set last, so the host and script calls above still run while isLiveActor
  // answers true.
  liveActors().erase(this);
}

CEntityClassType* CActorBase::getClassType() const { return &s_classType; }

// The order matters: the angles are wrapped first, the matrix is built from them, and the bounds
// centre then uses the new matrix.
void CActorBase::makeOrientConsistent() {
  m_orient.wrapToPi();
  dirMat.setEulerAngles(m_orient);
  updateBoundsCentre();
}

// A null name becomes empty. The name goes through "%s", so percent signs in it are copied rather
// than read as formatting.
void CActorBase::setName(const char* name) { formatIntoTruncated(m_name, sizeof m_name, "%s", name != nullptr ? name : ""); }

// ---------------------------------------------------------------- properties

bool CActorBase::writeProperties(CWriter* writer, String& error) { return CEntity::writeProperties(writer, error); }

bool CActorBase::parseProperty(const char* key, CInStream* value, String& error) {
  if (key != nullptr && strcmpNoCase(key, "createStatus") == 0) {
    int32_t status = 0;
    if (!readIntValue(value, status, error)) return false;
    // The text form is a plain number, while the member holds one of the status constants: 0 or -4
    // gives kActorNotCreated, 1 or 5 gives kActorCreated, and formatProperty writes a 5 back as 1.
    m_createStatus = status < 1 ? kActorNotCreated : kActorCreated;
    return true;
  }
  return CEntity::parseProperty(key, value, error);
}

bool CActorBase::formatProperty(const char* key, COutStream* output, String& error) {
  if (key != nullptr && strcmpNoCase(key, "createStatus") == 0) {
    COutStream::printf(output, "%d", isCreated() ? 1 : 0);
    return true;
  }
  return CEntity::formatProperty(key, output, error);
}

// Adds the elapsed seconds to the clock that posReset sets back to zero. It is static to fit the
// member hook signature, so the entity passed must be an actor.
bool CActorBase::posAdvance(CEntity* entity, SEntityMember*, float frameTime) {
  static_cast<CActorBase*>(entity)->m_posSendClock += frameTime;
  return true;
}

bool CActorBase::orientAdvance(CEntity* entity, SEntityMember*, float frameTime) {
  static_cast<CActorBase*>(entity)->m_orientSendClock += frameTime;
  return true;
}

void CActorBase::posReset(CEntity* entity, SEntityMember*, const uint8_t*) {
  static_cast<CActorBase*>(entity)->m_posSendClock = 0.0f;
}

void CActorBase::orientReset(CEntity* entity, SEntityMember*, const uint8_t*) {
  static_cast<CActorBase*>(entity)->m_orientSendClock = 0.0f;
}

// Run by processMembers. The null rotation leaves the orientation to orientUpdate, which in turn
// passes a null position.
void CActorBase::posUpdate(CEntity* entity, SEntityMember*, float) {
  CActorBase* actor = static_cast<CActorBase*>(entity);
  const CVector latest = actor->m_posHistory.getLatest();
  actor->moveTo(&latest, nullptr);
}

void CActorBase::orientUpdate(CEntity* entity, SEntityMember*, float) {
  CActorBase* actor = static_cast<CActorBase*>(entity);
  const CEulerAngles latest = actor->m_orientHistory.getLatest();
  actor->moveToEuler(nullptr, &latest);
}

void CActorBase::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  // The properties are added only while the entry has none, so a second call does not duplicate
  // them; the script declarations below run on each call.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    // Constructing and destroying this prototype calls into the host and the script machine, so
    // both must be usable when classes are registered.
    CActorBase prototype;
    TEntityMemberBinder<CActorBase> binder(s_classType, prototype);
    // The order of these additions is relied on by kActorPropertyName (0), kActorPropertyPos (3),
    // kActorPropertyOrient (4) and kActorPropertyWarp (5); inserting or moving a property here
    // means changing those constants too.
    binder.add<eEntityMember_CharArray>("Name", "name", &CActorBase::m_name);
    binder.add<eEntityMember_Int>("Level section", "levelSection", &CActorBase::m_levelSection)
        ->setFlags(kEntityMemberNotSaved, true);
    binder.add<eEntityMember_Int>("Create status", "createStatus", &CActorBase::m_createStatus);
    SEntityMember* pos =
        binder.addReplicated<eEntityMember_Vector>("Position", "pos", &CActorBase::m_pos, &CActorBase::m_posHistory);
    pos->setAdvanceHook(posAdvance);
    pos->setResetHook(posReset);
    pos->setUpdateHook(posUpdate);
    SEntityMember* orient = binder.addReplicated<eEntityMember_EulerAngles>(
        "Orientation", "orient", &CActorBase::m_orient, &CActorBase::m_orientHistory);
    orient->setAdvanceHook(orientAdvance);
    orient->setResetHook(orientReset);
    orient->setUpdateHook(orientUpdate);
    binder.addRemoteCall("Warp", "CActorBase_CRPC_warpTo", &CActorBase::m_warpCall);
    binder.add<eEntityMember_Float>("Process radius", "processRadius", &CActorBase::m_processRadius);
    binder.add<eEntityMember_EventCommand>("Damage filter event", "damageFilterEvent",
                                           &CActorBase::m_damageFilterEvent);
    binder.add<eEntityMember_Bool>("Others may rest on it", "restOnActorValid", &CActorBase::m_restOnActorValid);
  }
  MirtoVirtualMachine::declareClass("CActorBase", "CEntity", static_cast<int32_t>(sizeof(CActorBase)));
  MirtoVirtualMachine::declareForwardClass("CActor");
  MirtoVirtualMachine::declareForwardClass("CRoom");
  MirtoVirtualMachine::declareForwardClass("SDamageInfo");
  registerMirtoNatives();
}

// ---------------------------------------------------------------- enabling and set-up

void CActorBase::setEnabled(bool enable) {
  if (!enable) {
    // Deactivation comes before the status change, so an override of deactivate still sees the
    // actor as created.
    if ((m_flags & kActorFlagActive) != 0) deactivate(0);
    stopResting();
    dropRestingActors();
    m_createStatus = kActorNotCreated;
    if (m_bspNode != -1) actorHost().unlinkFromBsp(this);
    return;
  }
  m_createStatus = kActorCreated;
  // An actor that is already linked stays linked: enabling twice must not
  // take a set-up actor out of the world.
  if (m_setupState == kActorSetUp) {
    // Only a set-up actor is linked. One enabled earlier just records its status, and runSetup
    // calls setEnabled again once set-up has succeeded.
    if (m_bspNode == -1) actorHost().linkIntoBsp(this);
  } else if (m_bspNode != -1) {
    actorHost().unlinkFromBsp(this);
  }
}

bool CActorBase::setup(String& error, CStrList* warnings) {
  makeOrientConsistent();
  if (m_attachParent != nullptr) {
    CActorBase* parent = m_attachParent;
    // A copy, so the name passed on stays valid even if attaching rewrites the child's own tag
    // name.
    const String tag(m_attachTagName.c_str());
    if (!tag.isEmpty()) {
      attachActorToTag(parent, this, tag.c_str(), false);
    } else {
      parent->attachActor(this);
    }
  }
  m_flags &= ~kActorFlagActive;
  m_visibleFrame = actorHost().getFrameNumber() - 999;
  if (getClassType()->isDeprecated() && warnings != nullptr) {
    warnings->addf("Actor class '%s' is deprecated.  Please find another solution.", getClassName());
  }
  if (!m_damageFilterEvent.resolve(error)) return false;
  resetNetHistories();
  return true;
}

// The state must become kActorSetUp before setEnabled is called, or a created actor would take the
// branch that keeps it out of the BSP. On failure setEnabled is not called, and the box of 6 feet
// a side replaces whatever bounds set-up left.
bool CActorBase::runSetup(String& error, CStrList* warnings) {
  m_setupState = kActorInSetup;
  if (!setup(error, warnings)) {
    m_setupState = kActorSetupFailed;
    setBounds(CBoundingBox(CVector(-3, -3, -3), CVector(3, 3, 3)));
    return false;
  }
  m_setupState = kActorSetUp;
  setEnabled(isCreated());
  return true;
}

void CActorBase::setupOrDie() {
  CStrList warnings;
  String error;
  if (!runSetup(error, &warnings)) FATAL_ERROR("Cant' setup actor %s.  %s", m_name, error.c_str());
}

// Set-up runs before the warp, so a class's setup sees the actor's default position, not the
// requested one. Every failure returns null and discards the error text and the warnings.
CActorBase* spawnActorOfType(const char* className, const CVector& position) {
  String error;
  CEntity* entity = createEntityByNameGlobal(className, error);
  if (entity == nullptr) return nullptr;
  CActorBase* actor = entityCast<CActorBase>(entity);
  if (actor == nullptr) {
    delete entity;
    return nullptr;
  }
  CActorHost& host = actorHost();
  host.nameActorDefault(actor);
  host.registerActor(actor);
  CStrList warnings;
  if (!actor->runSetup(error, &warnings)) {
    host.unregisterActor(actor);
    actor->destroy();
    return nullptr;
  }
  const CEulerAngles zero(0.0f, 0.0f, 0.0f);
  actor->warpToEuler(position, zero);
  return actor;
}

// With tellGame false the host's unregisterActor is skipped, but the destructor still takes the
// actor off the game list and the actor array.
void destroyActor(CActorBase* actor, bool tellGame) {
  if (actor == nullptr) return;
  if (tellGame) actorHost().unregisterActor(actor);
  actor->destroy();
}

void CActorBase::destroy() { delete this; }

// ---------------------------------------------------------------- the game's list

void CActorBase::appendToGameList(CActorBase** head) {
  // Leaving first is needed even when the list is the same. With A then B, appending A again gives
  // B then A; without this step the walk would end at B and link it back to A, making a loop.
  removeFromGameList();
  CActorBase** link = head;
  while (*link != nullptr) link = &(*link)->m_gameListNext;
  *link = this;
  // The back link holds the address of the pointer that leads here, either the head or the
  // previous actor's next field, so removal needs neither the head nor a search. The head variable
  // must therefore outlive the actor's membership.
  m_gameListBackLink = link;
  m_gameListNext = nullptr;
}

void CActorBase::removeFromGameList() {
  if (m_gameListBackLink == nullptr) return;
  *m_gameListBackLink = m_gameListNext;
  if (m_gameListNext != nullptr) m_gameListNext->m_gameListBackLink = m_gameListBackLink;
  m_gameListNext = nullptr;
  m_gameListBackLink = nullptr;
}

// Only marks the actor and tells the host; the object stays valid until the host deletes it.
void CActorBase::requestDelete() {
  m_flags |= kActorFlagDeleteRequested;
  actorHost().setDeletionsPending();
}

// ---------------------------------------------------------------- bounds and rooms

void CActorBase::setBounds(const CBoundingBox& box) {
  m_bounds = box;
  m_bounds.ensureMinimumSize(0.01f);
  m_boundingSphereRadius = getBoxHalfDiagonal(m_bounds);
  updateBoundsCentre();
}

// The local centre turns with the actor: a centre of (0, 4, 0) on an unrotated actor at (10, 0, 0)
// gives (10, 4, 0).
void CActorBase::updateBoundsCentre() {
  CVector centre;
  m_bounds.getCenter(centre);
  CVector rotated;
  dirMat.multiplyVector(rotated, centre);
  m_boundsCentre = m_pos + rotated;
  if (m_bspNode != -1) actorHost().relinkInBsp(this);
}

void CActorBase::setRoomList(const int32_t* rooms, int32_t count) {
  // The check comes before the copy because the array is fixed at kActorMaxRooms entries. A count
  // of 0 empties the list without reading the pointer.
  if (count < 0 || count > kActorMaxRooms) {
    FATAL_ERROR("CActorBase::setRoomList - actor %s overlaps %d rooms (at most %d)", m_name, count, kActorMaxRooms);
    return;
  }
  for (int32_t i = 0; i < count; ++i) m_roomList[i] = rooms[i];
  m_roomCount = count;
}

void CActorBase::getAimPoint(CVector& out) {
  CVector tags[kActorMaxTags];
  if (getTagCount(tags, kActorMaxTags) > 0) {
    out = tags[0];
    return;
  }
  out = m_boundsCentre;
}

void CActorBase::markVisible() { m_visibleFrame = actorHost().getFrameNumber(); }

bool CActorBase::wasVisibleWithin(int32_t frames) const {
  return actorHost().getFrameNumber() - m_visibleFrame <= frames;
}

// ---------------------------------------------------------------- frames of reference

CVector CActorBase::bodyToWorld(const CVector& point) const {
  if (!point.isFinite()) return CVector(0, 0, 0);
  return CVector(dirMat.getRow(0).dot(point), dirMat.getRow(1).dot(point), dirMat.getRow(2).dot(point)) + m_pos;
}

// Undoes bodyToWorld by subtracting the position and multiplying by the transpose, which is the
// inverse only while dirMat is a pure rotation. With rows (0,0,1), (0,1,0), (-1,0,0) and position
// (10,0,0), local (1,2,3) maps to (13,2,-1), and the columns bring it back to (1,2,3).
CVector CActorBase::worldToBody(const CVector& point) const {
  if (!point.isFinite()) return CVector(0, 0, 0);
  const CVector d = point - m_pos;
  return CVector(dirMat.getColumn(0).dot(d), dirMat.getColumn(1).dot(d), dirMat.getColumn(2).dot(d));
}

CVector CActorBase::bodyToInertial(const CVector& point) const {
  if (!point.isFinite()) return CVector(0, 0, 0);
  CVector out;
  dirMat.multiplyVector(out, point);
  return out;
}

CVector CActorBase::inertialToBody(const CVector& point) const {
  if (!point.isFinite()) return CVector(0, 0, 0);
  return CVector(dirMat.getColumn(0).dot(point), dirMat.getColumn(1).dot(point), dirMat.getColumn(2).dot(point));
}

CVector CActorBase::inertialToWorld(const CVector& point) const {
  if (!point.isFinite()) return CVector(0, 0, 0);
  return point + m_pos;
}

CVector CActorBase::worldToInertial(const CVector& point) const {
  if (!point.isFinite()) return CVector(0, 0, 0);
  return point - m_pos;
}

void CActorBase::getVelocityFromTransform(CVector& out) {
  CVector velocity;
  getInertialVelocity(velocity);
  // A velocity is a direction, so it is only rotated; worldToBody would wrongly subtract the
  // position.
  out = inertialToBody(velocity);
}

// ---------------------------------------------------------------- per-frame and simple operations

void CActorBase::process(float) {}
void CActorBase::think(float) {}

void CActorBase::processMembers(float frameTime) {
  CEntityClassType* entry = getClassType();
  for (int32_t i = 0; i < entry->getMemberCount(); ++i) {
    SEntityMember* member = entry->getMember(i);
    // Both tests are needed, since a member can carry the replicated flag and still be barred from
    // replication. Members come from the object's own class entry, so those of derived classes are
    // included.
    if ((member->flags & kEntityMemberReplicated) == 0 || (member->flags & kEntityMemberNoReplication) != 0) continue;
    if (member->updateHook != nullptr) member->updateHook(this, member, frameTime);
  }
}

void CActorBase::activate() { m_flags |= kActorFlagActive; }
void CActorBase::deactivate(int32_t) { m_flags &= ~kActorFlagActive; }
int32_t CActorBase::getPriority() { return m_priority; }
void CActorBase::freeze() { m_flags |= kActorFlagFrozen; }
void CActorBase::unfreeze() { m_flags &= ~kActorFlagFrozen; }
void CActorBase::updateBounds() {}
int32_t CActorBase::getPlayerIndex() { return -1; }
void CActorBase::setPlayerIndex(int32_t) {}
void CActorBase::precacheTextures(uint8_t) {}
void CActorBase::setTextureCacheState(int32_t) {}
int32_t CActorBase::addToDisplayList(IDisplayList*) { return 0; }
void CActorBase::drawGizmo(void*, void*) {}
bool CActorBase::onContacts(int32_t, SHitInfo*) { return false; }
bool CActorBase::isCarryable() { return false; }
void CActorBase::onWorldChanged(const CVector&, float) {}
void CActorBase::carryHookB(void*, void*) {}
void CActorBase::carryHookC(void*, void*) {}
void CActorBase::carryHookD(void*) {}
void CActorBase::onPickedUp(CActorBase*) {}
void CActorBase::onDropped(const CVector*) {}
void CActorBase::carryHookE(void*, void*) {}
const char* CActorBase::getCarryTagName(int32_t) { return "unknown"; }
void CActorBase::attachNotify() {}
void CActorBase::detachNotify(CActorBase*) {}
IActorBody* CActorBase::getBody(int32_t) { return nullptr; }

// This centre is in the actor's local frame, unlike getBoundsCenter, which answers in world space.
void CActorBase::getCenterOfMass(CVector& out) { m_bounds.getCenter(out); }

// An attached actor turns with its parent, so the parent is asked before any body of its own, up
// to the root of the attach tree.
void CActorBase::getAngularVelocity(CVector& out) {
  if (m_attachParent != nullptr) {
    m_attachParent->getAngularVelocity(out);
    return;
  }
  if (IActorBody* body = getBody(0)) {
    body->getAngularVelocity(out);
    return;
  }
  out.clear();
}

void CActorBase::getVelocityAt(CVector& out, const CVector& worldPoint) {
  CVector linear;
  getInertialVelocity(linear);
  CVector angular;
  getAngularVelocity(angular);
  // Adds the speed due to spin at that distance from the actor's position. Turning at 1 radian per
  // second about y, a point 2 feet along x gains (0,1,0) x (2,0,0) = (0,0,-2) feet per second.
  out = linear + angular.crossProduct(worldPoint - m_pos);
}

// Without a body the mass is 0, so check before dividing by it.
float CActorBase::getMass() {
  IActorBody* body = getBody(0);
  return body != nullptr ? body->getMass() : 0.0f;
}

void CActorBase::setVelocity(const CVector&) {}
void CActorBase::addImpulse(const CVector&, const CVector&) {}
void CActorBase::getPos(CVector& out) { out = m_pos; }
int32_t CActorBase::getTagCount(CVector*, int32_t) { return 0; }
bool CActorBase::isDynamic() { return false; }
void CActorBase::getBoundsCenter(CVector& out) { out = m_boundsCentre; }
IActorModel* CActorBase::getModelInstance() { return nullptr; }
IActorModel* CActorBase::getDeformableModelInstance() { return nullptr; }
CActorBase* CActorBase::whoIsCarryingMe() { return nullptr; }
bool CActorBase::isHidden() { return false; }

void CActorBase::getInertialVelocity(CVector& out) {
  if (m_attachParent != nullptr) {
    // The parent's velocity is taken at this actor's position, so a child away from the parent's
    // centre also gets the sweep of its turning. getVelocityAt calls back here on the parent,
    // climbing until an actor without a parent.
    m_attachParent->getVelocityAt(out, m_pos);
    return;
  }
  if (IActorBody* body = getBody(0)) {
    body->getLinearVelocity(out);
    return;
  }
  out.clear();
}

void CActorBase::setProcessRadius(float radius) {
  // A negative radius, or one that is not a number, fails the comparison and leaves the old value.
  if (radius >= 0.0f) m_processRadius = radius;
}

int32_t CActorBase::startTrackedEffect(const char* effectName) {
  // Hands over the addresses of the position and matrix, not copies, so the effect can follow the
  // actor; they are valid only while the actor lives.
  return actorHost().startTrackedEffect(effectName, &m_pos, &dirMat);
}

int32_t CActorBase::startSfxTracked(const char* sampleName) {
  return actorHost().startSfxTracked(sampleName, &m_pos, this);
}

// ---------------------------------------------------------------- events

bool CActorBase::getHurt(SDamageInfo* damage) {
  if (isCreated()) {
    // The two 4-byte references fill the 8 argument bytes the event was declared with, in
    // prototype order: actor, then damage. The call's outcome is not read, so a handler cannot
    // veto the damage through it.
    uint32_t block[2] = {getActorScriptRef(this), actorHost().getDamageInfoRef(damage)};
    m_damageFilterEvent.call(block, sizeof block, nullptr);
  }
  return true;
}

namespace {

bool isEventBound(const CEventCommand* event) {
  if (event == nullptr) return false;
  const char* name = event->getFunctionName();
  // A name alone is not enough; the state must also have reached kConstantTrue.
  return name != nullptr && name[0] != '\0' && event->getState() >= CEventBase::kConstantTrue;
}

// An actor's events run on the main thread: a job that learns of something
// (a physics contact) queues it. Checked before the binding, so that an
// event no level binds still finds a caller in the wrong place.
void checkEventThread(const char* operation) {
  if (CJobQueue::isRunningJob()) fatalError("%s - an actor event fired inside a job", operation);
}

}  // namespace

void CActorBase::fireEvent(CEventCommand* event) {
  checkEventThread("CActorBase::fireEvent");
  if (!isEventBound(event)) return;
  uint32_t block[1] = {getActorScriptRef(this)};
  event->call(block, sizeof block, nullptr);
}

int32_t CActorBase::fireEventWithArg(CEventCommand* event) {
  checkEventThread("CActorBase::fireEventWithArg");
  if (!isEventBound(event)) return 0;
  // The second word starts at 0 and is overwritten in place by the handler. A result of 0 can
  // therefore also mean an unbound event, and -1 can be either a failed call or the handler's own
  // answer.
  uint32_t block[2] = {getActorScriptRef(this), 0};
  if (!event->call(block, sizeof block, nullptr)) return -1;
  return static_cast<int32_t>(block[1]);
}
