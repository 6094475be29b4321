/*
 * Supplies wind to the rest of the engine from actors whose direction is fixed by two angles and
 * whose strength is redrawn at random. updateWindVector turns the angles and the actor's rotation
 * into the stored vector; process and getWind then change only its length. Queries go through
 * gameWindAt, which prefers the actor it is handed and falls back to s_globalWind.
 * installGlobalWind connects that path to the game base, the bone simulation, the portal set's
 * update and the global script functions. Script calls on a single actor arrive through the native
 * functions and end in the same setters.
 */
#include "level_actors/wind_actor.h"

#include "base/math/angles.h"
#include "base/math/random.h"
#include "base/math/xform.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "level_actors/bone_sim_actor_base.h"
#include "actors/actor_script.h"
#include "script/script_vm.h"
#include "world/portal_set.h"
#include "world/portal_set_script.h"

CEntityClassType& CWindActor::s_classType = g_entityClass_CWindActor;
CWindActor* CWindActor::s_globalWind = nullptr;

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
constexpr uint32_t kWindBoxColour = 0x20808000;

CEntity* makeWindActor() { return new CWindActor(); }

// Resolves argument 0, the actor the script method was called on. A reference that is null or
// names another kind of actor sets the script's null-object error, and the null result makes the
// calling native skip its setter.
CWindActor* windOf(CMirtoArgs& args, const char* method) {
  auto* wind = dynamic_cast<CWindActor*>(getActorFromScriptRef(args.getRaw(0)));
  if (wind == nullptr) setNullObjectError("CWindActor", method);
  return wind;
}

void nativeSetHeading(CMirtoArgs& args) {
  if (CWindActor* w = windOf(args, "setHeading")) w->setHeading(args.getFloat(4));
}
void nativeSetPitch(CMirtoArgs& args) {
  if (CWindActor* w = windOf(args, "setPitch")) w->setPitch(args.getFloat(4));
}
void nativeSetMagnitudeMax(CMirtoArgs& args) {
  if (CWindActor* w = windOf(args, "setMagnitudeMax")) w->setMagnitudeMax(args.getFloat(4));
}
void nativeSetMagnitudeMin(CMirtoArgs& args) {
  if (CWindActor* w = windOf(args, "setMagnitudeMin")) w->setMagnitudeMin(args.getFloat(4));
}

// dynamic_cast gives null both for a null first and for an actor of another class, so either case
// falls through to the default wind. When false is returned, out is left untouched.
bool gameWindAt(CActorBase* first, const CVector& point, CVector& out) {
  if (auto* wind = dynamic_cast<CWindActor*>(first)) return wind->getWind(point, out);
  if (CWindActor::s_globalWind != nullptr) return CWindActor::s_globalWind->getWind(point, out);
  return false;
}

}  // namespace

CEntityClassType* CWindActor::getClassType() const { return &s_classType; }

bool CWindActor::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Cleared after the base set-up, so that flags set there cannot bring the actor back into view
  // or collision.
  setFlags(getFlags() & ~(kActorFlagListedForView | kActorFlagCollidable));
  // Centred on x and z but starting at y 0: the default size 5, 9, 5 gives (-2.5, 0, -2.5) to
  // (2.5, 9, 2.5).
  setBounds(CBoundingBox(CVector(-triggerSize.x / 2, 0, -triggerSize.z / 2),
                         CVector(triggerSize.x / 2, triggerSize.y, triggerSize.z / 2)));
  updateWindVector();
  return true;
}

// Linear blend of the two limits: limits 1 and 4 with a draw of 0.5 give 2.5. The setters do not
// compare the limits, and a minimum above the maximum still blends, 5 and 2 giving 3.5.
float CWindActor::drawStrength() const { return magMin + (magMax - magMin) * randomUnit(); }

void CWindActor::process(float) { wind.setLength(drawStrength()); }

int32_t CWindActor::addToDisplayList(IDisplayList* list) {
  addBoundsMeshToDisplayList(list, kWindBoxColour);
  return 1;
}

bool CWindActor::getWind(const CVector&, CVector& out) const {
  out = wind;
  // Rescales the copy, so a query leaves the stored vector alone and two queries in one frame can
  // differ in strength.
  out.setLength(drawStrength());
  return true;
}

void CWindActor::updateWindVector() {
  CXform yaw, tilt, both;
  yaw.setRotationY(heading * kDegreesToRadians);
  tilt.setRotationX(pitch * kDegreesToRadians);
  yaw.multiply(both, tilt);
  CEulerAngles angles;
  both.getEulerAngles(angles);
  CVector direction;
  orientToDelta(direction, angles);
  // With magMax 0 the stored vector becomes zero and holds no direction, so process and getWind
  // keep giving zero until a later call here runs with a larger maximum.
  direction.setLength(magMax);
  // The actor's rotation enters the wind only here; turning the actor afterwards has no effect on
  // the wind until the next call.
  wind = bodyToInertial(direction);
}

