/*
 * Turns a size into a box that stands on the actor's position, and keeps a physics geom and the
 * collision bounds in step with it. Setup builds the geom and, if a filter is set, hooks
 * filterContact into the physics contacts; moves and enabling are then passed on to the geom.
 * Contacts are decided by letsContact and queries by collidesWith, which read the same class and
 * hero settings but apply the class list in opposite ways.
 */
#include "level_actors/barrier.h"

#include "actors/actor_collision.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "base/math/matrix.h"
#include "collision/actor_query.h"
#include "dynamics/geom.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "physics/physics_manager.h"
#include "script/script_vm.h"

CEntityClassType& CBarrier::s_classType = g_entityClass_CBarrier;

namespace {

CEntity* makeBarrier() { return new CBarrier(); }

// The actor a query is made for: the first actor it ignores (queries leave
// out the actor that makes them).
const CActorBase* queryActor(ICollisionQuery* query) {
  // A query of another kind, or one that ignores nobody, counts as made by no actor.
  auto* wrapped = dynamic_cast<CActorCollisionQuery*>(query);
  if (wrapped == nullptr) return nullptr;
  const CCollision& q = wrapped->getCollision();
  return q.ignoreCount > 0 ? q.ignoreActors[0] : nullptr;
}

}  // namespace

CBarrier::~CBarrier() { m_geoms.reset(); }

CEntityClassType* CBarrier::getClassType() const { return &s_classType; }

// Carries the actor's placement over to the geoms, the matrix as nine floats row by row. Must run
// after every change of position, rotation or geomOffset, or contacts happen at the old place.
void CBarrier::placeGeoms() {
  if (m_geoms == nullptr) return;
  m_geoms->setPosition(bodyToWorld(geomOffset));
  float r[9];
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t c = 0; c < 3; ++c) r[3 * row + c] = dirMat.m[row][c];
  m_geoms->setRotation(r);
}

void CBarrier::setEnabled(bool enable) {
  if (m_geoms != nullptr) {
    if (enable)
      m_geoms->enable();
    else
      m_geoms->disable();
  }
  CActor::setEnabled(enable);
}

bool CBarrier::moveTo(const CVector* position, const CMatrix* rotation) {
  const bool moved = CActor::moveTo(position, rotation);
  placeGeoms();
  return moved;
}

bool CBarrier::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  setFlags((getFlags() & ~(kActorFlagListedForView | kActorFlagInActiveSet)) | kActorFlagCollidable);
  // The origin is at the middle of the base, and height gets a tenth extra at both ends: size 5,
  // 5, 5 gives x and z from -2.5 to 2.5 and y from -0.1 to 5.1.
  setBounds(CBoundingBox(CVector(-size.x / 2, -0.1f, -size.z / 2), CVector(size.x / 2, size.y + 0.1f, size.z / 2)));
  if (m_geoms == nullptr) {
    m_geoms = std::make_unique<CGeomContainer>();
    if (m_geoms == nullptr) FATAL_ERROR("CBarrier::setup - Out of memory allocating geomX");
  }
  const CBoundingBox& b = getBounds();
  const float box[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
  String message;
  // This also fills geomOffset, the box centre relative to the actor (2.5 up for a height of 5),
  // so placeGeoms has to come later.
  if (!m_geoms->setupFromModel(nullptr, nullptr, CPhysics::weightToMass(kBarrierWeight), kGeomModeBox, box,
                               kBarrierGeomCategory, kBarrierGeomCollide, geomOffset, message)) {
    error = message;
    return false;
  }
  m_geoms->setActor(this);
  m_geoms->setCallbackData(this);
  // The filter fields are read live on each contact, but whether the callback is installed is
  // decided here, so a first filter set after setup needs another setup to work.
  if (ignoreHeroes || !filterIgnoredClasses.isEmpty() || !filterBaseName.isEmpty())
    m_geoms->setFilterCallback(filterContact);
  placeGeoms();
  m_geoms->enable();
  return true;
}

// Hero and class exclusions come before the name test, so a matching name can't bring a listed
// actor back. With "crate*", "CRATE_7" is blocked because case is ignored, while "boat" passes
// through.
bool CBarrier::letsContact(const CActorBase* actor) const {
  if (actor == nullptr) return true;
  if (ignoreHeroes && isHeroActor(actor)) return false;
  if (!filterIgnoredClasses.isEmpty() && CEntity::isOfType(actor, filterIgnoredClasses.c_str())) return false;
  if (filterBaseName.isEmpty()) return true;
  return simplePatternMatch(filterBaseName.c_str(), actor->getName(), false);
}

bool CBarrier::filterContact(void* barrier, rbxGeom*, rbxGeom* other) {
  if (barrier == nullptr || other == nullptr) return true;
  return static_cast<const CBarrier*>(barrier)->letsContact(rbGeomGetActor(other));
}

bool CBarrier::collidesWith(ICollisionQuery* query) {
  switch (query->getOptionWord()) {
    case 0:
    case 2:
    case 8:
    case 12: {
      const CActorBase* actor = queryActor(query);
      // With "CPlatform" listed, a query carrying a prop passes through, while one carrying a
      // platform, or no actor, goes on to the box test.
      if (actor != nullptr && !filterIgnoredClasses.isEmpty() && !CEntity::isOfType(actor, filterIgnoredClasses.c_str()))
        return false;
      if (actor != nullptr && ignoreHeroes && isHeroActor(actor)) return false;
      return collidesWithModel(query);
    }
    case 4:
      // The class and hero filters are not consulted for this purpose.
      return pushCamera != 0 && collidesWithModel(query);
    default:
      return false;
  }
}

void CBarrier::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeBarrier);
  setStartupEntityClassSize(s_classType, sizeof(CBarrier));
  // Members are added once; a repeated registration finds the count above zero and skips them.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CBarrier prototype;
    TEntityMemberBinder<CBarrier> b(s_classType, prototype);
    b.add<eEntityMember_Vector>("Size", "size", &CBarrier::size);
    b.add<eEntityMember_String>("Ignored Actor Classes", "filterIgnoredClasses", &CBarrier::filterIgnoredClasses);
    b.add<eEntityMember_String>("Actor name filter wildcard", "filterBaseName", &CBarrier::filterBaseName);
    b.add<eEntityMember_Bool>("Ignore Heroes", "ignoreHeroes", &CBarrier::ignoreHeroes);
    b.add<eEntityMember_Int>("Push camera", "pushCamera", &CBarrier::pushCamera);
  }
  MirtoVirtualMachine::declareClass("CBarrier", "CActor", 0);
}
