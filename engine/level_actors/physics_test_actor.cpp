/*
 * Fills a box-shaped volume around an actor with rigid bodies, draws them and lets damage push
 * them about. setup() caches the models before createObjects() builds the bodies, because geometry
 * and spawn margins come from the model bounds; process() then refits the actor's bounds to the
 * bodies. The turning gravity lives in statics shared by all instances: a script call only marks
 * it to start, and the next process() begins the turn and writes the result to the physics world.
 * destroyObjects() releases the bodies and puts normal gravity back.
 */
#include "level_actors/physics_test_actor.h"

#include <cmath>

#include "actors/actor_collision.h"
#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "base/core/fatal_error.h"
#include "base/math/random.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "dynamics/body.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "physics/physics_manager.h"
#include "physobj/physics_object_hooks.h"
#include "scene/model.h"
#include "script/script_vm.h"
#include "world/portal_set.h"

// A reference to the global descriptor, so registration and getClassType() work on the same
// object.
CEntityClassType& CBoxTest::s_classType = g_entityClass_CBoxTest;

namespace {

constexpr const char* kPlaceholderModel = "placeholder.smf";
constexpr const char* kPullSound1 = "levels/0physics_demo2/gravity_pull_1";
constexpr const char* kPullSound2 = "levels/0physics_demo2/gravity_pull_2";
constexpr float kTwoPi = 6.2831855f;
// A quarter and three quarters of a turn, the angles at which process() plays the two pull sounds.
constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalfPi = 4.712389f;
// Gravity at rest, straight down. The turn in process() uses the same strength of 32.
constexpr float kWorldGravity[3] = {0.0f, -32.0f, 0.0f};

// Shared by every test actor.
int32_t s_gravityMode = kBoxTestGravityOff;
// 1 swings gravity along z; any other value swings it along x.
int32_t s_gravityVariant = 0;
// In radians, kept below a full turn by process().
float s_gravityAngle = 0.0f;

CEntity* makeBoxTest() { return new CBoxTest(); }

// Scales a random step by 2^31, so a step of 1073741824 gives the midpoint. If lo is above hi, as
// happens when the volume is smaller than the model, the result still lies between the two.
float draw(float lo, float hi) {
  const uint32_t r = randomStep();
  return lo + (hi - lo) * (static_cast<float>(r) / 2147483648.0f);
}

}  // namespace

CBoxTest::CBoxTest() { modelInstance.setModelName(kPlaceholderModel); }

// The bodies and their geometry go before the models they were built from.
CBoxTest::~CBoxTest() {
  destroyObjects();
  gravityPull1.reset();
  gravityPull2.reset();
  for (CModelInstance* m :
       {&modelInstance, &sphereModelInstance, &capsuleModelInstance, &cylinderModelInstance, &rectangleModelInstance})
    m->releaseModel();
}

CEntityClassType* CBoxTest::getClassType() const { return &s_classType; }

// Only records the request, so gravity changes at the next process(). Called during a turn, it
// starts again from angle 0 with the new variant.
void CBoxTest::messWithGravity(int32_t variant) {
  s_gravityMode = kBoxTestGravityStart;
  s_gravityVariant = variant;
}
int32_t CBoxTest::getGravityMode() { return s_gravityMode; }
float CBoxTest::getGravityAngle() { return s_gravityAngle; }
// Clears the shared state only; the physics world keeps whatever gravity was last set.
void CBoxTest::resetGravityState() {
  s_gravityMode = kBoxTestGravityOff;
  s_gravityVariant = 0;
  s_gravityAngle = 0.0f;
}

// The box model also serves any kind that is not listed.
CModelInstance& CBoxTest::modelOf(int32_t kind) {
  switch (kind) {
    case kBoxTestSphere:
      return sphereModelInstance;
    case kBoxTestCapsule:
      return capsuleModelInstance;
    case kBoxTestCylinder:
      return cylinderModelInstance;
    case kBoxTestRectangle:
      return rectangleModelInstance;
    default:
      return modelInstance;
  }
}

// Can be called repeatedly: without an object array it returns at once and leaves gravity alone.
void CBoxTest::destroyObjects() {
  if (m_objects == nullptr) return;
  for (int32_t i = 0; i < m_objectCount; ++i) {
    // The geometry was set up against the body, so it is released while the body still exists.
    m_objects[i].geoms.reset();
    if (m_objects[i].body != nullptr) rbBodyDestroy(m_objects[i].body);
    m_objects[i].body = nullptr;
  }
  m_objects.reset();
  m_objectCount = 0;
  // Gravity belongs to the whole world, so a tilted direction would outlast these bodies. The
  // check covers an actor destroyed when there is no physics world.
  if (CPhysics::instance().world != nullptr) CPhysics::instance().setGravity(kWorldGravity);
}

