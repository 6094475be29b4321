/*
 * Gathers the trees around a lake position into merged cover boxes and, when wanted, floats a buoy
 * there. Setup runs the tree search and builds the buoy's rigid body. From then on process adds a
 * horizontal pull towards the stored anchor, the force hook adds lift and drag during the physics
 * step, and the post-step hook moves the actor after the body. Body, geoms and body view form one
 * set, built and released together. Registration gives the class its factory and hands the fish
 * code access to radius and polygons.
 */
#include "fish/territory_node.h"

#include <cmath>
#include <new>

#include "fish/fish_territory.h"
#include "base/core/fatal_error.h"
#include "base/math/game_math.h"
#include "collision/collision_query.h"
#include "core/foliage_install.h"
#include "core/profile.h"
#include "dynamics/body.h"
#include "entity/startup_registrations.h"
#include "foliage/foliage_layer.h"
#include "foliage/forest.h"
#include "gamebase/game_base.h"
#include "physics/physics_manager.h"
#include "physobj/geom_container.h"
#include "physobj/physics_object_def.h"
#include "scene/display_list.h"
#include "scene/model.h"
#include "script/script_vm.h"
#include "world/portal_set.h"

CEntityClassType& CTerritoryNode::s_classType = g_entityClass_CTerritoryNode;

namespace {

constexpr float kCornerReach = 3.0f;
constexpr float kTreeExpansion = 1.0f;
constexpr int32_t kMaxArray = 65536;
constexpr float kPdFrequency = 32.0f;
constexpr float kPdDampingRatio = 0.5f;
constexpr float kPdScale = 1.0f;
constexpr float kPdErrorLimit = 1.5f;
constexpr float kWaterDrag = -0.01f;
constexpr float kSpinDrag = -0.5f;

CEntity* makeNode() { return new CTerritoryNode(); }

int32_t foliageTrees(const float centre[3], float radius, std::vector<STreeCollisionRecord>& out) {
  out.clear();
  CForestGrassLayer* layer = gameFoliageLayer();
  return layer != nullptr ? layer->findTreesNear(centre, radius, out) : 0;
}

// One pointer serves all nodes and is read during setup, so a replacement has to be in place
// before the node's setup runs.
TerritoryTreeLookup s_treeLookup = foliageTrees;

CVector toVector(const float* v) { return CVector(v[0], v[1], v[2]); }

bool isEmptyBox(const CBoundingBox& b) { return b.min.x > b.max.x || b.min.y > b.max.y || b.min.z > b.max.z; }

bool contains(const CBoundingBox& b, const CVector& p) {
  return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z && p.z <= b.max.z;
}

void includeCorners(CBoundingBox& into, const CBoundingBox& other) {
  for (int32_t k = 0; k < 8; ++k) {
    CVector c;
    other.getCorner(c, k);
    into.includePoint(c);
  }
}

// Compares all 64 corner pairs by squared distance; a gap of exactly reach counts as near. Only
// corners matter: long boxes lying face to face with their corners far apart are not near.
bool cornersWithin(const CBoundingBox& a, const CBoundingBox& b, float reach) {
  for (int32_t i = 0; i < 8; ++i) {
    CVector ca;
    a.getCorner(ca, i);
    for (int32_t j = 0; j < 8; ++j) {
      CVector cb;
      b.getCorner(cb, j);
      if ((ca - cb).lengthSquared() <= reach * reach) return true;
    }
  }
  return false;
}

// The test is one-sided: it is false when a lies wholly inside b. mergeCoverBoxes visits both
// orders of a pair, so the larger box finds the smaller one on its own turn.
bool holdsCornerOf(const CBoundingBox& a, const CBoundingBox& b) {
  for (int32_t j = 0; j < 8; ++j) {
    CVector cb;
    b.getCorner(cb, j);
    if (contains(a, cb)) return true;
  }
  return false;
}

float nodeRadius(CActorBase* node) {
  CTerritoryNode* n = CTerritoryNode::castFrom(node);
  return n != nullptr ? n->getRadius() : 0.0f;
}

// Hands out the address of the node's own vector, so writes through it change the node, and the
// pointer is good only while the node lives.
std::vector<int32_t>* nodePolygons(CActorBase* node) {
  CTerritoryNode* n = CTerritoryNode::castFrom(node);
  return n != nullptr ? &n->polygons : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- cover

void setTerritoryTreeLookup(TerritoryTreeLookup lookup) { s_treeLookup = lookup != nullptr ? lookup : foliageTrees; }

void mergeCoverBoxes(std::vector<CBoundingBox>& boxes) {
  const size_t n = boxes.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      // Absorbed boxes stay in the vector as empty ones, so the indices hold during both loops and
      // the check has to skip them.
      if (i == j || isEmptyBox(boxes[i]) || isEmptyBox(boxes[j])) continue;
      // Box i may grow here, and later j are tested against the grown box. Boxes 0..1, 3..4 and
      // 6..7 along x collapse in one pass: the first grows to 0..4, which brings 6 within 2 ft,
      // and ends as 0..7.
      if (cornersWithin(boxes[i], boxes[j], kCornerReach)) includeCorners(boxes[i], boxes[j]);
      // After a growth above, box i encloses box j, so this succeeds too and a near pair ends as
      // one box.
      if (holdsCornerOf(boxes[i], boxes[j])) {
        includeCorners(boxes[i], boxes[j]);
        boxes[j].setEmpty();
      }
    }
  }
  std::vector<CBoundingBox> kept;
  kept.reserve(n);
  for (const CBoundingBox& b : boxes)
    if (!isEmptyBox(b)) kept.push_back(b);
  boxes.swap(kept);
}

