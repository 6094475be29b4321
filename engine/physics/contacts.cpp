/*
 * Decides which geom pairs may touch and turns their contact points into contact joints.
 * testGeomPair filters and orders a pair, collidePairCallback generates points into stack slots,
 * and CPhysics::nearCallback copies them into a block from the joint group, picks the surface from
 * the two materials and attaches the bodies. For pairs without the world set, impulses of the
 * previous step are carried over. postContacts reports the blocks in the bodies' previous-contact
 * lists to the geoms' callbacks. Character and conveyor values come from one shared set of hooks.
 */
#include "physics/contacts.h"

#include <cmath>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"
#include "dynamics/body.h"
#include "dynamics/joint.h"
#include "dynamics/joint_group.h"
#include "dynamics/world.h"
#include "physics/physics_manager.h"
#include "physics/world_set.h"

namespace {

// Null hooks are allowed: applyCharacter then works with zeros, and applyConveyor stops before
// setting a belt direction.
SContactActorHooks gActorHooks = {};

bool bodyActive(const rbxBody* b) { return b && !(b->flags & kBodyFlagDisabled); }

// Defaults of every contact before its rule.
constexpr uint32_t kDefaultMode = 0x3014;
constexpr float kDefaultMu = 0.82f;
constexpr float kDefaultBounce = 0.1f;
constexpr float kDefaultBounceVel = 0.1f;
constexpr float kDefaultSoftERP = 0.5f;
constexpr float kDefaultSoftCFM = 1e-5f;

// The rules in precedence order: the first whose code either geom carries
// decides. Special cases are resolved in surfaceRuleFor.
struct SRuleRow {
  int32_t code;
  SSurfaceRule rule;
};
// Row order decides, not the size of the code: for codes 2 and 4 the row of 4 comes first, so mu
// is 0.05 and not 1e30.
const SRuleRow kRules[] = {
    {13, {0x3018, 0.05f, 0.1f, 0.01f}},
    {1, {0x301C, kDefaultMu, kDefaultSoftERP, kDefaultSoftCFM}},
    {3, {0x14, 1e30f, kDefaultSoftERP, kDefaultSoftCFM}},
    {9, {0x3018, 0.1f, 1.0f, 0.0f}},
    {4, {0x3014, 0.05f, kDefaultSoftERP, kDefaultSoftCFM}},
    {2, {0x14, 1e30f, kDefaultSoftERP, kDefaultSoftCFM}},
    {10, {0x18, 1e30f, 0.1f, kDefaultSoftCFM}},
    {6, {0x3014, kDefaultMu, kDefaultSoftERP, kDefaultSoftCFM}},
    {7, {0x3004, 0.05f, kDefaultSoftERP, kDefaultSoftCFM}},
    {0, {0x3014, kDefaultMu, kDefaultSoftERP, kDefaultSoftCFM}},
};
constexpr SSurfaceRule kDefaultRule = {kDefaultMode, kDefaultMu, kDefaultSoftERP, kDefaultSoftCFM};

struct SMaterialName {
  const char* name;
  uint32_t colour;
};
const SMaterialName kMaterialNames[30] = {
    {"DEFAULT", 0xFFFF00FF},   {"NONE", 0xFFFF00FF},      {"CONCRETE", 0xFF808080},     {"DIRT", 0xFF808080},
    {"GRASS", 0xFF808080},     {"METAL", 0xFF808080},     {"WATER", 0xFF0000C8},        {"WOOD", 0xFF808080},
    {"MARBLE", 0xFF808080},    {"MUD", 0xFF808080},       {"CARPET", 0xFF808080},       {"BLOOD", 0xFFFF0000},
    {"GLASS", 0xFF808080},     {"GRAVEL", 0xFF808080},    {"LEAVES", 0xFFFF00FF},       {"BRICK", 0xFFFF00FF},
    {"FLESH", 0xFFB4988F},     {"SNOW", 0xFFC8C8C8},      {"RAIL", 0xFF646464},         {"PLASTIC", 0xFFFF00FF},
    {"SHIELD", 0xFFFF00FF},    {"DRYWALL", 0xFFFF00FF},   {"CAR", 0xFFFF00FF},          {"TANK", 0xFFFF00FF},
    {"HULL", 0xFFFF00FF},      {"BLOODPOOL", 0xFFFF00FF}, {"WATER_SHALLOW", 0xFF0000C8}, {"ASPHALT", 0xFFFF00FF},
    {"GLASS_BROKEN", 0xFFFF00FF}, {"CARDBOARD", 0xFF825748},
};

bool sharesJoint(const rbxBody* b1, const rbxBody* b2) {
  for (const rbxJointNode* n = b1->jointNodes; n; n = n->next)
    if (n->body == b2) return true;
  return false;
}

// Sleeping body touched by an awake one: in the main world its geom waits in
// the candidate list (enabled before the solve); elsewhere it wakes at once.
// False when the main world's list is full: the pair makes no contacts.
bool wakeSleeper(const uintptr_t* data, rbxGeom* g, rbxBody* b) {
  CPhysics& physics = CPhysics::instance();
  if (data[1] == reinterpret_cast<uintptr_t>(physics.sweepSpace)) return physics.queueCandidate(g);
  rbBodyEnable(b);
  return true;
}

void applyCharacter(rbxContactJoint& j, rbxGeom* character) {
  rbxBody* body = character->body;
  if (!character->actor) FATAL_ERROR("nearCallback - Bad actor cast to character");
  SCharacterContactInfo info = {0.0f, 0.0f, 0.0f};
  if (gActorHooks.character) gActorHooks.character(character->actor, &info);
  float h = info.footOffset;
  // Column 1 of R is the body's up axis, so h is the contact's height along it plus footOffset.
  // For an upright body with an offset of 1, a point 0.9 below the body's position gives 0.1;
  // without a body the offset stands alone.
  if (body) {
    const float* R = body->R;
    for (int k = 0; k < 3; ++k) h += (j.contact.pos[k] - body->pos[k]) * R[4 * k + 1];
  }
  // Above 0.3 the contact barely grips. Lower down, a character that isn't moving keeps the
  // default friction and loses 0.01 of depth (0.025 becomes 0.015, 0.004 becomes 0), while a
  // moving one gets low friction.
  if (h > 0.3f) {
    j.surface.mu = 0.001f;
  } else if (info.moveX == 0.0f && info.moveZ == 0.0f) {
    j.contact.depth = std::fmax(j.contact.depth - 0.01f, 0.0f);
  } else {
    j.surface.mu = 0.05f;
  }
  j.surface.mode = 0x3018;
  j.surface.softERP = 1.0f;
  j.surface.softCFM = 0.0f;
}

// Makes a steep slope act like a wall: the normal loses its vertical part and is scaled back to
// unit length. With the slope as g1, (0.8, 0.6, 0) becomes (1, 0, 0); a vertical part of 0.707 (45
// degrees) or more is left alone.
void applySlope(rbxContactJoint& j, bool g1IsSlope) {
  float* n = j.contact.normal;
  const float d = g1IsSlope ? n[1] : -n[1];
  if (d > 0.0f && d < 0.707f) {
    n[1] = 0.0f;
    const float len = std::sqrt(n[0] * n[0] + n[2] * n[2]);
    if (len > 0.0f) {
      n[0] /= len;
      n[2] /= len;
    }
  }
}

void applyConveyor(rbxContactJoint& j, rbxGeom* conveyor, rbxBody* b1) {
  j.surface.mode |= 0x14;
  if (!conveyor->actor) FATAL_ERROR("nearCallback - Material is conveyor but actor isn't");
  SConveyorInfo info = {};
  if (gActorHooks.conveyor) gActorHooks.conveyor(conveyor->actor, &info);
  if (!info.created) return;
  const float* m = info.orientation;
  float dir[3];
  // The cases take plus or minus column 2 or column 0 of the 3x3 orientation; another direction
  // leaves the contact without belt motion.
  switch (info.direction) {
    case 1: dir[0] = m[2], dir[1] = m[5], dir[2] = m[8]; break;
    case 2: dir[0] = -m[2], dir[1] = -m[5], dir[2] = -m[8]; break;
    case 3: dir[0] = -m[0], dir[1] = -m[3], dir[2] = -m[6]; break;
    case 4: dir[0] = m[0], dir[1] = m[3], dir[2] = m[6]; break;
    default: return;
  }
  std::memcpy(j.frictionDir1, dir, sizeof dir);
  j.surface.mode |= 0x76;
  j.surface.motion1 = info.speed;
  j.surface.motion2 = 0.0f;
  if (b1) b1->idle = 1.0f;
}

}  // namespace

