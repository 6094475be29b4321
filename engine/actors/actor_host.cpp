/*
 * Keeps the host through which actors reach the game, and the table of functions that tie them to
 * the world. s_host is never null: until a game installs its host, and again after null is
 * installed, it points to s_noHost, whose defaults do nothing or answer zero, false or null. The
 * BSP and segment defaults instead forward to s_worldLinks when the matching function is set.
 */
#include "actors/actor_host.h"

#include "actors/actor_base.h"
#include "base/core/seam_registry.h"
#include "script/script_vm.h"

namespace {

// One descriptor serves both directions, so a reference is resolved with the same type it was made
// with.
const SMirtoObjectType kDamageInfoScriptType = {"SDamageInfo", nullptr};

// The stand-in while no game is installed: every default of CActorHost.
class CNoActorHost final : public CActorHost {};

CNoActorHost s_noHost;
SActorWorldLinks s_worldLinks = {nullptr, nullptr, nullptr, nullptr};
CActorHost* s_host = &s_noHost;

}  // namespace

CActorHost& actorHost() { return *s_host; }

// Keeps the pointer and not a copy, so the host must live until another call replaces it.
void setActorHost(CActorHost* host) { s_host = host != nullptr ? host : &s_noHost; }

// The lambda reads s_host when it is called, so it reports the state at that moment and not at
// registration.
const CSeamRegistration kActorHostSeam("the actor host", [] { return s_host != &s_noHost; });

int32_t CActorHost::getFrameNumber() { return 0; }
bool CActorHost::isLevelRunning() { return false; }
CActorBase* CActorHost::findActorByName(const char*) { return nullptr; }
void CActorHost::nameActorDefault(CActorBase*) {}
void CActorHost::registerActor(CActorBase*) {}
void CActorHost::unregisterActor(CActorBase*) {}
void CActorHost::removeFromActorArray(CActorBase*) {}
// Not an empty default: without a game the actor is still switched directly.
void CActorHost::enableActor(CActorBase* actor, bool enable) {
  if (actor != nullptr) actor->setEnabled(enable);
}
void CActorHost::setDeletionsPending() {}
void CActorHost::queueContact(const SHitInfo&) {}
void CActorHost::newDamageId(SDamageInfo*) {}

uint32_t CActorHost::getDamageInfoRef(SDamageInfo* damage) {
  return MirtoVirtualMachine::getObjectRef(damage, 0, &kDamageInfoScriptType);
}

SDamageInfo* CActorHost::resolveDamageInfo(uint32_t ref) {
  return static_cast<SDamageInfo*>(MirtoVirtualMachine::getObject(ref, &kDamageInfoScriptType));
}

// Copies the table, so the caller's struct may be temporary. Null removes all four functions.
void setActorWorldLinks(const SActorWorldLinks* links) {
  s_worldLinks = links != nullptr ? *links : SActorWorldLinks{nullptr, nullptr, nullptr, nullptr};
}

// Only link is looked at to decide whether the table counts as installed.
const CSeamRegistration kActorLinksSeam("the actors' world links", [] { return s_worldLinks.link != nullptr; });

void CActorHost::linkIntoBsp(CActorBase* actor) {
  if (s_worldLinks.link != nullptr) s_worldLinks.link(actor);
}
void CActorHost::relinkInBsp(CActorBase* actor) {
  if (s_worldLinks.relink != nullptr) s_worldLinks.relink(actor);
}
void CActorHost::unlinkFromBsp(CActorBase* actor) {
  if (s_worldLinks.unlink != nullptr) s_worldLinks.unlink(actor);
}
uint32_t CActorHost::getRoomRef(int32_t) { return 0; }
bool CActorHost::querySegment(const CVector& start, const CVector& delta, const CActorBase* ignore,
                              uint32_t optionWord, float& fraction) {
  // Without the function nothing is hit, and fraction keeps the caller's value.
  return s_worldLinks.querySegment != nullptr &&
         s_worldLinks.querySegment(start, delta, ignore, optionWord, fraction);
}
int32_t CActorHost::startTrackedEffect(const char*, const CVector*, const CMatrix*) { return 0; }
int32_t CActorHost::startSfxTracked(const char*, const CVector*, const CActorBase*) { return 0; }
void CActorHost::pushMini3DTransform(const CVector&, const CMatrix&) {}
void CActorHost::drawDebugCross(const CVector&, float, uint32_t) {}