CBoundingBox treeCoverBox(const float position[3], const float dimensions[4]) {
  // One foot is the floor: negative, small or non-finite dimensions don't replace it. A tree at
  // the origin with nothing larger spans -1..1 across and 0..2 up, then -2..2 and -1..3 once
  // expanded.
  float size = 1.0f;
  for (int32_t i = 0; i < 4; ++i)
    if (std::isfinite(dimensions[i]) && dimensions[i] > size) size = dimensions[i];
  const CVector p(position[0], position[1], position[2]);
  CBoundingBox box(CVector(p.x - size, p.y, p.z - size), CVector(p.x + size, p.y + 2.0f * size, p.z + size));
  box.expand(kTreeExpansion);
  return box;
}

// ---------------------------------------------------------------- the node

CTerritoryNode::CTerritoryNode() {
  markerModel.setModelName("manmade\\buoy_round.smf");
  setFlags(getFlags() | 0x1u | 0x4u | 0x8u);
}

CTerritoryNode::~CTerritoryNode() { releaseMarker(); }

CEntityClassType* CTerritoryNode::getClassType() const { return &s_classType; }

CTerritoryNode* CTerritoryNode::castFrom(CActorBase* entity) {
  if (entity == nullptr) return nullptr;
  return static_cast<CTerritoryNode*>(entityDynamicCast(entity, s_classType.getNameHash()));
}

// The profile is read afresh on each call, so drawing follows a later change of difficulty while
// the body made in setup stays.
bool CTerritoryNode::wantsMarker() const {
  return m_bSpawnMarker && gPlayerProfile != nullptr && gPlayerProfile->difficulty == 0;
}

bool CTerritoryNode::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  setRestOnActorValid(false);
  setBounds(CBoundingBox(CVector(-size.x / 2, 0, -size.z / 2), CVector(size.x / 2, size.y, size.z / 2)));

  const CVector& p = getPosition();
  const float centre[3] = {p.x, p.y, p.z};
  s_treeLookup(centre, radius, trees);
  if (trees.size() > size_t(kMaxArray))
    FATAL_ERROR("Attempt to grow array beyond max allowed allocation size of %d", kMaxArray);
  std::vector<CBoundingBox> boxes;
  boxes.reserve(trees.size());
  for (const STreeCollisionRecord& t : trees) boxes.push_back(treeCoverBox(t.position, t.dimensions));
  mergeCoverBoxes(boxes);
  coverBoxes.swap(boxes);

  if (wantsMarker()) {
    if (!markerModel.cache(&error, warnings, 0)) return false;
    // A second setup would otherwise overwrite the pointers and leak the earlier body and geoms.
    releaseMarker();
    setupMarkerPhysics();
    // A copy is needed because markerPostStep moves the actor along with the buoy; pulling towards
    // the current position would let it drift away.
    anchor = getPosition();
  }
  return true;
}