// Replaces any earlier objects. On failure it returns false with the reason in error and leaves no
// objects behind, including those already built in the same call.
bool CBoxTest::createObjects(String& error) {
  destroyObjects();
  if (boxCount < 0 || boxCount > kBoxTestMaxObjects) {
    error.sprintf("CBoxTest::setup - Count %d is outside 0 to %d", boxCount, kBoxTestMaxObjects);
    return false;
  }
  // A count of 0 still allocates one element, so the array is non-null after any successful call;
  // the loops go by m_objectCount instead.
  m_objects.reset(new (std::nothrow) SBoxTestObject[boxCount > 0 ? boxCount : 1]);
  if (m_objects == nullptr) FATAL_ERROR("CBoxTest::allocMemory - Out of it");
  // Restarting the shared random sequence gives the same kinds and positions each time for the
  // same settings.
  randomSeed = 0;
  const CBoundingBox& modelBox = modelInstance.getBounds();
  // Half the diagonal of the box model, used as the margin to the walls for all kinds. A 2 by 2 by
  // 2 model gives about 1.73, enough to keep it inside at any rotation.
  const float h = 0.5f * (modelBox.max - modelBox.min).length();
  CPhysics& physics = CPhysics::instance();
  const float mass = CPhysics::weightToMass(kBoxTestObjectWeight);
  for (int32_t i = 0; i < boxCount; ++i) {
    SBoxTestObject& object = m_objects[i];
    object.body = rbBodyCreate(physics.world);
    object.geoms = std::make_unique<CGeomContainer>();
    if (object.body == nullptr || object.geoms == nullptr) FATAL_ERROR("CBoxTest::setup - Out of memory");
    // Counted as soon as the body exists, so that destroyObjects() also frees this one if its
    // geometry fails below.
    m_objectCount = i + 1;
    int32_t mode = kGeomModeBox;
    object.kind = kBoxTestBox;
    if (useMultipleTypes) {
      object.kind = iRand(0, 4);
      // Indexed by kind, so the order has to match the kind values. The first and last kinds both
      // use box geometry and differ in their model.
      static const int32_t kModes[5] = {kGeomModeBox, kGeomModeSphere, kGeomModeCapsule, kGeomModeCylinder,
                                        kGeomModeBox};
      mode = kModes[object.kind];
    }
    CModelInstance& model = modelOf(object.kind);
    const CBoundingBox& b = model.getBounds();
    const float box[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
    String message;
    if (!object.geoms->setupFromModelInstance(model, object.body, mass, mode, box, kBoxTestGeomCategory,
                                              kBoxTestGeomCollide, object.comOffset, message)) {
      error = message;
      destroyObjects();
      return false;
    }
    // Body and geometry stay disabled until position and rotation are set, so they take no part in
    // the simulation at a half-finished placement.
    object.geoms->disable();
    rbBodyDisable(object.body);
    rbBodySetActor(object.body, this);
    // x and z are centred on the actor, while y rises from its origin. With a size of 10 on each
    // axis and h = 1.73, x and z fall between -3.27 and 3.27, and y between 1.73 and 8.27.
    const float x = draw(h - size.x / 2, size.x / 2 - h);
    const float y = draw(h, size.y - h);
    const float z = draw(h - size.z / 2, size.z / 2 - h);
    const CVector at = bodyToWorld(CVector(x, y, z));
    rbBodySetPosition(object.body, at.x, at.y, at.z);
    // Three rows of four floats, the fourth being padding. Positions follow the actor's rotation,
    // but the bodies themselves start aligned with the world axes.
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    rbBodySetRotation(object.body, identity);
    rbBodyEnable(object.body);
    object.geoms->enable();
  }
  // One model's objects next to each other, for drawing.
  for (int32_t i = 0; i < m_objectCount; ++i) {
    for (int32_t j = i + 1; j < m_objectCount; ++j) {
      // The swap moves the whole element, so body, geometry, kind and centre-of-mass offset stay
      // together.
      if (m_objects[j].kind < m_objects[i].kind) std::swap(m_objects[i], m_objects[j]);
    }
  }
  // Gives the actor valid bounds before its first process().
  refreshBounds();
  return true;
}

// Joins a box of fixed radius around each body into one box in the actor's own space.
void CBoxTest::refreshBounds() {
  // The room's bounds are the limit when the actor has a room; otherwise those of the whole portal
  // set are.
  CBoundingBox limit = gPortalSet->bounds;
  if (const CRoom* room = gPortalSet->getRoom(getRoom())) limit = room->bounds;
  bool any = false;
  CBoundingBox bounds(CVector(0, 0, 0), CVector(0, 0, 0));
  const CVector r(kBoxTestBoundsRadius, kBoxTestBoundsRadius, kBoxTestBoundsRadius);
  for (int32_t i = 0; i < m_objectCount; ++i) {
    const float* p = rbBodyGetPosition(m_objects[i].body);
    const CVector at(p[0], p[1], p[2]);
    // A body that has left the limit is skipped, so one stray object cannot stretch the actor's
    // bounds across the level.
    if (at.x < limit.min.x || at.y < limit.min.y || at.z < limit.min.z || at.x > limit.max.x ||
        at.y > limit.max.y || at.z > limit.max.z)
      continue;
    // Body positions are in world space while actor bounds are local, so the point is converted
    // before the radius is applied.
    const CVector local = worldToBody(at);
    const CBoundingBox sphere(local - r, local + r);
    // The first box replaces the zero box instead of joining it; otherwise the actor's origin
    // would be included even with no body near it.
    if (!any) {
      bounds = sphere;
      any = true;
    } else {
      bounds.min = CVector(std::fmin(bounds.min.x, sphere.min.x), std::fmin(bounds.min.y, sphere.min.y),
                           std::fmin(bounds.min.z, sphere.min.z));
      bounds.max = CVector(std::fmax(bounds.max.x, sphere.max.x), std::fmax(bounds.max.y, sphere.max.y),
                           std::fmax(bounds.max.z, sphere.max.z));
    }
  }
  // With no body inside the limit this is an empty box at the actor's origin.
  setBounds(bounds);
}

// Switches bodies and geometry along with the actor. Before setup the object count is 0, so only
// the base call has an effect.
void CBoxTest::setEnabled(bool enable) {
  CActor::setEnabled(enable);
  for (int32_t i = 0; i < m_objectCount; ++i) {
    if (enable) {
      rbBodyEnable(m_objects[i].body);
      m_objects[i].geoms->enable();
    } else {
      rbBodyDisable(m_objects[i].body);
      m_objects[i].geoms->disable();
    }
  }
}

bool CBoxTest::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // The box model is needed in both modes, because the spawn margin is measured from it.
  if (!modelInstance.cache(&error, warnings, 0)) return false;
  if (useMultipleTypes) {
    // The other four models are loaded only when kinds are mixed, so a plain box test does not
    // need them to exist.
    for (CModelInstance* m : {&capsuleModelInstance, &sphereModelInstance, &cylinderModelInstance,
                              &rectangleModelInstance}) {
      if (!m->cache(&error, warnings, 0)) return false;
    }
  }
  if (!createObjects(error)) return false;
  setFlags(getFlags() | kActorFlagCollidable);
  CPhysics::instance().setGravity(kWorldGravity);
  // The mode is shared, so setting up one test actor also ends a turn started through another.
  s_gravityMode = kBoxTestGravityOff;
  gravityPull1.cache(kPullSound1);
  gravityPull2.cache(kPullSound2);
  return true;
}

