/*
 * Gives an invisible box both a physics body and an answer to collision queries. setup derives the
 * bounds and a single box geom from size, so size must be final before it runs; moveTo then
 * carries the geom along through placeGeoms. Queries enter through collidesWith, which writes the
 * class filter into the query's record, turns away unanswered classes and queries that ignore a
 * fish or a boat, and leaves the hit itself to the actor's model test.
 */
#include "fishing/snag_volume.h"

#include <cstring>
#include <new>

#include "base/core/fatal_error.h"
#include "base/core/engine_string.h"
#include "collision/actor_query.h"
#include "entity/entity_class.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "physics/physics_manager.h"
#include "physobj/geom_container.h"
#include "physobj/geom_desc.h"

namespace {

CEntity* makeSnagVol() { return new CSnagVol(); }

// The query record names no owner; the actor a query leaves out of its own
// sweep is its owner, so a fish or a boat is found among the ignored actors.
bool isOwnedByFishOrBoat(const CCollision& q) {
  const uint32_t fish = g_entityClass_CFish.getNameHash();
  const uint32_t boat = g_entityClass_CBoat.getNameHash();
  // The loop stops at kQueryMaxIgnoredActors even if the count is larger, and an empty slot is
  // skipped rather than ending the search.
  for (int32_t i = 0; i < q.ignoreCount && i < kQueryMaxIgnoredActors; ++i) {
    CActorBase* actor = q.ignoreActors[i];
    if (actor == nullptr) continue;
    if (entityDynamicCast(actor, fish) != nullptr || entityDynamicCast(actor, boat) != nullptr) return true;
  }
  return false;
}

}  // namespace

CEntityClassType& CSnagVol::s_classType = g_entityClass_CSnagVol;

CSnagVol::CSnagVol() : size(5, 5, 5), offset(0, 0, 0) {}

CEntityClassType* CSnagVol::getClassType() const { return &s_classType; }

void CSnagVol::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeSnagVol);
  setStartupEntityClassSize(s_classType, sizeof(CSnagVol));
  // The property list is built once: a repeat call finds members present and does not enter the
  // parent's properties or Size again.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CSnagVol prototype;
    TEntityMemberBinder<CSnagVol> binder(s_classType, prototype);
    binder.add<eEntityMember_Vector>("Size", "size", &CSnagVol::size);
  }
}

CSnagVol::~CSnagVol() { delete geoms; }

void CSnagVol::setEnabled(bool enable) {
  if (geoms != nullptr) {
    if (enable) {
      geoms->enable();
    } else {
      geoms->disable();
    }
  }
  CActor::setEnabled(enable);
}

void CSnagVol::placeGeoms() {
  // A move made before setup has built the box finds no geoms and has nothing to place.
  if (geoms == nullptr || geoms->getGeomCount() < 1 || geoms->getFirstGeom() == nullptr) return;
  const CMatrix& r = dirMat;
  const CVector& p = getPosition();
  // Each rotation row times offset, added to the position, gives the world point; with the
  // constructor's zero offset that is the position itself.
  const CVector at(p.x + r.m[0][0] * offset.x + r.m[0][1] * offset.y + r.m[0][2] * offset.z,
                   p.y + r.m[1][0] * offset.x + r.m[1][1] * offset.y + r.m[1][2] * offset.z,
                   p.z + r.m[2][0] * offset.x + r.m[2][1] * offset.y + r.m[2][2] * offset.z);
  geoms->setPosition(at);
  geoms->setRotation(&r.m[0][0]);
}

bool CSnagVol::moveTo(const CVector* position, const CMatrix* rotation) {
  const bool moved = CActor::moveTo(position, rotation);
  placeGeoms();
  return moved;
}

bool CSnagVol::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // For size (10, 2, 4) the bounds run from (-5, -0.1, -2) to (5, 2.1, 2): centred in x and z,
  // with a 0.1-foot margin below and above.
  setBounds(CBoundingBox(CVector(-size.x / 2.0f, -0.1f, -size.z / 2.0f),
                         CVector(size.x / 2.0f, size.y + 0.1f, size.z / 2.0f)));
  setFlags((getFlags() & ~(kActorFlagListedForView | kActorFlagInActiveSet)) | kActorFlagCollidable);
  // A repeated setup reuses the container; the destructor frees it, also when creating the box
  // fails below.
  if (geoms == nullptr) {
    geoms = new (std::nothrow) CGeomContainer;
    if (geoms == nullptr) FATAL_ERROR("CSnagVol::setup - Out of memory allocating geomX");
  }
  // One box over the volume, standing on the origin.
  SGeomDesc desc;
  desc.kind = kGeomDescBox;
  desc.centre = CVector(offset.x, offset.y + size.y / 2.0f, offset.z);
  desc.size = size;
  CVector centre;
  String message;
  if (!geoms->createFromDescs(1, &desc, nullptr, CPhysics::weightToMass(kGeomWeight), kGeomCategoryBits,
                              kGeomCollideBits, centre, message)) {
    error = message;
    return false;
  }
  geoms->setActor(this);
  placeGeoms();
  geoms->enable();
  return true;
}

bool CSnagVol::answersClass(int32_t collisionClass) {
  switch (collisionClass) {
    case 0:
    case 2:
    case 5:
    case 8:
    case 12:
      return true;
    default:
      return false;
  }
}

bool CSnagVol::collidesWith(ICollisionQuery* query) {
  if (query == nullptr) return false;
  bool fishOrBoat = false;
  // The filter is written before the class test, so a query refused further down still leaves with
  // it. A query of another type has no record to reach here, and only its class and the model test
  // decide.
  if (auto* wrapped = dynamic_cast<CActorCollisionQuery*>(query)) {
    // Added once: a sweep asking many volumes would otherwise grow the
    // filter past its 127 characters.
    CCollision& q = wrapped->getCollision();
    if (std::strstr(q.classFilter, kIgnoredClasses) == nullptr) q.addClassFilter(kIgnoredClasses);
    fishOrBoat = isOwnedByFishOrBoat(q);
  }
  if (!answersClass(static_cast<int32_t>(query->getOptionWord()))) return false;
  if (fishOrBoat) return false;
  return collidesWithModel(query);
}