void CTerritoryNode::setupMarkerPhysics() {
  CPhysics& physics = CPhysics::instance();
  markerBody = rbBodyCreate(physics.world);
  if (markerBody == nullptr) FATAL_ERROR("CTerritoryNode::setup (%s) - Out of memory", getName());
  rbBodySetActor(markerBody, this);
  m_bodyView = CPhysicsBodyView(markerBody);
  markerGeoms = new (std::nothrow) CGeomContainer;
  if (markerGeoms == nullptr) FATAL_ERROR("CTerritoryNode::setup (%s) - Out of memory", getName());

  IPhysicsModelSource* source = getPhysicsModelSource();
  const CModel* model = markerModel.hasModel() ? markerModel.getModel() : nullptr;
  if (source == nullptr || model == nullptr || source->getCollisionPartCount(model) < 1)
    FATAL_ERROR("CTerritoryNode::setupMarkerPhysics() '%s' - You asked for a collision mesh but didn't give me one",
                getName());
  CBoundingBox collision;
  source->getPartBounds(model, source->getFirstCollisionPart(model), collision);

  const float mass = CPhysics::weightToMass(kMarkerWeight);
  const float box[6] = {collision.min.x, collision.min.y, collision.min.z,
                        collision.max.x, collision.max.y, collision.max.z};
  // The body's origin is the centre of the collision part, not the model's origin. This offset
  // converts between the two, below through bodyToWorld and in markerPostStep the other way.
  collision.getCenter(markerCentre);
  CVector centre = markerCentre;
  String message;
  if (!markerGeoms->setupFromModelInstance(markerModel, markerBody, mass, kGeomModeRigidMesh, box, kMarkerCategory,
                                           kMarkerCollideBits, centre, message))
    FATAL_ERROR("CTerritoryNode::setupMarkerPhysics() '%s' - %s", getName(), message.c_str());
  markerGeoms->setActor(this);
  // Kept before the bounds are stretched downwards below, so collidesWith can put the real bottom
  // back.
  markerBoundsBottom = collision.min.y;
  markerExtent = collision.max - collision.min;

  // The marker's bounds reach down to the lake bottom under the node.
  const CVector& p = getPosition();
  // Stays 0 without a portal set, with a non-finite ground height or with ground at or above the
  // node. With the node at 0, ground at -12 and a collision bottom of 0.9, the bounds reach down
  // to -11.1.
  float aboveGround = 0.0f;
  if (gPortalSet != nullptr) {
    float surface = p.y;
    waterSurfaceHeightAt(p, surface);
    const float ground = gPortalSet->getGroundHeight(p.x, surface + 1.0f, p.z);
    if (std::isfinite(ground) && ground < p.y) aboveGround = p.y - ground;
  }
  CBoundingBox bounds = collision;
  bounds.min.y -= aboveGround;
  setBounds(bounds);

  float R[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  rbBodySetRotation(markerBody, R);
  const CVector start = bodyToWorld(markerCentre);
  rbBodySetPosition(markerBody, start.x, start.y, start.z);
  rbBodySetLinearVel(markerBody, 0, 0, 0);
  rbBodySetAngularVel(markerBody, 0, 0, 0);
  markerGeoms->enable();
  if (physics.sweepSpace != nullptr) physics.addBodyToSweep(markerBody);
  rbBodyEnable(markerBody);
  markerStart = start;

  // The hooks cast this pointer back to the node without a check, so it is set before they are
  // installed, and the body must not outlive the node.
  rbBodySetCallbackData(markerBody, this);
  rbBodySetForceCallback(markerBody, forceHook);
  rbBodySetPostStepCallback(markerBody, postStepHook);
}

// Can be called with nothing to release, since both pointers are tested and then nulled. The geoms
// go before the body they were built on, and the view is reset so that it doesn't refer to a
// destroyed body.
void CTerritoryNode::releaseMarker() {
  if (markerGeoms != nullptr) {
    markerGeoms->release();
    delete markerGeoms;
    markerGeoms = nullptr;
  }
  if (markerBody != nullptr) rbBodyDestroy(markerBody);
  markerBody = nullptr;
  m_bodyView = CPhysicsBodyView(nullptr);
}

CVector CTerritoryNode::anchorPull(const CVector& anchor, const CVector& body) {
  CVector d = anchor - body;
  d.y = 0.0f;
  // s turns positive beyond 0.5 ft. At 2 ft it is 4 - 0.25 = 3.75, and s over the length scales d
  // to a vector 3.75 long. A zero d takes the weak branch, so nothing is divided by zero.
  const float s = d.lengthSquared() - kSlack;
  if (s > 0.0f) return d * (s / std::sqrt(d.lengthSquared()));
  return d * kWeakPull;
}

void CTerritoryNode::process(float frameTime) {
  CActor::process(frameTime);
  if (markerBody == nullptr || !rbBodyIsEnabled(markerBody)) return;
  const CVector pull = anchorPull(anchor, toVector(rbBodyGetPosition(markerBody)));
  const CVector v = toVector(rbBodyGetLinearVel(markerBody)) * kDrag;
  rbBodyAddFrameForce(markerBody, pull.x + v.x, v.y, pull.z + v.z);
}

void CTerritoryNode::markerForces(float* force, float* torque, float) {
  // Cleared first so that the early returns below leave zero force and not whatever the arrays
  // held.
  for (int32_t i = 0; i < 3; ++i) force[i] = torque[i] = 0.0f;
  if (markerBody == nullptr) return;
  const CMatrix R = bodyRotationToMatrix(markerBody);
  CVector down;
  R.multiplyVector(down, CVector(0, -1, 0));
  // The point tested for depth lies 1 ft from the body's centre along its own down axis, so it
  // swings aside as the buoy tilts.
  const CVector probe = toVector(rbBodyGetPosition(markerBody)) + down;
  float surface = 0.0f;
  if (!waterSurfaceHeightAt(probe, surface)) return;
  const float depth = surface - probe.y;
  // Written as a negation so that a NaN depth also leaves without a force.
  if (!(depth > 0.0f)) return;
  const float m = rbBodyGetMassValue(markerBody);
  SPDController pd;
  pd.reset();
  pd.setup(m, kPdFrequency, kPdDampingRatio, kPdScale);
  pd.errorLimit = kPdErrorLimit;
  const CVector v = toVector(rbBodyGetLinearVel(markerBody));
  const float speedSq = v.lengthSquared();
  // The guard avoids 0 / 0 for a body at rest. Drag grows with the square of the speed: at 10 ft/s
  // it is 0.01 x m x 100 = m. Its vertical part is dropped because the controller, given v.y,
  // handles that axis.
  if (speedSq > 0.0f) {
    const CVector drag = v * (kWaterDrag * m * speedSq / std::sqrt(speedSq));
    force[0] = drag.x;
    force[2] = drag.z;
  }
  force[1] = pd.compute(depth, v.y);
  const CVector w = toVector(rbBodyGetAngularVel(markerBody));
  const float spin = kSpinDrag * (markerExtent.lengthSquared() * m * 0.25f);
  torque[0] = spin * w.x;
  torque[1] = spin * w.y;
  torque[2] = spin * w.z;
}

void CTerritoryNode::markerPostStep() {
  if (markerBody == nullptr) return;
  CVector p = toVector(rbBodyGetPosition(markerBody));
  if (p.y < kFallOutHeight) {
    if (markerGeoms != nullptr) markerGeoms->disable();
    rbBodyDisable(markerBody);
    return;
  }
  // The ceiling is measured from the water the marker floats on.
  float surface = 0.0f;
  waterSurfaceHeightAt(p, surface);
  if (p.y > surface + kMarkerCeiling) {
    // Only the position is corrected; the velocity is left alone. Over water at -6.5 the limit is
    // -5.75.
    p.y = surface + kMarkerCeiling;
    rbBodySetPosition(markerBody, p.x, p.y, p.z);
  }
  // The actor keeps the marker model's origin: the body sits at the
  // collision centre, so the centre is taken off again (turned by the
  // heading the actor takes).
  CEulerAngles angles;
  bodyRotationToMatrix(markerBody).getEulerAngles(angles);
  // Tilt is dropped, so the actor and its drawn model stay upright while the body rocks.
  const CEulerAngles heading(0.0f, angles.y, 0.0f);
  CMatrix turn;
  turn.setEulerAngles(heading);
  CVector offset;
  turn.multiplyVector(offset, markerCentre);
  const CVector at = p - offset;
  moveToEuler(&at, &heading);
}

void CTerritoryNode::forceHook(void* data, float* force, float* torque, float step) {
  // The per-frame pass calls without arrays: nothing to fill then.
  if (force == nullptr || torque == nullptr) return;
  static_cast<CTerritoryNode*>(data)->markerForces(force, torque, step);
}

void CTerritoryNode::postStepHook(void* data) { static_cast<CTerritoryNode*>(data)->markerPostStep(); }

int32_t CTerritoryNode::addToDisplayList(IDisplayList*) {
  if (!wantsMarker() || !markerModel.hasModel()) return 0;
  CDisplayList& list = g_displayList;
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), dirMat);
  SModelRenderFlags flags;
  flags.init();
  const bool added = markerModel.addToDisplayList(list, flags) != nullptr;
  list.depth = depth;
  return added ? 1 : 0;
}