void setContactActorHooks(const SContactActorHooks& hooks) { gActorHooks = hooks; }
const SContactActorHooks& contactActorHooks() { return gActorHooks; }

bool testGeomPair(rbxGeom** pg1, rbxGeom** pg2) {
  rbxGeom* g1 = *pg1;
  rbxGeom* g2 = *pg2;
  // A missing body counts as inactive, so past this line at least one side has an enabled body.
  if (!bodyActive(g1->body) && !bodyActive(g2->body)) return false;
  if (g1->body == g2->body) return false;
  if (!(g1->flags & kGeomFlagEnabled) || !(g2->flags & kGeomFlagEnabled)) return false;
  if (!(g1->categoryBits & g2->collideBits) || !(g1->collideBits & g2->categoryBits)) return false;
  if (g1->filterCallback && !g1->filterCallback(g1->callbackData, g1, g2)) return false;
  if (g2->filterCallback && !g2->filterCallback(g2->callbackData, g2, g1)) return false;
  // nearCallback looks for a conveyor only in the second geom, so it is moved there. Callers must
  // go on with the swapped pointers; the filters have already run in the earlier order.
  if (g1->material == kMaterialConveyor) {
    *pg1 = g2;
    *pg2 = g1;
  }
  return true;
}

void collidePairCallback(void* data, rbxGeom* g1, rbxGeom* g2) {
  // Room for the pair's budget, and never below a world-set query's store.
  constexpr int32_t kSlots = 16;
  rbGeomContact slots[kSlots];
  std::memset(slots, 0, sizeof slots);
  int32_t room = rbCollideGetContactBudget(g1->geomClass, g2->geomClass);
  if (room <= 0) return;
  if (room > kSlots) room = kSlots;
  const int32_t n = rbCollide(g1, g2, room, slots, sizeof(rbGeomContact));
  if (n > 0) CPhysics::nearCallback(static_cast<const uintptr_t*>(data), g1, g2, slots, n);
}