// The bounds are refitted even when gravity is off, because the bodies keep moving. Once started,
// the turn has no end of its own here; setup() or resetGravityState() stops it.
void CBoxTest::process(float frameTime) {
  refreshBounds();
  if (s_gravityMode == kBoxTestGravityOff) return;
  if (s_gravityMode == kBoxTestGravityStart) {
    s_gravityMode = kBoxTestGravityTurning;
    s_gravityAngle = 0.0f;
  }
  // Kept so that the sound checks below can tell which angles this frame has crossed.
  const float before = s_gravityAngle;
  float angle = before + kBoxTestGravityTurnRate * frameTime;
  while (angle >= kTwoPi) angle -= kTwoPi;
  s_gravityAngle = angle;
  // The horizontal part goes from -32 through 0 to 32 and back.
  const float c = -32.0f * std::cos(angle);
  // The absolute value keeps gravity from ever pointing up. At angle 0 the pull is sideways with
  // no downward part, at a quarter turn it is straight down, and at a half turn it is sideways the
  // other way.
  const float s = -32.0f * std::fabs(std::sin(angle));
  const float gravity[3] = {s_gravityVariant == 1 ? 0.0f : c, s, s_gravityVariant == 1 ? c : 0.0f};
  CPhysics::instance().setGravity(gravity);
  IPhysicsObjectAudio& audio = physicsObjectAudio();
  // True only in the frame that crosses the mark: 1.5 to 1.6 plays the sound, 1.6 to 1.7 does not.
  // A frame that wraps from 6.2 to 0.1 triggers neither sound.
  if (before < kHalfPi && angle >= kHalfPi) audio.play(gravityPull1, getPosition());
  if (before < kThreeHalfPi && angle >= kThreeHalfPi) audio.play(gravityPull2, getPosition());
}