bool CTerritoryNode::collidesWith(ICollisionQuery* query) {
  if (query == nullptr || markerBody == nullptr) return false;
  const int32_t kind = static_cast<int32_t>(query->getOptionWord());
  if (kind == 4 || kind == 7) return collidesWithModelPartBoxes(query, &m_markerView);
  if (kind == 0 || kind == 2 || kind == 5 || kind == 8 || kind == 12) {
    // The stored bounds can hang down to the lake bed. They are cut to the collision part for this
    // test and then restored, so the stretch of water below the buoy doesn't count as part of it.
    const CBoundingBox saved = getBounds();
    CBoundingBox lifted = saved;
    lifted.min.y = markerBoundsBottom;
    setBounds(lifted);
    const bool hit = collidesWithModel(query);
    setBounds(saved);
    return hit;
  }
  return false;
}

IActorBody* CTerritoryNode::getBody(int32_t) { return markerBody != nullptr ? &m_bodyView : nullptr; }

IActorModel* CTerritoryNode::getModelInstance() { return &m_markerView; }

void CTerritoryNode::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeNode);
  setStartupEntityClassSize(s_classType, sizeof(CTerritoryNode));
  // A "radius" member already present means the properties were added before, so a repeated call
  // doesn't add them twice.
  if (s_classType.findMember("radius") == nullptr) {
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    CTerritoryNode prototype;
    TEntityMemberBinder<CTerritoryNode> b(s_classType, prototype);
    b.add<eEntityMember_Bool>("On Left Side", "leftSide", &CTerritoryNode::leftSide);
    b.add<eEntityMember_Vector>("Size", "size", &CTerritoryNode::size);
    b.add<eEntityMember_Float>("Radius", "radius", &CTerritoryNode::radius);
    b.add<eEntityMember_Bool>("Spawn marker buoy?", "m_bSpawnMarker", &CTerritoryNode::m_bSpawnMarker);
  }
  MirtoVirtualMachine::declareClass("CTerritoryNode", "CActor", 0);
}

void registerTerritoryNode() {
  CTerritoryNode::registerClass();
  setTerritoryNodeAccess({nodeRadius, nodePolygons});
}