// Takes header and joints in one piece from the group, so the block belongs to the group and is
// not deleted on its own. count must be at least 1, because setContactBlockBodies reads the first
// joint.
rbxContactBlock* createContactBlock(rbxBody* b1, rbxBody* b2, rbxGeom* g1, rbxGeom* g2, rbxWorld* world,
                                    rbxJointGroup* group, int32_t count) {
  const size_t bytes = sizeof(SContactBlockMem) + sizeof(rbxContactJoint) * static_cast<size_t>(count);
  auto* mem = static_cast<SContactBlockMem*>(rbJointGroupAlloc(group, bytes, count));
  // The zeroing has to precede all other writes: it gives the joints the empty surface and zero
  // impulses that nearCallback and matchPreviousContacts count on.
  std::memset(static_cast<void*>(mem), 0, bytes);
  rbxContactBlock* block = &mem->block;
  block->geom1 = g1;
  block->count = count;
  block->geom2 = g2;
  mem->node1.block = block;
  mem->node2.block = block;
  // Only non-null bodies list the block, each through its own node pushed at the front.
  if (b1) {
    mem->node1.next = b1->contacts;
    b1->contacts = &mem->node1;
  }
  if (b2) {
    mem->node2.next = b2->contacts;
    b2->contacts = &mem->node2;
  }
  world->contactCount += count;
  rbxContactJoint* joints = block->joints();
  for (int32_t i = 0; i < count; ++i) {
    joints[i].base.world = world;
    joints[i].base.kind = &kContactJointKind;
    joints[i].base.flags = kJointFlagFromGroup;
    joints[i].base.node[0].joint = &joints[i].base;
    joints[i].base.node[1].joint = &joints[i].base;
  }
  return block;
}