void CBoxTest::precacheTextures(uint8_t flag) { modelInstance.precacheTextures(flag); }

// Returns the number of part records added, or 0 when the list offers no part interface.
int32_t CBoxTest::addToDisplayList(IDisplayList* list) {
  PhysicsPartDisplayListResolver resolve = getPhysicsPartDisplayListResolver();
  IPhysicsPartDisplayList* parts = resolve != nullptr ? resolve(list) : nullptr;
  if (parts == nullptr || m_objectCount == 0) return 0;
  const uint32_t flags = castShadows ? 21u : 17u;
  // The actor's matrix is needed only for the visibility test, since the bounds are local. It is
  // popped before the parts are added, because the bodies are placed in world space.
  parts->pushMatrix(getPosition(), dirMat);
  const uint32_t visible = parts->classifyBounds(getBounds(), flags);
  parts->popMatrix();
  if (visible == 0) return 0;
  int32_t added = 0;
  for (int32_t i = 0; i < m_objectCount; ++i) {
    const SBoxTestObject& object = m_objects[i];
    CModelInstance& model = modelOf(object.kind);
    if (!model.hasModel()) continue;
    const CMatrix rotation = bodyRotationToMatrix(object.body);
    CVector offset;
    // The body's position is its centre of mass, so the offset is turned with the body and
    // subtracted to find the model's origin. Unrotated, a body at height 5 with an offset of 1 up
    // is drawn from height 4.
    rotation.multiplyVector(offset, object.comOffset);
    const float* p = rbBodyGetPosition(object.body);
    parts->pushMatrix(CVector(p[0], p[1], p[2]) - offset, rotation);
    const SPhysicsPartDraw part{model.getModel(), 0};
    added += parts->addPartRecord(&part, 1, visible) != nullptr ? 1 : 0;
    parts->popMatrix();
  }
  return added;
}

// The option word decides the test: 1 and 4 are refused, 2 and 5 go on to the individual bodies,
// and other values use the plain model test.
bool CBoxTest::collidesWith(ICollisionQuery* query) {
  const uint32_t purpose = query->getOptionWord();
  if (purpose == 4 || purpose == 1) return false;
  if (purpose != 2 && purpose != 5) return collidesWithModel(query);
  // Purposes 2 and 5 need an object: the query must reach the bounds, then
  // a sphere around one of the bodies. The sphere pass starts from a fresh
  // copy: a nearest-hit query that kept the bounds' entry as its limit
  // would refuse every sphere inside them.
  auto* wrapped = dynamic_cast<CActorCollisionQuery*>(query);
  if (wrapped == nullptr) return false;
  CCollision& original = wrapped->getCollision();
  CCollisionInfo bounds;
  static_cast<CCollision&>(bounds) = original;
  CActorCollisionQuery boundsView(bounds);
  if (!collidesWithModel(&boundsView)) return false;
  CCollisionInfo spheres;
  static_cast<CCollision&>(spheres) = original;
  // Set before the sphere tests so that a hit reports this actor.
  spheres.current.actor = this;
  bool hit = false;
  // Stops at the first hit only if the query asks for that; otherwise the remaining bodies are
  // tested as well.
  for (int32_t i = 0; i < m_objectCount && !(hit && spheres.firstHitOnly); ++i) {
    const float* p = rbBodyGetPosition(m_objects[i].body);
    // The call stands before the ||, so it runs even after an earlier hit. The other way round,
    // later and possibly nearer bodies would be skipped.
    hit = spheres.collideSphere(CVector(p[0], p[1], p[2]), kBoxTestObjectQueryRadius) || hit;
  }
  // Copied back only on a hit, so a miss leaves the caller's query as it was.
  if (hit) original = spheres;
  return hit;
}

