/*
 * Runs breakable rigid-body actors: setup finds the definition, buildPhysics makes one body with
 * its geoms, and chunk health decides which parts still show, collide and weigh. refreshChunks
 * turns health into stages and part flags, and bounds, geoms, mass, drawing and collision queries
 * all read those flags. The body stands at the centre of mass while the actor stands at its own
 * origin, so syncBodyToActor and postStep convert between the two in opposite directions. Impulses
 * pile up in m_force and m_torque until the next sub-step takes them. m_geoms stays index for
 * index with the definition's geoms, with null for one that is gone.
 */
#include "physobj/physics_object.h"
#include "physobj/set_breakers.h"

#include <cmath>
#include <cstdio>

#include "actors/actor_host.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "physobj/geom_container.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/jobs/chunk_list.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "dynamics/mass.h"
#include "entity/entity_class.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "network/object_factory_sync.h"
#include "physics/physics_manager.h"
#include "physics/sweep_space.h"
#include "physobj/geom_shape.h"
#include "physobj/physics_object_def.h"
#include "physobj/physics_object_hooks.h"

CEntityClassType& CPhysicsObjectBase::s_classType = g_entityClass_CPhysicsObjectBase;
CEntityClassType& CPhysicsObject::s_classType = g_entityClass_CPhysicsObject;

namespace {

int32_t s_objectCounter = 0;
// While this is set, buildPhysics makes no geoms of its own but takes them from this object, which
// is how a broken-off piece gets its shapes. It must be null again before an ordinary object is
// built.
CPhysicsObjectBase* s_createOwner = nullptr;

constexpr float kRollSpinThreshold = 0.5235988f;  // 30 degrees per second
constexpr float kRollTimerMax = 0.25f;

// The body's rotation is three rows of four floats with the fourth as padding, so m[1][2] lands in
// R[6].
void rotationToBody(const CMatrix& m, float* R) {
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) R[4 * r + c] = m.m[r][c];
    R[4 * r + 3] = 0.0f;
  }
}

CVector toVector(const float* v) { return CVector(v[0], v[1], v[2]); }

// The flag a part shows for the object's state.
uint32_t partFlagFor(const SPhysicsObjectDef& def, const SPhysicsBodyDef& part, uint32_t current,
                     const QXArray<SPhysicsChunkState>& states, bool intact) {
  // Removal is final: the flag is fed back in on each refresh, and this test keeps a removed part
  // from returning.
  if (current == kPartFlagRemoved) return kPartFlagRemoved;
  const uint32_t own = part.flags & ~uint32_t(8);
  if (part.kind != kBodyKindNoChunk) {
    // A part dies with its chunk, and a chunk index outside the state array counts as dead.
    if (part.chunk < 0 || part.chunk >= states.count() || states[part.chunk].alive == 0) return kPartFlagRemoved;
  }
  switch (part.kind) {
    case 1:
    case 2: {
      const SPhysicsChunkDef& chunk = def.chunks[part.chunk];
      // Kind 2 exists at stage 0 alone. Absent, unlike hidden, makes updateBodyState destroy the
      // geom, so the first damage stage ends this shape for good.
      if (part.kind == 2 && states[part.chunk].stage != 0) return kPartFlagAbsent;
      // While the object is intact, a chunk with valueD of 0 or more stays hidden and the parts
      // without a chunk are shown; once it is no longer intact the two swap over.
      return (intact && chunk.valueD >= 0) ? kPartFlagHidden : own;
    }
    case 3:
    case 4:
      // Shown just at its own stage: with third at 2 the part is hidden at stage 1 and shown at 2.
      // Hidden keeps the geom, which a later stage may need.
      return static_cast<int32_t>(states[part.chunk].stage) != part.third ? kPartFlagHidden : own;
    case kBodyKindNoChunk:
      return intact ? own : kPartFlagAbsent;
    default:
      return kPartFlagAbsent;
  }
}

}  // namespace

// ---------------------------------------------------------------- creation

void resetPhysicsObjectCounter() { s_objectCounter = 0; }
int32_t getPhysicsObjectCounter() { return s_objectCounter; }
void setPhysicsObjectCreateOwner(CPhysicsObjectBase* owner) { s_createOwner = owner; }
CPhysicsObjectBase* getPhysicsObjectCreateOwner() { return s_createOwner; }

CPhysicsObjectBase* asPhysicsObject(CEntity* entity) {
  return static_cast<CPhysicsObjectBase*>(entityDynamicCast(entity, CPhysicsObjectBase::s_classType.getNameHash()));
}

// Makes, names, places and sets up an object at run time. Returns null when the class is unknown
// or is not a physics object; the definition is borrowed, not copied.
CPhysicsObjectBase* createPhysicsObject(SPhysicsObjectDef* def, const CVector& position, const CMatrix& rotation,
                                        const char* className) {
  String error;
  CEntity* entity = createEntityByNameGlobal(className != nullptr ? className : "CPhysicsObject", error);
  if (entity == nullptr) return nullptr;
  CPhysicsObjectBase* object = asPhysicsObject(entity);
  if (object == nullptr) {
    // The entity was created but is of another class, and nobody else holds it yet.
    delete entity;
    return nullptr;
  }
  // Has to precede setupOrDie: these objects carry no definition name to look up, and setup fails
  // without a definition.
  object->setDefinition(def);
  char name[32];
  std::snprintf(name, sizeof name, "TPO%d", s_objectCounter++);
  object->setName(name);
  actorHost().registerActor(object);
  object->moveTo(&position, &rotation);
  object->setupOrDie();
  object->setFlags(object->getFlags() | kActorFlagNetworkMade);
  // setup leaves the body disabled, so without this a new piece would hang where it was made.
  object->wakeUp();
  CPacket_ObjectFactorySync::addObject(object, s_createOwner);
  return object;
}