// Keeps the rule that a lone body sits in node 0. With body null and other set, other goes to node
// 0, node 1 is null and the reversed flag records the exchange; postContacts recognises one-body
// blocks by the null node 1.
void setContactBlockBodies(rbxContactBlock* block, rbxBody* body, rbxBody* other) {
  rbxContactJoint* joints = block->joints();
  uint32_t flags = joints[0].base.flags & ~kJointFlagReversed;
  rbxBody* first = body;
  rbxBody* second = other;
  if (!body) {
    flags |= kJointFlagReversed;
    first = other;
    second = nullptr;
  }
  for (int32_t i = 0; i < block->count; ++i) {
    joints[i].base.flags = flags;
    joints[i].base.tag = 0;
    joints[i].base.node[0].body = first;
    joints[i].base.node[1].body = second;
  }
}

// Stores each point in the frames of both geoms, so that it can be compared with the previous
// step's even after the geoms have moved. A second geom without position or rotation keeps world
// coordinates.
void computeContactLocalPoints(rbxBody* body, rbxContactBlock* block) {
  const rbxGeom* g1 = block->geom1;
  const rbxGeom* g2 = block->geom2;
  rbxContactJoint* joints = block->joints();
  for (int32_t i = 0; i < block->count; ++i) {
    rbxContactJoint& j = joints[i];
    float d[3];
    for (int k = 0; k < 3; ++k) d[k] = j.contact.pos[k] - g1->pos[k];
    rbMultiply1_331(j.localPoint1, g1->R, d);
    if (g2->pos && g2->R) {
      for (int k = 0; k < 3; ++k) d[k] = j.contact.pos[k] - g2->pos[k];
      rbMultiply1_331(j.localPoint2, g2->R, d);
    } else {
      std::memcpy(j.localPoint2, j.contact.pos, 3 * sizeof(float));
    }
  }
  matchPreviousContacts(body, block);
}

// Seeds new joints with the impulses of the previous step, found through the same two geoms in the
// same order. Points with no match keep the zeros from createContactBlock.
void matchPreviousContacts(rbxBody* body, rbxContactBlock* block) {
  if (!body) return;
  rbxContactBlock* old = nullptr;
  for (rbxContactNode* n = body->prevContacts; n; n = n->next) {
    if (n->block->geom1 == block->geom1 && n->block->geom2 == block->geom2) {
      old = n->block;
      break;
    }
  }
  if (!old) return;
  auto dist2 = [](const float* a, const float* b) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
  };
  rbxContactJoint* fresh = block->joints();
  rbxContactJoint* prev = old->joints();
  for (int32_t i = 0; i < block->count; ++i) {
    for (int32_t k = 0; k < old->count; ++k) {
      // The limit is a squared distance, 0.2 in each frame: a shift of 0.15 gives 0.0225 and
      // matches, 0.25 gives 0.0625 and does not. The first match wins, so two new points can take
      // the same old impulse.
      if (dist2(prev[k].localPoint1, fresh[i].localPoint1) <= 0.04f &&
          dist2(prev[k].localPoint2, fresh[i].localPoint2) <= 0.04f) {
        std::memcpy(fresh[i].base.rowImpulse, prev[k].base.rowImpulse, sizeof fresh[i].base.rowImpulse);
        break;
      }
    }
  }
}

SSurfaceRule surfaceRuleFor(int32_t m1, int32_t m2, uint32_t g1Bits, uint32_t g2Bits, float attitudeUp) {
  for (const SRuleRow& row : kRules) {
    if (m1 != row.code && m2 != row.code) continue;
    SSurfaceRule rule = row.rule;
    switch (row.code) {
      case 3:
        // The row's own values hold only if one geom's collide bits are exactly 1; otherwise the
        // default applies at once, without trying later rows.
        if (g1Bits != 1 && g2Bits != 1) rule = kDefaultRule;
        break;
      case 10:
        if (m1 == 10 && m2 == 10) rule.mu = 0.05f;
        break;
      case 7:
        // Upright (local up within 60 degrees of world up): it slides.
        if (!(attitudeUp > 0.5f)) rule = {0x14, 1e30f, kDefaultSoftERP, kDefaultSoftCFM};
        break;
      default:
        break;
    }
    return rule;
  }
  FATAL_ERROR("CPhysics::nearCallback - Unknown material");
  return kDefaultRule;
}

