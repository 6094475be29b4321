#pragma once

// Contact generation: the broad-phase pair test, the narrow-phase callback
// the spaces call, the near callback that turns a pair's contact records
// into a block of contact joints with surfaces chosen by the two geoms'
// material codes, warm starting against the previous step, and the contact
// callbacks game code receives after each solve.
//
// A contact block lives in the contact group's current stack:
//   [node of body 1][node of body 2][rbxContactBlock header][joints ...]
// The nodes link the block into its bodies' current contact lists; after the
// post-step pass those lists are the previous-step lists that warm starting,
// resting-contact reuse and the contact callbacks read.
//
// Threads: the near callback runs in the sweep space's contact jobs, one at
// a time, in the candidates pass before the solve, and on the main thread
// for the second world; it is never run by two threads at once.

#include <cstdint>

#include "dynamics/contact_joint.h"
#include "dynamics/geom.h"

struct rbxBody;
struct rbxWorld;
struct rbxJointGroup;
class CActor;

/// Material codes with rules of their own.
enum : int32_t {
  kMaterialNone = 0,
  kMaterialSoftBone = 1,
  kMaterialConveyor = 5,
  kMaterialWorldSet = 6,
  kMaterialAttitude = 7,
  kMaterialWhole = 11,
  kMaterialCharacter = 12,
  kMaterialSlope = 13,
};

/// Header before a block's joints in the stack.
struct SContactBlockMem {
  rbxContactNode node1;
  rbxContactNode node2;
  rbxContactBlock block;
};

/// The surface a rule gives before the per-contact adjustments.
struct SSurfaceRule {
  uint32_t mode;
  float mu;
  float softERP;
  float softCFM;
};

/// A character's contact values (its actor's fields).
struct SCharacterContactInfo {
  float footOffset;  ///< half the body height (feet)
  float moveX;       ///< horizontal movement request; both 0: standing still
  float moveZ;
};
/// A conveyor actor's belt values.
struct SConveyorInfo {
  bool created;         ///< the actor's creation has finished
  float speed;          ///< feet / s
  int32_t direction;    ///< 1 to 4, others drive nothing
  float orientation[9]; ///< 3x3, row-major: column j is (m[j], m[3 + j], m[6 + j])
};
/// How contact generation reads characters and conveyors: the areas that own
/// them install these; until then a character stands with foot offset 0 and
/// a conveyor is not yet created. Null actors never reach them.
struct SContactActorHooks {
  void (*character)(CActor* actor, SCharacterContactInfo* out);
  void (*conveyor)(CActor* actor, SConveyorInfo* out);
};
void setContactActorHooks(const SContactActorHooks& hooks);
/// The installed hooks (null members where none is installed).
const SContactActorHooks& contactActorHooks();

/// The broad-phase pair test; may swap the geoms so a conveyor comes second.
bool testGeomPair(rbxGeom** g1, rbxGeom** g2);
/// The narrow-phase callback of the spaces (data: the four collide words):
/// the pair's collider-table budget as room in zeroed slots, then the near
/// callback when it gave contacts.
void collidePairCallback(void* data, rbxGeom* g1, rbxGeom* g2);

/// Allocates a zero-filled block of count joints from the group's current
/// stack, links it into the bodies' current lists and counts the contacts in
/// the world.
rbxContactBlock* createContactBlock(rbxBody* b1, rbxBody* b2, rbxGeom* g1, rbxGeom* g2, rbxWorld* world,
                                    rbxJointGroup* group, int32_t count);
/// Writes flags (reversed bit when there is no body), tag 0 and the two
/// bodies into every joint of the block.
void setContactBlockBodies(rbxContactBlock* block, rbxBody* body, rbxBody* other);
/// Local contact points in both geoms' frames, then warm starting.
void computeContactLocalPoints(rbxBody* body, rbxContactBlock* block);
/// Copies row impulses from the previous step's block of the same geom pair,
/// contact by contact, when both local points lie within 0.2.
void matchPreviousContacts(rbxBody* body, rbxContactBlock* block);

/// The surface rule of a material pair (materials 11, 12 and conveyor
/// handling excluded); fatal "CPhysics::nearCallback - Unknown material"
/// when no rule matches. g1Bits and g2Bits: the collide bits (material 3);
/// attitudeUp: the material-7 body's rotation element (row 2, column 2), or
/// a negative value when it has no body.
SSurfaceRule surfaceRuleFor(int32_t m1, int32_t m2, uint32_t g1Bits, uint32_t g2Bits, float attitudeUp);

/// True when the body's previous-step list holds a block against the world set.
bool hasRestingContacts(const rbxBody* body);

/// The contact callbacks of the blocks just solved (each once per block), in
/// an order that follows the enabled list and the bodies' creation order.
void postContacts(rbxWorld* world);

/// Debug colour (ARGB) of a surface-material id; 0xFFFF00FF outside 0-29.
uint32_t surfaceMaterialDebugColor(int32_t id);
/// Name of a surface-material id ("DEFAULT", ...); "" outside 0-29.
const char* surfaceMaterialName(int32_t id);