// ---------------------------------------------------------------- life

CPhysicsObjectBase::CPhysicsObjectBase() : m_breakEvent("void <actor>_onBreak(@CPhysicsObject obj)", 4) {}

CPhysicsObjectBase::~CPhysicsObjectBase() { releasePhysics(); }

CEntityClassType* CPhysicsObjectBase::getClassType() const { return &s_classType; }
CEntityClassType* CPhysicsObject::getClassType() const { return &s_classType; }

// Null when the definition has no set or its index is out of range; callers then fall back to
// plain behaviour, such as gravity scale 1 and no sounds. The pointer is into the set's array.
const CPhysicsObjectProperties* CPhysicsObjectBase::getProperties() const {
  if (m_def == nullptr || m_def->set == nullptr) return nullptr;
  const int32_t index = m_def->propertyIndex;
  if (index < 0 || index >= m_def->set->properties.count()) return nullptr;
  return &m_def->set->properties[index];
}

bool CPhysicsObjectBase::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // A definition name wins over one handed in by setDefinition; with no name the handed one stays.
  if (!m_definitionName.isEmpty()) {
    CStrList notes;
    // The lookup needs a list to write to, so a local one stands in when the caller gave none.
    m_def = getPhysicsObjectDefinition(m_definitionName.c_str(), error, warnings != nullptr ? *warnings : notes);
    if (m_def == nullptr) return false;
  }
  if (m_def == nullptr) {
    error = "No physics object definition";
    return false;
  }
  setFlags(getFlags() | kPhysicsObjectFlagHasDefinition);
  if (!buildPhysics(error)) return false;
  if (!m_breakEvent.resolve(error)) return false;
  // process is asked for just when there is something to do each frame; process itself drops the
  // flag again when that ends.
  if (needsProcessing())
    setFlags(getFlags() | kPhysicsObjectFlagProcess);
  else
    setFlags(getFlags() & ~kPhysicsObjectFlagProcess);
  // Objects start asleep, so placed ones cost no simulation until an impulse or a nearby change
  // wakes them.
  if (m_body != nullptr) rbBodyDisable(m_body);
  return true;
}

// Joints go first because they hang on the body, then the geoms, then the body. Pointers are
// nulled and arrays cleared along the way, so a second call finds nothing to do.
void CPhysicsObjectBase::releasePhysics() {
  removeAllJoints();
  for (int32_t i = 0; i < m_geoms.count(); ++i) {
    if (m_geoms[i] != nullptr) rbGeomDestroy(m_geoms[i]);
  }
  m_geoms.clear();
  if (m_body != nullptr) rbBodyDestroy(m_body);
  m_body = nullptr;
  // The views keep the pointer they were built with, so they are replaced before someone asks
  // through a destroyed body.
  m_bodyView = CPhysicsBodyView(nullptr);
  m_hitGeomView = CPhysicsGeomView(nullptr);
  m_partFlags.clear();
}