int32_t CPhysics::nearCallback(const uintptr_t* data, rbxGeom* g1, rbxGeom* g2, rbGeomContact* slots, int32_t n) {
  auto* world = reinterpret_cast<rbxWorld*>(data[0]);
  auto* group = reinterpret_cast<rbxJointGroup*>(data[2]);
  const int32_t m1 = g1->material;
  const int32_t m2 = g2->material;
  // A locked body is treated as none, so the block acts only on the other side.
  rbxBody* b1 = g1->body && !(g1->body->flags & kBodyFlagLocked) ? g1->body : nullptr;
  rbxBody* b2 = g2->body && !(g2->body->flags & kBodyFlagLocked) ? g2->body : nullptr;

  if (b1 && b2) {
    if (sharesJoint(b1, b2)) return 0;
    if (b1->flags & kBodyFlagDisabled) {
      if (!wakeSleeper(data, g1, b1)) return 0;
    } else if (b2->flags & kBodyFlagDisabled) {
      if (!wakeSleeper(data, g2, b2)) return 0;
    }
  }
  // Against the level or an attitude geom, the other body is dropped from the block, so only the
  // soft bone's side is pushed.
  if (m1 == kMaterialSoftBone && (m2 == kMaterialWorldSet || m2 == kMaterialAttitude)) {
    b2 = nullptr;
  } else if (m2 == kMaterialSoftBone && (m1 == kMaterialWorldSet || m1 == kMaterialAttitude)) {
    b1 = nullptr;
  }
  if (b1 && b2) {
    // Inverse masses make ratio the mass of b1 over that of b2: masses 100 and 10 give 0.1 / 0.01
    // = 10. With the normal pointing up and ratio above 9.5, or pointing down and below 0.105
    // (about 1 / 9.5), both bodies are flagged; one such point is enough.
    const float ratio = b2->invMass / b1->invMass;
    for (int32_t i = 0; i < n; ++i) {
      const float ny = slots[i].normal[1];
      if ((ny > 0.707f && ratio > 9.5f) || (ny < -0.707f && ratio < 0.105f)) {
        b1->flags |= kBodyFlagSteepRatio;
        b2->flags |= kBodyFlagSteepRatio;
        break;
      }
    }
  }
  const bool hardWorld = b1 && b1->preStepState != 0 && g2->geomClass == kGeomClassSet;

  rbxContactBlock* block = createContactBlock(b1, b2, g1, g2, world, group, n);
  rbxContactJoint* joints = block->joints();
  if (m1 == kMaterialWhole || m2 == kMaterialWhole) {
    // The slots carry no surface: such contacts get the all-zero surface.
    for (int32_t i = 0; i < n; ++i) joints[i].contact = slots[i];
  } else {
    rbxGeom* attitudeGeom = m2 == kMaterialAttitude ? g2 : g1;
    const rbxBody* attitudeBody =
        attitudeGeom->body && !(attitudeGeom->body->flags & kBodyFlagLocked) ? attitudeGeom->body : nullptr;
    // R[5] is the world-up part of the body's up axis: 1 upright, 0 lying, -1 upside down. Only
    // row 7 of the rules uses it.
    const float attitudeUp = attitudeBody ? attitudeBody->R[5] : -1.0f;
    for (int32_t i = 0; i < n; ++i) {
      rbxContactJoint& j = joints[i];
      // Copied first, because the character and slope steps change depth and normal in the joint,
      // not in the slot.
      j.contact = slots[i];
      j.surface.bounce = kDefaultBounce;
      j.surface.bounceVel = kDefaultBounceVel;
      j.surface.mu2 = 0.0f;
      if (m1 == kMaterialCharacter || m2 == kMaterialCharacter) {
        j.surface.mu = kDefaultMu;
        applyCharacter(j, m1 == kMaterialCharacter ? g1 : g2);
      } else {
        const SSurfaceRule rule = surfaceRuleFor(m1, m2, g1->collideBits, g2->collideBits, attitudeUp);
        j.surface.mode = rule.mode;
        j.surface.mu = rule.mu;
        j.surface.softERP = rule.softERP;
        j.surface.softCFM = rule.softCFM;
        if (m1 == kMaterialSlope || m2 == kMaterialSlope) applySlope(j, m1 == kMaterialSlope);
      }
      if (m2 == kMaterialConveyor) applyConveyor(j, g2, b1);
      // Comes last so that it overrides the softness chosen by the rule or character step.
      if (hardWorld) {
        j.surface.mode |= kContactSoftCFM;
        j.surface.softCFM = 0.0f;
      }
    }
  }
  setContactBlockBodies(block, b1, b2);
  // Pairs with the world set get no local points and so start from zero impulses.
  if (m1 != kMaterialWorldSet && m2 != kMaterialWorldSet) computeContactLocalPoints(b1 ? b1 : b2, block);
  return n;
}