void CWindActor::setHeading(float degrees) {
  // The range test is written as a negation so that NaN, for which both comparisons are false, is
  // refused too. The other setters do the same.
  if (!(degrees >= 0.0f && degrees <= 360.0f)) return;
  heading = degrees;
  updateWindVector();
}

void CWindActor::setPitch(float degrees) {
  if (!(degrees >= -180.0f && degrees <= 180.0f)) return;
  pitch = degrees;
  updateWindVector();
}

void CWindActor::setMagnitudeMax(float magnitude) {
  if (!(magnitude >= 0.0f)) return;
  magMax = magnitude;
  updateWindVector();
}

void CWindActor::setMagnitudeMin(float magnitude) {
  if (!(magnitude >= 0.0f)) return;
  magMin = magnitude;
  // Recomputing puts the stored wind back at length magMax; the new minimum shows at the next
  // random draw.
  updateWindVector();
}

bool CWindActor::levelWindAt(const CVector& point, CVector& out) {
  CActorBase* first = g_game != nullptr && g_game->getWindActorCount() > 0 ? g_game->getWindActor(0) : nullptr;
  return gameWindAt(first, point, out);
}

void CWindActor::installGlobalWind() {
  // A repeated call keeps the existing actor and its settings, and only makes the connections
  // below again.
  if (s_globalWind == nullptr) {
    s_globalWind = new CWindActor();
    // The default actor never goes through setup, so the flags are cleared and the vector computed
    // by hand.
    s_globalWind->setFlags(s_globalWind->getFlags() & ~(kActorFlagListedForView | kActorFlagCollidable));
    s_globalWind->updateWindVector();
  }
  CGameBase::s_windAt = gameWindAt;
  setBoneSimWindSource(levelWindAt);
  // The per-frame update is connected only if the portal set already exists at this point.
  if (gPortalSet != nullptr) {
    gPortalSet->updateGlobalWind = [](float dt) {
      if (s_globalWind != nullptr) s_globalWind->process(dt);
    };
  }
  // The hooks are copied, changed and written back, so entries other than these four keep their
  // values. Each lambda tests s_globalWind when called, which makes it do nothing after
  // destroyGlobalWind.
  SPortalSetScriptHooks hooks = getPortalSetScriptHooks();
  hooks.setGlobalWindHeading = [](float a) {
    if (s_globalWind != nullptr) s_globalWind->setHeading(a);
  };
  hooks.setGlobalWindPitch = [](float a) {
    if (s_globalWind != nullptr) s_globalWind->setPitch(a);
  };
  hooks.setGlobalWindMagnitudeMax = [](float m) {
    if (s_globalWind != nullptr) s_globalWind->setMagnitudeMax(m);
  };
  hooks.setGlobalWindMagnitudeMin = [](float m) {
    if (s_globalWind != nullptr) s_globalWind->setMagnitudeMin(m);
  };
  setPortalSetScriptHooks(hooks);
}

void CWindActor::destroyGlobalWind() {
  delete s_globalWind;
  // The installed hooks and gameWindAt stay connected and rely on this null to see that the actor
  // is gone.
  s_globalWind = nullptr;
}

void CWindActor::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeWindActor);
  setStartupEntityClassSize(s_classType, sizeof(CWindActor));
  // Members are added only while the class has none, so calling this again does not list the
  // properties twice.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CWindActor prototype;
    TEntityMemberBinder<CWindActor> b(s_classType, prototype);
    b.add<eEntityMember_Vector>("Size", "triggerSize", &CWindActor::triggerSize);
    b.add<eEntityMember_Float>("Horizontal Angle", "heading", &CWindActor::heading);
    b.add<eEntityMember_Float>("Vertical Angle", "pitch", &CWindActor::pitch);
    b.add<eEntityMember_Float>("Force Magnitude", "magMax", &CWindActor::magMax);
    b.add<eEntityMember_Float>("Fluxuation", "magMin", &CWindActor::magMin);
  }
  using VM = MirtoVirtualMachine;
  VM::declareClass("CWindActor", "CActor", 0);
  VM::declareNative("CWindActor", "void setHeading(float angle)", nativeSetHeading);
  VM::declareNative("CWindActor", "void setPitch(float angle)", nativeSetPitch);
  VM::declareNative("CWindActor", "void setMagnitudeMax(float mag)", nativeSetMagnitudeMax);
  VM::declareNative("CWindActor", "void setMagnitudeMin(float mag)", nativeSetMagnitudeMin);
}