bool CPhysicsObjectBase::buildPhysics(String& error) {
  // Makes a repeated setup start clean instead of leaving the old body and geoms in the world.
  releasePhysics();
  SPhysicsObjectDef& def = *m_def;
  if (def.geoms.count() == 0) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Object '%s' doesn't have any geoms.  For now, we require every chunk to have a collision part",
                  def.name.c_str());
    error = text;
    return false;
  }
  const CPhysicsObjectProperties* props = getProperties();
  m_accumulatedDamage = 0.0f;
  CPhysics& physics = CPhysics::instance();
  m_body = rbBodyCreate(physics.world);
  m_bodyView = CPhysicsBodyView(m_body);
  rbBodySetActor(m_body, this);
  // The callbacks cast this pointer straight back to CPhysicsObjectBase, so it must be registered
  // as that type.
  rbBodySetCallbackData(m_body, this);
  rbBodySetGravityScale(m_body, props != nullptr ? props->gravityScale : 1.0f);
  rbBodySetPostStepCallback(m_body, postStepCallback);
  rbBodySetForceCallback(m_body, forceCallback);
  m_centerOfMass.clear();

  CPhysicsObjectBase* source = s_createOwner;
  // An object with mass above 1 gives up the heavy bit in its collide mask; one of exactly 1 or
  // less keeps all bits. This applies to geoms made here, as taken-over geoms keep the masks they
  // have.
  const uint32_t collide = def.mass.mass > 1.0f ? ~kPhysicsObjectHeavyBit : 0xFFFFFFFFu;
  m_geoms.setCount(def.geoms.count());
  // Nulling every slot first lets the loop skip entries, and lets a build that fails halfway be
  // cleaned up by releasePhysics.
  for (int32_t i = 0; i < def.geoms.count(); ++i) m_geoms[i] = nullptr;
  // Finds the one round geom that can make a rolling sound: -2 is none seen yet, -1 is none
  // usable. A first sphere at index 0 gives 0, a second gives -1, and a third leaves it at -1.
  m_rollGeom = -2;
  for (int32_t i = 0; i < def.geoms.count(); ++i) {
    const SPhysicsGeomDef& g = def.geoms[i];
    // Indices were checked when the set was linked.
    if (g.body < 0 || g.body >= def.bodies.count()) FATAL_ERROR("CPhysicsObjectBase::buildPhysics - bad chunk part");
    const SPhysicsBodyDef& part = def.bodies[g.body];
    const SPhysicsChunkDef* chunk =
        (part.kind != kBodyKindNoChunk && part.chunk >= 0 && part.chunk < def.chunks.count()) ? &def.chunks[part.chunk]
                                                                                             : nullptr;
    rbxGeom* geom = nullptr;
    if (source != nullptr) {
      // A piece takes just the geoms of chunks marked as leaving. The same index is used on both
      // objects, so piece and source need the same geom order.
      if (chunk == nullptr || chunk->state != kChunkMarkLeaves || i >= source->m_geoms.count()) continue;
      geom = source->m_geoms[i];
      // The source gives up the geom here, so exactly one object destroys it later.
      source->m_geoms[i] = nullptr;
      if (geom == nullptr) continue;
    } else {
      String message;
      geom = createGeomFromDesc(g.desc, physics.sweepSpace, kPhysicsObjectCategory, collide, message);
      if (geom == nullptr) {
        // These names serve the error text alone and stay empty when the model cannot be looked
        // up.
        const char* partName = "";
        const char* modelName = "";
        if (def.set != nullptr && g.model >= 0 && g.model < def.set->models.count()) {
          modelName = def.set->models[g.model].name.c_str();
          if (IPhysicsModelSource* models = getPhysicsModelSource())
            partName = models->getCollisionPartName(def.set->models[g.model].model, g.collisionPart);
        }
        char text[512];
        std::snprintf(text, sizeof text, "Error creating geom for collision part %s in model %s.  %s", partName,
                      modelName, message.c_str());
        error = text;
        return false;
      }
      const int32_t kind = g.desc.kind;
      if (props != nullptr && physicsObjectAudio().isValid(props->sounds[2]) &&
          (kind == kGeomDescSphere || kind == kGeomDescCapsule || kind == kGeomDescCylinder))
        m_rollGeom = m_rollGeom == -2 ? i : -1;
      g.desc.createTransformGeom(geom);
    }
    m_geoms[i] = geom;
    rbGeomSetBody(geom, m_body);
  }
  // Pieces also end up here, since the taking path does not look for a round geom; they make no
  // rolling sound.
  if (m_rollGeom == -2) m_rollGeom = -1;

  m_partFlags.setCount(def.bodies.count());
  // Every part starts as something other than removed, because partFlagFor would keep a removed
  // flag; refreshChunks then works out the real state.
  for (int32_t i = 0; i < def.bodies.count(); ++i) m_partFlags[i] = def.bodies[i].flags & ~uint32_t(8);

  m_chunkStates.setCount(def.chunks.count());
  m_hitPoints = 0.0f;
  for (int32_t i = 0; i < def.chunks.count(); ++i) {
    SPhysicsChunkState& s = m_chunkStates[i];
    // A piece keeps the leaving chunks alive and treats the others as dead, which makes
    // refreshChunks mark their parts removed.
    const bool alive = source == nullptr || def.chunks[i].state == kChunkMarkLeaves;
    s.alive = alive ? 1 : 0;
    s.stage = 0;
    s.health = def.chunks[i].hitPoints;
    // Summed over the same values as in refreshChunks, so the total does not appear to drop there
    // and building an object fires no break event.
    if (alive) m_hitPoints += s.health;
  }
  setupGeomCallbacks();
  // The order matters: refreshChunks settles the part flags, computeMass adds up the parts by
  // those flags and places the body, and resetMotion then leaves it at rest.
  refreshChunks();
  computeMass();
  resetMotion();
  return true;
}

void CPhysicsObjectBase::setupGeomCallbacks() {
  const CPhysicsObjectProperties* props = getProperties();
  IPhysicsObjectAudio& audio = physicsObjectAudio();
  // The contact callback is installed just when the properties give it work, a contact value or
  // one of three sounds; otherwise it is cleared.
  const bool wanted = props != nullptr && (props->contactValue > 0.0f || audio.isValid(props->sounds[3]) ||
                                           audio.isValid(props->sounds[1]) || audio.isValid(props->sounds[2]));
  for (rbxGeom* g : m_geoms) {
    if (g == nullptr) continue;
    rbGeomSetActor(g, this);
    // A void pointer keeps the exact address it was given, so the cast fixes the type it has to be
    // read back as: CActorBase, not this class.
    rbGeomSetCallbackData(g, static_cast<CActorBase*>(this));
    rbGeomSetContactCallback(g, wanted ? actorGeomContactCallback : nullptr);
    rbGeomSetContactSpeed(g, wanted ? 5.0f : 0.0f);
  }
}

// ---------------------------------------------------------------- chunks