bool hasRestingContacts(const rbxBody* body) {
  const rbxGeom* worldSet = CPhysics::instance().worldSet;
  // Only geom2 is compared, so a block with the world set as geom1 does not count.
  for (const rbxContactNode* n = body->prevContacts; n; n = n->next)
    if (n->block->geom2 == worldSet) return true;
  return false;
}

void postContacts(rbxWorld* world) {
  for (rbxBody* b = world->firstEnabledBody; b; b = b->nextEnabled) {
    for (rbxContactNode* n = b->prevContacts; n; n = n->next) {
      rbxContactBlock* block = n->block;
      rbxGeom* g1 = block->geom1;
      rbxGeom* g2 = block->geom2;
      if (!g1 || !g2 || (!g1->contactCallback && !g2->contactCallback)) continue;
      const rbxBody* other = b == g1->body ? g2->body : g1->body;
      const bool single = block->count > 0 && block->joints()[0].base.node[1].body == nullptr;
      // A block between two bodies is listed by both: the bodies' creation
      // order (no body counting lowest) gives each callback one of the two
      // turns. Not their addresses: the order of two heap blocks follows the
      // heap's history, which the job threads' allocations change from run
      // to run, and the callbacks' order is the order in which the game
      // hears of the contacts.
      const uint32_t bOrder = b->number;
      const uint32_t oOrder = other != nullptr ? other->number : 0;
      // With g1's body numbered 5 and g2's 3, the visit to 5 serves g1's callback and the visit to
      // 3 serves g2's. A one-body block is listed by that body alone, so both turns fall in its
      // visit.
      const bool firstTurn = bOrder > oOrder || single;
      const bool secondTurn = bOrder < oOrder || single;
      if (!(g1->contactSpeed > 0.0f) && !(g2->contactSpeed > 0.0f)) {
        if (g1->contactCallback && firstTurn) g1->contactCallback(g1->callbackData, g1, block);
        if (g2->contactCallback && secondTurn) g2->contactCallback(g2->callbackData, g2, block);
        continue;
      }
      float v[3] = {0.0f, 0.0f, 0.0f};
      if (g1->body)
        for (int k = 0; k < 3; ++k) v[k] += g1->body->preStepLvel[k];
      if (g2->body)
        for (int k = 0; k < 3; ++k) v[k] -= g2->body->preStepLvel[k];
      // Squares are compared to spare the root: pre-step velocities of 3 and 1 along x give 4,
      // which just meets a contactSpeed of 2. A geom whose contactSpeed is 0 passes at any speed.
      const float s2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
      if (g1->contactCallback && g1->contactSpeed * g1->contactSpeed <= s2 && firstTurn)
        g1->contactCallback(g1->callbackData, g1, block);
      if (g2->contactCallback && g2->contactSpeed * g2->contactSpeed <= s2 && secondTurn)
        g2->contactCallback(g2->callbackData, g2, block);
    }
  }
}

// Ids outside 0 to 29 get the same colour as DEFAULT.
uint32_t surfaceMaterialDebugColor(int32_t id) {
  return id >= 0 && id < 30 ? kMaterialNames[id].colour : 0xFFFF00FF;
}

const char* surfaceMaterialName(int32_t id) { return id >= 0 && id < 30 ? kMaterialNames[id].name : ""; }

const CSeamRegistration kContactCharacterSeam("the contacts' character values",
                                              [] { return gActorHooks.character != nullptr; });
const CSeamRegistration kContactConveyorSeam("the contacts' conveyor values",
                                             [] { return gActorHooks.conveyor != nullptr; },
                                             "no actor of this game is a conveyor");