// Wakes all bodies, then pushes those near the hit point away from the source of the damage.
// Returns true for any damage record, even if no body was in reach.
bool CBoxTest::getHurt(SDamageInfo* damage) {
  if (damage == nullptr) return false;
  for (int32_t i = 0; i < m_objectCount; ++i) {
    rbBodyEnable(m_objects[i].body);
    m_objects[i].geoms->enable();
  }
  damage->hit.kindFlag = 1;  // the hit moves physical objects
  // The comparison is strict: a strength of 20 pushes with 5 within a radius of 1, while 21 pushes
  // with 20 within a radius of 4.
  const bool strong = damage->strength > 20.0f;
  const float push = strong ? 20.0f : 5.0f;
  const float radius = strong ? 4.0f : 1.0f;
  const CVector point = damage->hit.point;
  CVector direction = point - damage->wSourceOfDamage;
  const float length = direction.length();
  // When the source is at the hit point, the direction stays zero and no push results, rather than
  // dividing by zero.
  if (length > 0.0f) direction = direction * (1.0f / length);
  const float force[3] = {direction.x * push, direction.y * push, direction.z * push};
  const float at[3] = {point.x, point.y, point.z};
  for (int32_t i = 0; i < m_objectCount; ++i) {
    const float* p = rbBodyGetPosition(m_objects[i].body);
    // Measured from the body's position, not its surface, so a large object can be hit and still
    // be out of reach.
    if ((CVector(p[0], p[1], p[2]) - point).length() >= radius) continue;
    rbBodyEnable(m_objects[i].body);
    // The force acts at the hit point, so an off-centre hit also makes the object spin.
    rbBodyAddForceAtPos(m_objects[i].body, force, at);
  }
  return true;
}

namespace {

// A null reference and an object of another class are both reported as a null object. The instance
// serves only for this check, as the gravity state is static.
void nativeMessWithGravity(CMirtoArgs& args) {
  if (entityDynamicCast(getActorFromScriptRef(args.getRaw(0)), CBoxTest::s_classType.getNameHash()) == nullptr) {
    setNullObjectError("CBoxTest", "messWithGravity");
    return;
  }
  CBoxTest::messWithGravity(0);
}

void nativeMessWithGravity2(CMirtoArgs& args) {
  if (entityDynamicCast(getActorFromScriptRef(args.getRaw(0)), CBoxTest::s_classType.getNameHash()) == nullptr) {
    setNullObjectError("CBoxTest", "messWithGravity2");
    return;
  }
  // Variant 1 swings gravity along z, where the first method's 0 swings it along x.
  CBoxTest::messWithGravity(1);
}

}  // namespace

void CBoxTest::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeBoxTest);
  setStartupEntityClassSize(s_classType, sizeof(CBoxTest));
  // Members are added only while the table is empty, so registering again does not duplicate them.
  if (s_classType.getMemberCount() == 0) {
    // Inherited members have to come first, so that the class's own follow them in the table.
    s_classType.inheritFromParent();
    // Lives only until the end of this block. It has no objects, so its destructor does not touch
    // the world's gravity.
    CBoxTest prototype;
    TEntityMemberBinder<CBoxTest> b(s_classType, prototype);
    b.add<eEntityMember_ModelInstance>("Box model", "modelInstance", &CBoxTest::modelInstance);
    b.add<eEntityMember_Bool>("Use multiple models", "useMultipleTypes", &CBoxTest::useMultipleTypes);
    b.add<eEntityMember_ModelInstance>("Sphere model", "sphereModelInstance", &CBoxTest::sphereModelInstance);
    b.add<eEntityMember_ModelInstance>("Capsule model", "capsuleModelInstance", &CBoxTest::capsuleModelInstance);
    b.add<eEntityMember_ModelInstance>("Cylinder model", "cylinderModelInstance", &CBoxTest::cylinderModelInstance);
    b.add<eEntityMember_ModelInstance>("Rectangle model", "rectangleModelInstance",
                                       &CBoxTest::rectangleModelInstance);
    b.add<eEntityMember_Int>("Count", "boxCount", &CBoxTest::boxCount);
    b.add<eEntityMember_Vector>("Size", "size", &CBoxTest::size);
    b.add<eEntityMember_Bool>("Cast shadows", "castShadows", &CBoxTest::castShadows);
  }
  // The class is declared before the native methods that name it.
  MirtoVirtualMachine::declareClass("CBoxTest", "CActor", 0);
  MirtoVirtualMachine::declareNative("CBoxTest", "void messWithGravity()", nativeMessWithGravity);
  MirtoVirtualMachine::declareNative("CBoxTest", "void messWithGravity2()", nativeMessWithGravity2);
}