void CPhysicsObjectBase::refreshChunks() {
  if (m_def == nullptr) return;
  const SPhysicsObjectDef& def = *m_def;
  // Kept to detect the moment the total reaches zero; the event below needs both the old and the
  // new value.
  const float previous = m_hitPoints;
  m_anchored = 0;
  float sum = 0.0f;
  for (int32_t i = 0; i < m_chunkStates.count(); ++i)
    if (m_chunkStates[i].alive != 0) sum += m_chunkStates[i].health;
  m_hitPoints = sum > 0.0f ? sum : 0.0f;

  for (int32_t i = 0; i < m_chunkStates.count(); ++i) {
    SPhysicsChunkState& s = m_chunkStates[i];
    if (s.alive == 0) continue;
    const SPhysicsChunkDef& c = def.chunks[i];
    // valueF is the last stage, used as it stands at zero health. With valueF 4 and 100 hit
    // points, health 100 gives 4 - 4 = 0, health 60 gives 4 - ceil(2.4) = 1, and health 0 gives 4.
    // Health above full would go negative, which the clamp turns into 0.
    int32_t stage = c.valueF;
    if (s.health > 0.0f && c.hitPoints > 0.0f)
      stage = c.valueF - static_cast<int32_t>(std::ceil(s.health / c.hitPoints * static_cast<float>(c.valueF)));
    s.stage = static_cast<uint16_t>(stage < 0 ? 0 : stage);
  }
  // Fires on the crossing alone: on the next refresh the previous total is already 0.
  if (previous > 0.0f && m_hitPoints <= 0.0f) fireEvent(&m_breakEvent);

  const bool intact = m_hitPoints >= def.valueA;
  // Must follow the stage loop, since partFlagFor compares each part with its chunk's new stage.
  for (int32_t i = 0; i < m_partFlags.count() && i < def.bodies.count(); ++i)
    m_partFlags[i] = partFlagFor(def, def.bodies[i], m_partFlags[i], m_chunkStates, intact);

  for (int32_t i = 0; i < m_chunkStates.count() && m_anchored == 0; ++i) {
    if (m_chunkStates[i].alive == 0) continue;
    const int32_t kind = def.chunks[i].valueN;
    // One living chunk is enough to hold the object in place: kind 1 holds while it lives, kind 2
    // while the object has hit points left, kind 3 while the object is intact.
    if (kind == 1 || (kind == 2 && m_hitPoints > 0.0f) || (kind == 3 && intact)) m_anchored = 1;
  }
  // Both calls read the flags and m_anchored set above, so they come last; updateBounds may also
  // end the object.
  updateBounds();
  updateBodyState();
}

void CPhysicsObjectBase::updateBodyState() {
  if (m_body != nullptr) {
    // The body is free to move when the actor is created, rides on no parent and has no chunk
    // anchoring it; failing one of these locks it.
    if (isCreated() && getAttachParent() == nullptr && m_anchored == 0)
      rbBodyUnlock(m_body);
    else
      rbBodyLock(m_body);
  }
  if (m_def == nullptr) return;
  for (int32_t i = 0; i < m_geoms.count(); ++i) {
    rbxGeom* g = m_geoms[i];
    if (g == nullptr) continue;
    const int32_t part = m_def->geoms[i].body;
    const uint32_t flag = (part >= 0 && part < m_partFlags.count()) ? m_partFlags[part] : kPartFlagAbsent;
    // Destroyed geoms cannot come back, while a part that merely stops colliding has its geom
    // disabled and can be enabled by a later refresh. The slot is nulled, not taken out, to keep
    // the indices in step with the definition.
    if (flag == kPartFlagRemoved || flag == kPartFlagAbsent) {
      rbGeomDestroy(g);
      m_geoms[i] = nullptr;
    } else if (isCreated() && (flag & kPartFlagColliding) != 0) {
      rbGeomEnable(g);
    } else {
      rbGeomDisable(g);
    }
  }
}

void CPhysicsObjectBase::updateBounds() {
  CBoundingBox box;
  box.setEmpty();
  bool any = false;
  for (int32_t i = 0; i < m_partFlags.count(); ++i) {
    const uint32_t f = m_partFlags[i];
    // A part counts when it is drawn or collides, so an undrawn collision part still widens the
    // box.
    if (f == kPartFlagRemoved || f == kPartFlagHidden || (f & (kPartFlagDrawn | kPartFlagColliding)) == 0) continue;
    box.includeBox(m_def->bodies[i].bounds);
    any = true;
  }
  if (!any) {
    // With no part left the object dies; the one-foot box gives it valid bounds in the meantime
    // instead of the empty one.
    setBounds(CBoundingBox(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
    die();
    return;
  }
  setBounds(box);
}

void CPhysicsObjectBase::computeMass() {
  if (m_def == nullptr) return;
  rbMass total;
  rbMassSetZero(&total);
  for (int32_t i = 0; i < m_partFlags.count(); ++i) {
    const uint32_t f = m_partFlags[i];
    // Hidden parts are left out so that a whole part and the chunks it stands for are not weighed
    // together.
    if (f == 0 || (f & (kPartFlagRemoved | kPartFlagHidden)) != 0) continue;
    rbMass m = m_def->bodies[i].mass;
    rbMassAdd(&total, &m);
  }
  // Written as a negation so that NaN is caught too. The body then keeps its former mass and
  // centre.
  if (!(total.mass > 0.0f)) return;
  m_centerOfMass = CVector(total.c[0], total.c[1], total.c[2]);
  // Shifts the mass so that its centre is at zero, matching a body whose position is the centre of
  // mass.
  rbMassTranslate(&total, -m_centerOfMass.x, -m_centerOfMass.y, -m_centerOfMass.z);
  if (m_body != nullptr) rbBodySetMass(m_body, &total);
  for (int32_t i = 0; i < m_geoms.count(); ++i) {
    if (m_geoms[i] == nullptr || !rbGeomIsOffset(m_geoms[i])) continue;
    // Geom offsets are measured from the body, so they shift with the centre: a geom at y 2 with
    // the centre of mass at y 0.5 gets an offset of 1.5.
    const CVector p = m_def->geoms[i].desc.centre - m_centerOfMass;
    rbGeomSetOffsetPosition(m_geoms[i], p.x, p.y, p.z);
  }
  // The centre may have moved while the actor stood still, so the body has to be placed again.
  syncBodyToActor();
}

void CPhysicsObjectBase::recomputeMass() { computeMass(); }

// ---------------------------------------------------------------- placement

void CPhysicsObjectBase::syncBodyToActor() {
  if (m_body == nullptr) return;
  const CVector p = bodyToWorld(m_centerOfMass);
  rbBodySetPosition(m_body, p.x, p.y, p.z);
  float R[12];
  rotationToBody(dirMat, R);
  rbBodySetRotation(m_body, R);
}

// Clears the pending impulses as well as the velocities, or a push given earlier would still act
// in the next sub-step.
void CPhysicsObjectBase::resetMotion() {
  if (m_body == nullptr) return;
  rbBodySetLinearVel(m_body, 0, 0, 0);
  rbBodySetAngularVel(m_body, 0, 0, 0);
  rbBodySetForce(m_body, 0, 0, 0);
  rbBodySetTorque(m_body, 0, 0, 0);
  m_force.clear();
  m_torque.clear();
}

bool CPhysicsObjectBase::moveTo(const CVector* position, const CMatrix* rotation) {
  const bool moved = CActor::moveTo(position, rotation);
  // Skipped while postStep is moving the actor, as the body is then the source of the position and
  // writing it back would feed rounding into the simulation.
  if (!m_postStepMoving) syncBodyToActor();
  return moved;
}

bool CPhysicsObjectBase::warpTo(const CVector& position, const CMatrix& rotation) {
  const bool moved = CActor::warpTo(position, rotation);
  syncBodyToActor();
  // A warp drops all motion, whereas moveTo leaves the velocities alone.
  resetMotion();
  return moved;
}

void CPhysicsObjectBase::setEnabled(bool enable) {
  CActor::setEnabled(enable);
  updateBodyState();
}

void CPhysicsObjectBase::postStepCallback(void* data) { static_cast<CPhysicsObjectBase*>(data)->postStep(); }

void CPhysicsObjectBase::forceCallback(void* data, float* force, float* torque, float step) {
  // Once per frame the physics manager calls with no outputs to say the frame
  // is over: there is nothing to fill, and an impulse given since the last
  // sub-step still belongs to the next one.
  if (force == nullptr || torque == nullptr) return;
  CVector f, t;
  static_cast<CPhysicsObjectBase*>(data)->takeAccumulatedForces(f, t, step);
  force[0] = f.x;
  force[1] = f.y;
  force[2] = f.z;
  torque[0] = t.x;
  torque[1] = t.y;
  torque[2] = t.z;
}

void CPhysicsObjectBase::postStep() {
  if (m_body == nullptr) return;
  const CMatrix R = bodyRotationToMatrix(m_body);
  CVector offset;
  R.multiplyVector(offset, m_centerOfMass);
  // Reverses syncBodyToActor: with the body at y 10, no rotation and the centre of mass at y 2,
  // the actor's origin is at y 8.
  const CVector p = toVector(rbBodyGetPosition(m_body)) - offset;
  // Moves under 0.01 ft with an unchanged rotation are not passed on. The comparison is with the
  // actor's position, not the last step's, so slow drift adds up and goes through once it is large
  // enough.
  if ((p - getPosition()).lengthSquared() < 1e-4f && R == dirMat) return;
  m_postStepMoving = true;
  moveTo(&p, &R);
  m_postStepMoving = false;
  // Ends objects that have fallen out of the world.
  if (getPosition().y < -1000.0f) die();
}

void CPhysicsObjectBase::takeAccumulatedForces(CVector& force, CVector& torque, float step) {
  // An impulse becomes the force that delivers it within one step: 10 over a step of 0.02 is a
  // force of 500. A step of zero or less gives no force.
  const float inv = step > 0.0f ? 1.0f / step : 0.0f;
  force = m_force * inv;
  torque = m_torque * inv;
  // Cleared on taking, so an impulse acts in one sub-step and not in each one after it.
  m_force.clear();
  m_torque.clear();
}

void CPhysicsObjectBase::addImpulse(const CVector& impulse, const CVector& point) {
  m_force += impulse;
  // The turning part is the lever arm from the centre of mass, in world coordinates, crossed with
  // the impulse; a push through the centre adds none.
  m_torque += (point - bodyToWorld(m_centerOfMass)).crossProduct(impulse);
  wakeUp();
}

void CPhysicsObjectBase::addImpulseNoPoint(const CVector& impulse) {
  m_force += impulse;
  wakeUp();
}

// Locked bodies stay asleep, so an anchored object can collect impulses without being enabled.
void CPhysicsObjectBase::wakeUp() {
  if (m_body == nullptr || rbBodyIsLocked(m_body) || rbBodyIsEnabled(m_body)) return;
  CPhysics& physics = CPhysics::instance();
  if (physics.sweepSpace != nullptr) physics.addBodyToSweep(m_body);
  // Asked again because the sweep call in between may have changed the state.
  if (!rbBodyIsEnabled(m_body)) rbBodyEnable(m_body);
}

void CPhysicsObjectBase::onWorldChanged(const CVector& centre, float radius) {
  if (m_body == nullptr || !isCreated()) return;
  // The bounds are in the object's own frame, so the centre is brought into it; comparing squares
  // avoids a root.
  if (getBounds().distanceSquaredTo(worldToBody(centre)) > radius * radius) return;
  wakeUp();
}

IActorBody* CPhysicsObjectBase::getBody(int32_t) { return m_body != nullptr ? &m_bodyView : nullptr; }

void CPhysicsObjectBase::getCenterOfMass(CVector& out) { out = m_centerOfMass; }

// With this answer collidesWith turns down queries of class 1 and 4.
bool CPhysicsObjectBase::answersSegmentQueries() { return false; }

bool CPhysicsObjectBase::findTagTransform(const char* tagName, CXform& out) {
  IPhysicsModelSource* source = getPhysicsModelSource();
  if (source == nullptr || m_def == nullptr || m_def->set == nullptr || tagName == nullptr) return false;
  // The first model in set order that has the tag wins. The transform is the model's own; the
  // object's position and rotation are not applied to it.
  for (const SPhysicsModelRef& ref : m_def->set->models)
    if (ref.model != nullptr && source->findTag(ref.model, tagName, out)) return true;
  return false;
}

// ---------------------------------------------------------------- per frame

bool CPhysicsObjectBase::needsProcessing() {
  return getEntityReplicationEndpoint() != nullptr || m_rollGeom >= 0 || m_fadeTimer > 0.0f || m_fade < 1.0f ||
         m_contactState == 2;
}

void CPhysicsObjectBase::process(float dt) {
  CActor::process(dt);
  // Zero means no fade-out is running; a positive timer counts down in seconds and ends the object
  // when it runs out.
  if (m_fadeTimer > 0.0f) {
    m_fadeTimer -= dt;
    if (m_fadeTimer <= 0.0f) die();
  }
  // Fades in over one second. Afterwards m_fade sits at 1, so adding dt passes the test again on
  // later frames and the process flag is retried until nothing needs it.
  m_fade += dt;
  if (m_fade > 1.0f) {
    m_fade = 1.0f;
    if (!needsProcessing()) setFlags(getFlags() & ~kPhysicsObjectFlagProcess);
  }
  const CPhysicsObjectProperties* props = getProperties();
  IPhysicsObjectAudio& audio = physicsObjectAudio();
  if (props != nullptr && audio.isValid(props->sounds[1])) {
    // Contact state 2 is sliding and 1 is rolling; they choose between sounds[1] and sounds[2].
    if (m_contactState != 2) {
      if (m_slideSound != 0 && audio.isPlaying(m_slideSound)) {
        audio.stop(m_slideSound);
        m_slideSound = 0;
        if (!needsProcessing()) setFlags(getFlags() & ~kPhysicsObjectFlagProcess);
      }
    } else if (m_slideSound == 0 || !audio.isPlaying(m_slideSound)) {
      m_slideSound = audio.play(props->sounds[1], getPosition());
    } else {
      audio.setPosition(m_slideSound, getPosition());
    }
  }
  if (props != nullptr && m_rollGeom >= 0 && m_def != nullptr) {
    const int32_t kind = m_def->geoms[m_rollGeom].desc.kind;
    float spin = 0.0f;
    if (m_contactState == 1 && m_body != nullptr) {
      const CVector w = toVector(rbBodyGetAngularVel(m_body));
      // The columns of dirMat are the object's axes in the world, so these dot products give the
      // spin about each of its own axes. A capsule rolls about z and a cylinder about y; a sphere
      // has no such axis, so its three are added.
      const CVector local(dirMat.getColumn(0).dot(w), dirMat.getColumn(1).dot(w), dirMat.getColumn(2).dot(w));
      spin = kind == kGeomDescSphere ? local.x + local.y + local.z : kind == kGeomDescCapsule ? local.z : local.y;
    }
    // The timer delays both ends of the sound. At dt 0.125 it starts on the second spinning frame,
    // when the timer reaches 0.25, and stops after two frames without spin. A timer that ran below
    // zero restarts from dt, so a long rest adds no extra delay.
    if (std::fabs(spin) > kRollSpinThreshold)
      m_rollTimer = m_rollTimer < 0.0f ? dt : m_rollTimer + dt;
    else
      m_rollTimer -= dt;
    if (m_rollSound != 0 && audio.isPlaying(m_rollSound) && m_rollTimer <= 0.0f) {
      audio.stop(m_rollSound);
      m_rollSound = 0;
    }
    if (m_rollTimer >= kRollTimerMax) {
      m_rollTimer = kRollTimerMax;
      if (m_rollSound == 0 || !audio.isPlaying(m_rollSound)) {
        m_rollSound = audio.play(props->sounds[2], getPosition());
      } else {
        const CVector& size = m_def->geoms[m_rollGeom].desc.size;
        const float radius = size.x * 0.5f;  // sphere, capsule and cylinder radius alike
        const float mag = std::fabs(spin);
        // Pitch is 0.85 at the threshold and rises by 0.3 for each further 37.18 radians per
        // second.
        audio.setPitch(m_rollSound, (mag - kRollSpinThreshold) / 37.175514f * 0.3f + 0.85f);
        // Volume follows the speed at the rim: 0.2 gives 0.1 and 6 gives 1.0, as with a radius of
        // 0.5 at 12 radians per second.
        audio.setVolume(m_rollSound, (radius * mag - 0.2f) / 5.8f * 0.9f + 0.1f);
        audio.setPosition(m_rollSound, getPosition());
      }
    }
  }
  // Cleared last, since the sounds above read it; a contact has to set it again before the next
  // frame to keep them going.
  m_contactState = 0;
}

void CPhysicsObjectBase::deactivate(int32_t reason) {
  CActor::deactivate(reason);
  m_fade = 1.0f;
  if (m_rollSound != 0) physicsObjectAudio().stop(m_rollSound);
  m_rollSound = 0;
}

// ---------------------------------------------------------------- textures

void CPhysicsObjectBase::precacheTextures(uint8_t flag) {
  IPhysicsModelSource* models = getPhysicsModelSource();
  if (flag == 0 || models == nullptr || m_def == nullptr || m_def->set == nullptr) return;
  for (const SPhysicsPartBinding& b : m_def->bindings) {
    // A binding without a usable model index is skipped, not treated as an error.
    if (b.model < 0 || b.model >= m_def->set->models.count()) continue;
    if (const CModel* model = m_def->set->models[b.model].model) models->precachePartTextures(model, b.part);
  }
}

void CPhysicsObjectBase::setTextureCacheState(int32_t value) {
  IPhysicsModelSource* models = getPhysicsModelSource();
  if (models == nullptr || m_def == nullptr || m_def->set == nullptr) return;
  for (const SPhysicsPartBinding& b : m_def->bindings) {
    if (b.model < 0 || b.model >= m_def->set->models.count()) continue;
    if (const CModel* model = m_def->set->models[b.model].model)
      models->setPartTextureCacheState(model, b.part, value);
  }
}

// ---------------------------------------------------------------- drawing

void CPhysicsObjectBase::addFadeHook(IPhysicsPartDisplayList& list, void* record) {
  // Fade-in comes before fade-out. In the last second the remaining time is itself the alpha, so
  // 0.25 seconds left draws at 0.25; outside both fades no hook is added.
  float alpha;
  if (m_fade < 1.0f)
    alpha = m_fade;
  else if (m_fadeTimer > 0.0f && m_fadeTimer < 1.0f)
    alpha = m_fadeTimer;
  else
    return;
  list.addFadeHook(record, alpha);
}

// Sorts the visible parts into an opaque and a blended record and returns how many records were
// made, from 0 to 2.
int32_t CPhysicsObjectBase::addToDisplayList(IDisplayList* displayList) {
  if (g_hidePhysicsObjects || !g_drawPhysicsObjects || m_def == nullptr || m_def->set == nullptr) return 0;
  PhysicsPartDisplayListResolver resolve = getPhysicsPartDisplayListResolver();
  IPhysicsPartDisplayList* list = resolve != nullptr ? resolve(displayList) : nullptr;
  if (list == nullptr) return 0;
  const CPhysicsObjectProperties* props = getProperties();
  list->pushMatrix(getPosition(), dirMat);
  const uint32_t classify = (props != nullptr && (props->flags & 2) != 0) ? 2055 : 2051;
  if ((list->classifyBounds(getBounds(), classify) & 0x807) == 0) {
    // The matrix was pushed before the bounds test, so this early exit has to pop it too.
    list->popMatrix();
    return 0;
  }
  IPhysicsModelSource* models = getPhysicsModelSource();
  QXArray<SPhysicsPartDraw> opaque, blended;
  uint32_t flags = 64;  // one word over every part; each record drops the other's bit
  for (const SPhysicsPartBinding& b : m_def->bindings) {
    if (b.body < 0 || b.body >= m_partFlags.count()) continue;
    const uint32_t f = m_partFlags[b.body];
    if (f == kPartFlagRemoved || f == kPartFlagHidden || (f & kPartFlagDrawn) == 0) continue;
    if (b.model < 0 || b.model >= m_def->set->models.count()) continue;
    const CModel* model = m_def->set->models[b.model].model;
    SChunkPartLink link = {0, 0};
    if (models != nullptr && model != nullptr) {
      if (const CChunkModel* cm = models->getChunkModel(model)) link = cm->getPartLink(b.part);
    }
    bool toOpaque;
    // Link kind 8 goes to the blended list whatever the fade. Other parts go there while the
    // object fades in and during the last second of a fade-out.
    if (link.kind == 8)
      toOpaque = false;
    else if (m_fadeTimer > 0.0f)
      toOpaque = m_fadeTimer >= 1.0f && m_fade == 1.0f;
    else
      toOpaque = !(m_fade < 1.0f);
    // With parts of both sorts the word is 64 + 5 + 2 = 71, and the blended record gets 70 and the
    // opaque one 69.
    flags |= toOpaque ? 5u : 2u;
    if (link.flags & 0x200) flags |= 128u;
    if (link.flags & (2 | 8)) flags &= ~64u;
    (toOpaque ? opaque : blended).add(SPhysicsPartDraw{model, b.part});
  }
  void* blendedRecord = nullptr;
  void* opaqueRecord = nullptr;
  if (blended.count() > 0) {
    blendedRecord = list->addPartRecord(blended.data(), blended.count(), flags & ~1u);
    if (blendedRecord != nullptr) addFadeHook(*list, blendedRecord);
  }
  if (opaque.count() > 0) {
    opaqueRecord = list->addPartRecord(opaque.data(), opaque.count(), flags & ~2u);
    if (opaqueRecord != nullptr) {
      addFadeHook(*list, opaqueRecord);
      // The blended record is made first so that the opaque one can be linked to it here.
      if (blendedRecord != nullptr) list->linkRecords(opaqueRecord, blendedRecord);
    }
  }
  list->popMatrix();
  return (opaqueRecord != nullptr ? 1 : 0) + (blendedRecord != nullptr ? 1 : 0);
}

// ---------------------------------------------------------------- queries

uint32_t physicsQueryClassWord(const CActorBase* actor) {
  // Zero stands for no actor, and collidesWith skips its parent test for a zero class word.
  if (actor == nullptr) return 0;
  const SEntityHandle h = actor->getHandle();
  // Slot 5 with serial 2 gives 0x20005; the serial tells a reused slot from its former owner.
  return static_cast<uint32_t>(h.slot) | (static_cast<uint32_t>(h.serial) << 16);
}

bool CPhysicsObjectBase::collidesWith(ICollisionQuery* actorQuery) {
  auto* wrapped = dynamic_cast<CActorCollisionQuery*>(actorQuery);
  if (wrapped == nullptr || m_def == nullptr) return false;
  CCollision& query = wrapped->getCollision();
  // An attached object does not block a query that carries its parent's class word, so a carrier
  // is not stopped by what it carries.
  if (query.classFlag != 0 && getAttachParent() != nullptr &&
      static_cast<uint32_t>(query.classFlag) == physicsQueryClassWord(getAttachParent()))
    return false;
  if ((query.collisionClass == 1 || query.collisionClass == 4) && !answersSegmentQueries()) return false;
  if (!collidesWithModel(actorQuery)) return false;
  // The loop writes this object's identity into the query, so the caller's is put back before
  // returning.
  const SCollisionIdentity saved = query.current;
  bool hit = false;
  for (int32_t i = 0; i < m_geoms.count(); ++i) {
    rbxGeom* g = m_geoms[i];
    const int32_t part = m_def->geoms[i].body;
    if (g == nullptr || part < 0 || part >= m_partFlags.count()) continue;
    const uint32_t f = m_partFlags[part];
    if (f == kPartFlagRemoved || f == kPartFlagHidden || (f & kPartFlagColliding) == 0) continue;
    // The identity is filled in before the geom test, so that a hit found there can be told apart
    // by object and geom index.
    query.current.actor = this;
    query.current.levelIndex1 = i;
    query.current.userWord1 = rbGeomGetUserFlags(g);
    query.current.userWord2 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g));
    const float* p = rbGeomGetPosition(g);
    const float* R = rbGeomGetRotation(g);
    CMatrix m;
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 3; ++c) m.m[r][c] = R[4 * r + c];
    // Sizes are full extents, so a size of 4 gives a box from -2 to 2 around the geom's centre.
    const CVector half = m_def->geoms[i].desc.size * 0.5f;
    if (collideQueryWithGeom(g, CVector(p[0], p[1], p[2]), m, query, CBoundingBox(-half, half))) {
      hit = true;
      // Without firstHitOnly the remaining geoms are tested as well, as a later one may be the
      // nearer hit.
      if (query.firstHitOnly) break;
    }
  }
  query.current = saved;
  return hit;
}

// ---------------------------------------------------------------- registration

void CPhysicsObjectBase::registerClass() {
  registerEntityClass(g_entityClassRegistry, g_entityClass_CPhysicsObjectBase);
  // Members are bound just once; a second registration would otherwise add them again.
  if (g_entityClass_CPhysicsObjectBase.getMemberCount() == 0) {
    g_entityClass_CPhysicsObjectBase.inheritFromParent();
    // A level names a placed object's definition set; objects made by a
    // break are handed theirs directly.
    const CPhysicsObjectBase prototype;
    TEntityMemberBinder<CPhysicsObjectBase> binder(g_entityClass_CPhysicsObjectBase, prototype);
    binder.add<eEntityMember_String>("Definition", "definitionName", &CPhysicsObjectBase::m_definitionName);
  }
  setStartupEntityClassSize(g_entityClass_CPhysicsObjectBase, sizeof(CPhysicsObjectBase));
  registerEntityClass(g_entityClassRegistry, g_entityClass_CPhysicsObject);
  setStartupEntityClassSize(g_entityClass_CPhysicsObject, sizeof(CPhysicsObject));
  // The factory belongs to the concrete class, which createPhysicsObject asks for by name when
  // given no other.
  setStartupEntityClassFactory(g_entityClass_CPhysicsObject, [] { return static_cast<CEntity*>(new CPhysicsObject()); });
  CPhysicsObject::registerGameClass();
  registerPhysicsObjectPackets(g_packetRegistry);
  installPhysicsObjectFactoryHooks();
  installSetBreakers();
}
