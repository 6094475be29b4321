/*
 * Simulates a pool as a grid of surface heights, draws it in square blocks of cells and lets
 * physics bodies and collision queries disturb it. setup must run first: it sizes and fills three
 * grids of equal shape, and stepping, drawing and height queries do nothing while they are empty.
 * process then applies the bodies, advances a wave equation by one fixed step and slides the whole
 * actor between two heights under script conditions. addToDisplayList marks the pool visible and
 * process skips a pool not recently marked, so display keeps the simulation alive. Stored heights
 * vary around calmH, so a world height is the stored value minus calmH plus the actor's y.
 */
#include "level_actors/water_actor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/stream.h"
#include "base/math/pd_controller.h"
#include "base/math/random.h"
#include "collision/actor_query.h"
#include "dynamics/body.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/geom.h"
#include "dynamics/primitives.h"
#include "dynamics/world.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "physics/physics_manager.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "script/script_vm.h"

// Shared by every water actor, so each pool that steps its bodies advances the same noise value.
float CWaterActorBase::rippleNoise = 0.0f;
float CWaterActorBase::bodyWakeRadius = 2.0f;

CEntityClassType& CWaterActorBase::s_classType = g_entityClass_CWaterActorBase;
CEntityClassType& CWaterActor::s_classType = g_entityClass_CWaterActor;

namespace {

// setup rounds the grid to multiples of 8 with a literal mask, and buildBlockIndices expects
// kWaterBlockTriangles to be two per cell, so a change here must be matched in both places.
constexpr int32_t kBlockCells = 8;
constexpr int32_t kBlockSide = kBlockCells + 1;  // vertices per block side
constexpr float kGravity = 32.0f;                // feet / s^2
constexpr uint32_t kWaterMaterialGeometryTypes = 1u << 1;

// Takes the place of the physics manager's world while it is set; setting it back to null returns
// to that world.
rbxWorld* s_bodyWorld = nullptr;
// While this is null no actor counts as a character, and simulateBodies treats every body as an
// ordinary one.
bool (*s_isCharacter)(CActor*) = nullptr;

CEntity* makeWaterActor() { return new CWaterActor(); }

// The 68-byte vertex the basis draw takes.
struct SWaterVertex {
  float position[3];
  float normal[3];
  float uv[2];
  float tangent[3];
  float binormal[3];
  float unused[2];
  uint32_t colour;
};
static_assert(sizeof(SWaterVertex) == 68);

// What a drawn block's primitive keeps (16 bytes).
struct SBlockData {
  int32_t bx;
  int32_t bz;
  int32_t reserved[2];
};
static_assert(sizeof(SBlockData) == 16);

rbxWorld* bodyWorld() {
  if (s_bodyWorld != nullptr) return s_bodyWorld;
  return CPhysics::instance().world;
}

// Local bounds of a body's geoms in world space (false without geoms).
bool bodyBounds(rbxBody* body, float aabb[6]) {
  // The bounds are laid out as min and max per axis: x in 0 and 1, y in 2 and 3, z in 4 and 5. The
  // first geom is copied because the caller's array may be uninitialised; later geoms widen it.
  // Without geoms the array is left untouched.
  bool any = false;
  for (rbxGeom* g = body->geoms; g != nullptr; g = g->bodyNext) {
    float b[6];
    rbGeomGetAABB(g, b);
    if (!any) {
      std::memcpy(aabb, b, sizeof(b));
      any = true;
    } else {
      for (int32_t a = 0; a < 3; ++a) {
        aabb[2 * a] = std::min(aabb[2 * a], b[2 * a]);
        aabb[2 * a + 1] = std::max(aabb[2 * a + 1], b[2 * a + 1]);
      }
    }
  }
  return any;
}

// The volume of a body by the kind of its first geom, cubic feet.
float bodyVolume(rbxBody* body, const float aabb[6]) {
  // Only the first geom is measured, and it must exist; simulateBodies skips bodies without geoms
  // before it gets here.
  const rbxGeom* g = body->geoms;
  constexpr float kPi = 3.14159265f;
  switch (g->geomClass) {
    case kGeomClassSphere: {
      const float r = static_cast<const rbxSphere*>(g)->radius;
      return 4.18879f * r * r * r;
    }
    case kGeomClassBox: {
      const float* s = static_cast<const rbxBox*>(g)->side;
      return s[0] * s[1] * s[2];
    }
    case kGeomClassCapsule: {
      const auto* c = static_cast<const rbxCapsule*>(g);
      // The length is that of the straight part, with the two half-sphere caps added as one
      // sphere: radius 1 and length 3 give (1.333 + 3) * pi, about 13.6.
      return (4.0f / 3.0f * c->radius + c->length) * kPi * c->radius * c->radius;
    }
    case kGeomClassCylinder: {
      const auto* c = static_cast<const rbxCylinder*>(g);
      return kPi * c->radius * c->radius * c->length;
    }
    default:
      // Other shapes are taken to fill 70 percent of the box around all the body's geoms, so a 2
      // by 2 by 2 box counts as 5.6.
      return 0.7f * std::fabs(aabb[1] - aabb[0]) * std::fabs(aabb[3] - aabb[2]) * std::fabs(aabb[5] - aabb[4]);
  }
}

// Draws one block of a water actor.
void drawBlock(CActorBase* actor, void*, void* userData) {
  // Used as the draw callback of a block's primitive, which hands back the actor and the block's
  // coordinates. The vertices are built at draw time from the grid as it stands then, so the actor
  // must still exist when the list is drawn.
  const auto* water = static_cast<const CWaterActorBase*>(actor);
  const auto* block = static_cast<const SBlockData*>(userData);
  SWaterVertex vertices[kBlockSide * kBlockSide];
  uint16_t indices[3 * kWaterBlockTriangles];
  water->buildBlockVertices(block->bx, block->bz, vertices);
  const int32_t triangles = water->buildBlockIndices(block->bx, block->bz, indices);
  if (water->material != nullptr) water->material->select();
  // A block wholly outside the circle of a round pool has no triangles left to draw.
  if (triangles == 0) return;
  // The cull mode is global state, so it is put back for whatever is drawn next.
  const uint32_t savedCull = g_mini3d.cullMode;
  CMini3D::setCullMode(2);
  CMini3D::drawIndexedList(vertices, kBlockSide * kBlockSide, indices, triangles);
  CMini3D::setCullMode(savedCull);
}

}  // namespace

CWaterActorBase::CWaterActorBase()
    : moveUpCondition("bool <actor>_shouldMoveUp(@CWaterActorBase waterActor)"),
      moveDownCondition("bool <actor>_shouldMoveDown(@CWaterActorBase waterActor)") {}

CWaterActorBase::~CWaterActorBase() {
  // Gives back the reference that setup took from the material cache.
  if (material != nullptr) CMaterialCache::removeReference(material);
}

CEntityClassType* CWaterActorBase::getClassType() const { return &s_classType; }
CEntityClassType* CWaterActor::getClassType() const { return &s_classType; }

void CWaterActorBase::setBodyWorld(rbxWorld* world) { s_bodyWorld = world; }
void CWaterActorBase::setCharacterTest(bool (*isCharacter)(CActor*)) { s_isCharacter = isCharacter; }

bool CWaterActorBase::isCharacterActor(CActor* actor) {
  return actor != nullptr && s_isCharacter != nullptr && s_isCharacter(actor);
}

// Turns a column and row into an offset in the row-by-row grids, and needs an allocated grid. With
// 16 columns, -1 becomes 15 and 16 becomes 0, so a disturbance at one edge also reaches the
// opposite one.
int32_t CWaterActorBase::index(int32_t i, int32_t k) const {
  // Cells wrap: one grid length back past either end.
  if (i < 0) i += allocatedX;
  if (i >= allocatedX) i -= allocatedX;
  if (k < 0) k += allocatedZ;
  if (k >= allocatedZ) k -= allocatedZ;
  // One wrap is not enough for an index more than a grid length out, so the rest is held at the
  // edge: with 16 columns, 40 becomes 24 and then 15.
  i = std::clamp(i, 0, allocatedX - 1);
  k = std::clamp(k, 0, allocatedZ - 1);
  return k * allocatedX + i;
}

bool CWaterActorBase::parseProperty(const char* key, CInStream* value, String& error) {
  // Returning true reports the key as handled, so it never reaches the base class. A null value is
  // accepted as well.
  if (key != nullptr && strcmpNoCase(key, "waterShadow") == 0) {
    // An old shadow grid: its values are read and dropped.
    char ignored[256];
    while (value != nullptr && value->read(ignored, int32_t(sizeof(ignored))) > 0) {
    }
    return true;
  }
  return CActor::parseProperty(key, value, error);
}

bool CWaterActorBase::setup(String& error, CStrList* warnings) {
  // A count of 0 read an empty grid and a huge one allocated without
  // bound; a zero footprint divided by zero.
  maxWaterX = std::clamp(maxWaterX, kWaterActorMinCells, kWaterActorMaxCells);
  // Clamping comes before the rounding below, which goes up to the next multiple of 8 so that
  // whole blocks cover the grid: 13 + 7 = 20, masked to 16, while 16 + 7 = 23 stays at 16.
  maxWaterZ = std::clamp(maxWaterZ, kWaterActorMinCells, kWaterActorMaxCells);
  maxWaterX = (maxWaterX + 7) & 0xFFF8;
  maxWaterZ = (maxWaterZ + 7) & 0xFFF8;
  // The negated comparison also catches a NaN, which a plain less-than test would let through.
  if (!(size.x >= kWaterActorMinFootprint)) size.x = kWaterActorMinFootprint;
  if (!(size.z >= kWaterActorMinFootprint)) size.z = kWaterActorMinFootprint;
  if (!CActor::setup(error, warnings)) return false;
  // The placed height is read as the height at the current param, so the first move does not jump:
  // at y 10 with param 0.5 and heightDelta 4 the base is 8, and process aims for 8 + 0.5 * 4 = 10
  // again.
  baseHeight = getPosition().y - param * heightDelta;
  // The grids are allocated again only when their shape changes, but the fills below run every
  // time, so a repeated setup starts from calm water.
  if (allocatedX != maxWaterX || allocatedZ != maxWaterZ) {
    const size_t samples = size_t(maxWaterX) * size_t(maxWaterZ);
    try {
      waveHeights.assign(samples, 0.0f);
      wavePrev.assign(samples, 0.0f);
      waveOld.assign(samples, 0.0f);
    } catch (const std::bad_alloc&) {
      FATAL_ERROR("Out of memory allocating water");
    }
    allocatedX = maxWaterX;
    allocatedZ = maxWaterZ;
  }
  std::fill(waveHeights.begin(), waveHeights.end(), calmH);
  std::fill(wavePrev.begin(), wavePrev.end(), calmH);
  std::fill(waveOld.begin(), waveOld.end(), calmH);
  if (initRandDH != 0.0f) {
    // Each grid draws its own random values, so the difference between waveHeights and wavePrev
    // gives the cells a starting speed as well as a height. The border is left at calmH, just as
    // process leaves it out of the wave step.
    for (std::vector<float>* grid : {&waveHeights, &wavePrev, &waveOld}) {
      for (int32_t k = 1; k < allocatedZ - 1; ++k) {
        for (int32_t i = 1; i < allocatedX - 1; ++i) {
          (*grid)[size_t(k) * allocatedX + i] = fRand(calmH - initRandDH, calmH + initRandDH);
        }
      }
    }
  }
  cellSizeX = size.x / float(maxWaterX);
  cellSizeZ = size.z / float(maxWaterZ);
  // The box is at least as tall as the starting waves, even for a footprint with little or no y
  // size.
  const float halfY = std::max(size.y * 0.5f, initRandDH);
  setBounds(CBoundingBox(CVector(-size.x * 0.5f, -halfY, -size.z * 0.5f),
                         CVector(size.x * 0.5f, halfY, size.z * 0.5f)));
  if (!moveUpCondition.resolve(error) || !moveDownCondition.resolve(error)) return false;
  if (materialName.length() > 0) {
    // The old reference goes back before a new one is taken, so repeated setups do not pile up
    // references. A failed lookup or load fails the whole setup.
    if (material != nullptr) CMaterialCache::removeReference(material);
    material = CMaterialCache::getMaterial(materialName.c_str(), kWaterMaterialGeometryTypes, &error);
    if (material == nullptr) return false;
    if (!material->load(true, 0, &error, warnings)) return false;
  }
  return true;
}

bool CWaterActorBase::conditionHolds(CWaterMoveCondition& condition) {
  // The first word receives the script's result and the second passes this actor as the argument,
  // so their order matters. A call that fails counts as false, as does a result of zero or below.
  uint32_t block[2] = {0, getActorScriptRef(this)};
  if (!condition.call(block, sizeof block, nullptr)) return false;
  return int32_t(block[0]) > 0;
}

void CWaterActorBase::process(float) {
  // The time passed in is ignored: each call advances the pool by kWaterActorStep, so its speed
  // follows the number of calls.
  if (!wasVisibleWithin(1) || allocatedX == 0) return;
  const float dt = kWaterActorStep;
  // Bodies act before the grids are shifted, so their changes to waveHeights are copied into
  // wavePrev and their changes to wavePrev end up in waveOld for this very step.
  simulateBodies(dt);
  // The swap hands the previous heights to waveOld without a copy; the buffer that wavePrev
  // receives holds stale values and is overwritten at once.
  waveOld.swap(wavePrev);
  wavePrev = waveHeights;
  // This is the squared ratio of wave travel per step to a spacing, with calmH standing as the
  // spacing, so changing calmH changes the wave speed too and it must not be zero. The explicit
  // scheme stays bounded only while k is at most 0.5.
  const float k = waterV * waterV * dt * dt / (calmH * calmH);
  const int32_t w = allocatedX;
  for (int32_t z = 1; z < allocatedZ - 1; ++z) {
    for (int32_t x = 1; x < allocatedX - 1; ++x) {
      const size_t at = size_t(z) * w + x;
      // Neighbours come from wavePrev because some of them have already been advanced in
      // waveHeights; the cell itself still holds its current height there. A flat pool stays flat:
      // 4k * calmH + (2 - 4k) * calmH - calmH is calmH.
      const float neighbours = wavePrev[at - 1] + wavePrev[at + 1] + wavePrev[at - w] + wavePrev[at + w];
      waveHeights[at] = k * neighbours + (2.0f - 4.0f * k) * waveHeights[at] - waveOld[at];
    }
  }
  if (dampen > 0.0f) {
    for (float& h : waveHeights) {
      const float d = calmH - h;
      // Only cells further than initRandDH from calm are pulled back, so waves within that
      // amplitude keep running. With dt * dampen at 0.1, a cell 1 above calm loses 0.1 in a step.
      if (std::fabs(d) > initRandDH) h += d * dt * dampen;
    }
  }
  if (conditionHolds(moveUpCondition)) state = 1;
  // Tested last, so lowering wins when both conditions hold.
  if (conditionHolds(moveDownCondition)) state = 3;
  // The states are 0 for down, 1 for rising, 2 for up and 3 for falling. States 0 and 2 pin param
  // to its end value, and the moving states hand over to them once param passes the end. Raising
  // again while up goes through state 1 and returns to 2 in the same call.
  switch (state) {
    case 0:
      param = 0.0f;
      break;
    case 1:
      param += dt / timeToMoveUp;
      if (param > 1.0f) {
        param = 1.0f;
        state = 2;
      }
      break;
    case 2:
      param = 1.0f;
      break;
    case 3:
      param -= dt / timeToMoveDown;
      if (param < 0.0f) {
        param = 0.0f;
        state = 0;
      }
      break;
    default:
      FATAL_ERROR("CWaterActorBase::process - Bad state");
  }
  const CVector target(getPosition().x, baseHeight + param * heightDelta, getPosition().z);
  moveTo(&target, nullptr);
}

void CWaterActorBase::wakeFromCharacter(rbxBody* body, int32_t ci, int32_t ck, float dt) {
  const CVector world(body->lvel[0], body->lvel[1], body->lvel[2]);
  // worldToBody takes points, so the actor's position is added to the velocity to cancel the
  // translation and leave only the rotation.
  const CVector v = worldToBody(world + getPosition()) ;
  const float s = v.length();
  // A character that hardly moves only stirs the four diagonal neighbours, all by the shared
  // noise, and leaves no wake.
  if (s <= 0.1f) {
    sample(waveHeights, ci - 1, ck - 1) += rippleNoise;
    sample(waveHeights, ci + 1, ck - 1) += rippleNoise;
    sample(waveHeights, ci - 1, ck + 1) += rippleNoise;
    sample(waveHeights, ci + 1, ck + 1) += rippleNoise;
    return;
  }
  const CVector local = worldToBody(CVector(body->pos[0], body->pos[1], body->pos[2]));
  const int32_t rx = int32_t(std::ceil(bodyWakeRadius / cellSizeX));
  const int32_t rz = int32_t(std::ceil(bodyWakeRadius / cellSizeZ));
  struct SWeight {
    int32_t i, k;
    float weight;
  };
  std::vector<SWeight> ahead, behind;
  float sumAhead = 0.0f, sumBehind = 0.0f;
  for (int32_t dk = -rz; dk <= rz; ++dk) {
    for (int32_t di = -rx; di <= rx; ++di) {
      const float ox = (ci + di) * cellSizeX - size.x * 0.5f - local.x;
      const float oz = (ck + dk) * cellSizeZ - size.z * 0.5f - local.z;
      const float distance = std::sqrt(ox * ox + oz * oz);
      // The weight is 1 near the body and falls to 0 at the wake radius: with a radius of 2, a
      // distance of 0.5 gives 1.2, cut to 1, and a distance of 1.5 gives 0.4.
      float a = std::min(1.0f, (bodyWakeRadius - distance) * 0.8f);
      if (a <= 0.0f) continue;
      // The sign of this projection on the motion tells cells ahead from cells behind, and its
      // size fades the weight near the line between them. Purely vertical motion gives 0
      // everywhere, so no cell is collected.
      const float along = ox * v.x + oz * v.z;
      a *= std::min(1.0f, 2.0f * std::fabs(along));
      if (a <= 0.0f) continue;
      if (along >= 0.0f) {
        ahead.push_back({ci + di, ck + dk, a});
        sumAhead += a;
      } else {
        behind.push_back({ci + di, ck + dk, a});
        sumBehind += a;
      }
    }
  }
  // Each side is divided by its own sum, so the water raised ahead equals the water lowered behind
  // when both sides have cells. Only positive weights are collected, so a sum is never zero while
  // its list has entries.
  const float scale = s * dt * 0.4f;
  for (const SWeight& c : ahead) sample(waveHeights, c.i, c.k) += c.weight / sumAhead * scale;
  for (const SWeight& c : behind) sample(waveHeights, c.i, c.k) -= c.weight / sumBehind * scale;
}

void CWaterActorBase::simulateBodies(float dt) {
  // A random push with a pull back towards zero, which keeps the noise wandering around zero
  // instead of drifting away.
  rippleNoise += (fRand(-0.04f, 0.04f) - dt * 30.0f * rippleNoise) * 0.15f;
  rbxWorld* world = bodyWorld();
  if (world == nullptr || allocatedX == 0) return;
  const CBoundingBox& local = getBounds();
  const float top = getPosition().y + local.max.y;
  int32_t buoyant = 0;
  for (rbxBody* body = world->firstBody; body != nullptr; body = body->next) {
    if ((body->flags & kBodyFlagDisabled) != 0 || body->geoms == nullptr) continue;
    float aabb[6];
    if (!bodyBounds(body, aabb)) continue;
    // The body's box against the actor's, in the actor's frame (the half
    // extents of the body's box taken as they are).
    const CVector centre((aabb[0] + aabb[1]) * 0.5f, (aabb[2] + aabb[3]) * 0.5f, (aabb[4] + aabb[5]) * 0.5f);
    const CVector half((aabb[1] - aabb[0]) * 0.5f, (aabb[3] - aabb[2]) * 0.5f, (aabb[5] - aabb[4]) * 0.5f);
    const CVector c = worldToBody(centre);
    if (c.x + half.x < local.min.x || c.x - half.x > local.max.x || c.y + half.y < local.min.y ||
        c.y - half.y > local.max.y || c.z + half.z < local.min.z || c.z - half.z > local.max.z) {
      continue;
    }
    const CVector p = worldToBody(CVector(body->pos[0], body->pos[1], body->pos[2]));
    // A body at or past the far edge can give ci equal to allocatedX, one past the last column;
    // index wraps that to column 0.
    const int32_t ci = int32_t((std::clamp(p.x + size.x * 0.5f, 0.0f, size.x)) / cellSizeX);
    const int32_t ck = int32_t((std::clamp(p.z + size.z * 0.5f, 0.0f, size.z)) / cellSizeZ);
    if (isCharacterActor(body->actor)) {
      // Characters only leave a wake: they get no buoyancy and do not count towards the limit on
      // buoyant bodies.
      wakeFromCharacter(body, ci, ck, dt);
      continue;
    }
    const float mass = body->mass.mass;
    const float volume = bodyVolume(body, aabb);
    // A body with almost no volume counts as extremely dense, so it can float only by its small
    // mass. For comparison, a sphere of radius 1 with mass 0.0004 has a density of about 0.000095
    // and floats.
    const float density = volume > 1e-6f ? mass / volume : 1e30f;
    // Bodies beyond the limit, in the order of the world's list, get no force in this step but can
    // still hit the surface below.
    if (buoyant < kWaterActorMaxBuoyantBodies) {
      ++buoyant;
      // Light for its size, or light outright: it floats; anything else is
      // only dragged.
      const bool lift = density < 1e-4f || mass < 0.002f;
      applyBuoyancy(body, 0.55f, lift);
    }
    const float vy = body->lvel[1];
    // This is for bodies falling fast while still above the pool's box, so the surface reacts just
    // before they enter.
    if (vy < -8.0f && body->pos[1] > top) {
      const int32_t at = index(ci, ck);
      // A cell already sinking faster than 2 per second is left alone, which keeps several bodies
      // over one cell from adding up without bound.
      if ((waveHeights[size_t(at)] - wavePrev[size_t(at)]) / dt > -2.0f) {
        // Raising wavePrev pushes the surface down, because process subtracts it as waveOld. A
        // fall of -10 gives -4, so wavePrev rises by 4 * dt; falls faster than 17.5 are held at 7
        // * dt.
        wavePrev[size_t(at)] -= std::max(-7.0f, 0.4f * vy) * dt;
      }
    }
  }
}

bool CWaterActorBase::getWaterHeightAt(const CVector& point, float* height) const {
  if (allocatedX == 0) return false;
  const CVector p = worldToBody(point);
  const float lx = p.x + size.x * 0.5f;
  const float lz = p.z + size.z * 0.5f;
  // The far edges are excluded, and the negated form also refuses a NaN.
  if (!(lx >= 0.0f && lx < size.x && lz >= 0.0f && lz < size.z)) return false;
  const CBoundingBox& b = getBounds();
  // Points up to 20 below or 5 above the pool's box still get an answer, so a deeply sunken body
  // keeps its buoyancy.
  if (!(p.y >= b.min.y - 20.0f && p.y <= b.max.y + 5.0f)) return false;
  if (height != nullptr) {
    const int32_t i = int32_t(lx / cellSizeX);
    const int32_t k = int32_t(lz / cellSizeZ);
    *height = waveHeights[size_t(index(i, k))] + getPosition().y - calmH;
  }
  return true;
}

bool CWaterActorBase::computeBuoyancy(rbxBody* body, float liftOffset, bool lift, CVector& force,
                                      CVector& torque) const {
  force = CVector(0, 0, 0);
  torque = CVector(0, 0, 0);
  const CVector at(body->pos[0], body->pos[1], body->pos[2]);
  float water = 0.0f;
  if (!getWaterHeightAt(at, &water)) return false;
  // The offset lifts a body before its centre is under water: with 0.55, a centre 0.2 above the
  // surface has a depth of 0.35. Beyond the offset the result is false and there is no drag
  // either.
  float depth = water - at.y + liftOffset;
  if (!(depth > 0.0f)) return false;
  // A body that does not float loses only the lift; the drag below still applies to it.
  if (!lift) depth = 0.0f;
  const float mass = body->mass.mass;
  const CVector v(body->lvel[0], body->lvel[1], body->lvel[2]);
  SPDController spring;
  spring.reset();
  spring.setup(mass, kGravity, 1.0f, 1.0f);
  float up = depth > 0.0f ? spring.compute(depth, v.y) : 0.0f;
  // A sinking body is held up by at most forty times its mass.
  if (v.y < 0.0f) up = std::min(up, 40.0f * mass);
  force.y = up;
  // Drag grows with the square of the speed: at speed 10 it is 0.01 * 10 * 10, a force equal to
  // the mass.
  force = force + v * (-0.01f * v.length() * mass);
  const float horizontal = v.x * v.x + v.z * v.z;
  // Both thresholds compare squared speeds, so the extra horizontal drag starts near a speed of
  // 1.05 and the braking torque near a spin of 2.05.
  if (horizontal > 1.1f) force = force + CVector(v.x, 0.0f, v.z) * (-0.5f * mass);
  const CVector w(body->avel[0], body->avel[1], body->avel[2]);
  if (w.dot(w) > 4.2f) torque = w * (-0.5f * mass);
  return force.dot(force) > 0.0f || torque.dot(torque) > 0.0f;
}

void CWaterActorBase::applyBuoyancy(rbxBody* body, float liftOffset, bool lift) {
  CVector force, torque;
  if (!computeBuoyancy(body, liftOffset, lift, force, torque)) return;
  rbBodyAddFrameForce(body, force.x, force.y, force.z);
  rbBodyAddFrameTorque(body, torque.x, torque.y, torque.z);
}

void CWaterActorBase::splashAt(const CVector& point, float dt) {
  const CVector p = worldToBody(point);
  const int32_t i = int32_t(std::clamp(p.x + size.x * 0.5f, 0.0f, size.x) / cellSizeX);
  const int32_t k = int32_t(std::clamp(p.z + size.z * 0.5f, 0.0f, size.z) / cellSizeZ);
  // Both random values are scaled by dt. With a = 1 and b = 0.2 before scaling, the centre gains
  // 1.2, the four sides 0.2 and the diagonals 0.6. As a averages above zero, splashes raise the
  // water slightly over time.
  const float a = fRand(-1.0f, 2.0f) * dt;
  const float b = fRand(-0.5f, 0.5f) * dt;
  sample(waveHeights, i, k) += a + b;
  sample(waveHeights, i - 1, k) += b;
  sample(waveHeights, i + 1, k) += b;
  sample(waveHeights, i, k - 1) += b;
  sample(waveHeights, i, k + 1) += b;
  const float diagonal = (a + b) * 0.5f;
  sample(waveHeights, i - 1, k - 1) += diagonal;
  sample(waveHeights, i + 1, k - 1) += diagonal;
  sample(waveHeights, i - 1, k + 1) += diagonal;
  sample(waveHeights, i + 1, k + 1) += diagonal;
}

bool CWaterActorBase::collidesWith(ICollisionQuery* query) {
  auto* wrapped = dynamic_cast<CActorCollisionQuery*>(query);
  // The ground type is written before the class is checked, so it is set even when the water then
  // refuses the query.
  if (wrapped != nullptr) wrapped->getCollision().current.material = groundType;
  const uint32_t queryClass = query->getOptionWord();
  // Classes 4 and 7 hit the model without disturbing it, class 5 also splashes and all others pass
  // through. A class 5 query therefore changes the surface, and repeating it splashes again.
  if (queryClass == 7 || queryClass == 4) return collidesWithModel(query);
  if (queryClass != 5) return false;
  if (!collidesWithModel(query)) return false;
  if (allocatedX == 0) return true;
  CVector hit;
  if (wrapped != nullptr && wrapped->getCollision().lastResult() != nullptr) {
    hit = wrapped->getCollision().lastResult()->point;
  } else {
    CVector start, delta;
    query->getSegment(start, delta);
    // Without a recorded result the hit point comes from the segment: a best fraction of 0.25 lies
    // a quarter of the way along it.
    hit = start + delta * query->getBestFraction();
  }
  splashAt(hit, kWaterActorStep);
  return true;
}

bool CWaterActorBase::getHurt(SDamageInfo* damage) {
  // The record is flagged whatever its kind or strength, and the actor itself loses nothing.
  if (damage != nullptr) damage->tail = 1;
  return true;
}

int32_t CWaterActorBase::buildBlockIndices(int32_t bx, int32_t bz, uint16_t* out) const {
  int32_t triangles = 0;
  for (int32_t r = 0; r < kBlockCells; ++r) {
    for (int32_t c = 0; c < kBlockCells; ++c) {
      if (circleFlag != 0) {
        // The cell's centre is scaled so that the footprint's edges lie at -1 and 1, which makes
        // the shape an ellipse when the sides differ. With 16 cells a side the corner cell is at
        // -0.9375 on both axes; the squares sum to about 1.76, so it is left out.
        const float cx = ((bx * kBlockCells + c + 0.5f) * cellSizeX - size.x * 0.5f) / (size.x * 0.5f);
        const float cz = ((bz * kBlockCells + r + 0.5f) * cellSizeZ - size.z * 0.5f) / (size.z * 0.5f);
        if (cx * cx + cz * cz > 1.0f) continue;
      }
      // Indices count within the block's 9 by 9 vertices: row 1, column 2 gives 11, 12, 20 and 21,
      // split into 11, 20, 12 and 21, 12, 20. Both triangles wind the same way, as culling needs.
      const uint16_t v00 = uint16_t(r * kBlockSide + c);
      const uint16_t v01 = uint16_t(v00 + 1);
      const uint16_t v10 = uint16_t(v00 + kBlockSide);
      const uint16_t v11 = uint16_t(v10 + 1);
      // The triangles are packed without gaps for skipped cells, so the caller must draw only the
      // returned count.
      uint16_t* t = out + 3 * triangles;
      t[0] = v00;
      t[1] = v10;
      t[2] = v01;
      t[3] = v11;
      t[4] = v01;
      t[5] = v10;
      triangles += 2;
    }
  }
  if (circleFlag == 0 && triangles != kWaterBlockTriangles) FATAL_ERROR("CWater::drawWaterGrid - Bad face count");
  return triangles;
}

void CWaterActorBase::buildBlockVertices(int32_t bx, int32_t bz, void* out) const {
  // The buffer must hold 81 vertices of SWaterVertex. Neighbouring blocks compute their shared
  // edge from the same grid samples, which keeps the seams closed.
  auto* v = static_cast<SWaterVertex*>(out);
  // The cast only satisfies the parameter of sample; the heights are read and not written here.
  std::vector<float>& heights = const_cast<std::vector<float>&>(waveHeights);
  const float up = (cellSizeX + cellSizeZ) * 0.5f;
  for (int32_t r = 0; r < kBlockSide; ++r) {
    for (int32_t c = 0; c < kBlockSide; ++c) {
      const int32_t i = bx * kBlockCells + c;
      const int32_t k = bz * kBlockCells + r;
      SWaterVertex& out1 = v[r * kBlockSide + c];
      const float h = sample(heights, i, k);
      out1.position[0] = i * cellSizeX - size.x * 0.5f;
      out1.position[1] = h - calmH;
      out1.position[2] = k * cellSizeZ - size.z * 0.5f;
      // The normal leans away from the higher neighbour. As up is positive the length cannot be
      // zero, and flat water gives (0, 1, 0).
      const float nx = sample(heights, i - 1, k) - sample(heights, i + 1, k);
      const float nz = sample(heights, i, k - 1) - sample(heights, i, k + 1);
      const float length = std::sqrt(nx * nx + up * up + nz * nz);
      out1.normal[0] = nx / length;
      out1.normal[1] = up / length;
      out1.normal[2] = nz / length;
      out1.uv[0] = float(i) / 8.0f;
      out1.uv[1] = float(k) / 8.0f;
      // Tangent and binormal reuse the normal's components, so they have unit length without
      // another division. Flat water gives (1, 0, 0) and (0, 0, -1).
      out1.tangent[0] = out1.normal[1];
      out1.tangent[1] = -out1.normal[0];
      out1.tangent[2] = out1.normal[2];
      out1.binormal[0] = out1.normal[0];
      out1.binormal[1] = out1.normal[2];
      out1.binormal[2] = -out1.normal[1];
      out1.unused[0] = out1.unused[1] = 0.0f;
      out1.colour = 0xFFFFFFFFu;
    }
  }
}

int32_t CWaterActorBase::addToDisplayList(IDisplayList* list) {
  int32_t added = 0;
  // Only the views' lists (mode 3) draw the pool; no other list stamps it.
  if (list != nullptr && list->passMode() != kWaterActorPassMode) return 0;
  // Blended water sorts ahead of the other translucent items near it.
  const bool sortsFirst = material != nullptr && material->blendMode > 1;
  // A null list draws nothing but still reaches markVisible, which is enough to keep process
  // running.
  if (list != nullptr && allocatedX > 0) {
    const CVector& position = getPosition();
    const CMatrix& rotation = dirMat;
    for (int32_t bz = 0; bz < allocatedZ / kBlockCells; ++bz) {
      for (int32_t bx = 0; bx < allocatedX / kBlockCells; ++bx) {
        const float x0 = bx * kBlockCells * cellSizeX - size.x * 0.5f;
        const float z0 = bz * kBlockCells * cellSizeZ - size.z * 0.5f;
        // Culling allows for waves of initRandDH on either side of calm, not for taller
        // disturbances.
        const CBoundingBox box(CVector(x0, -initRandDH, z0),
                               CVector(x0 + kBlockCells * cellSizeX, initRandDH, z0 + kBlockCells * cellSizeZ));
        if (!list->isVisible(box, position, rotation)) continue;
        list->pushMatrix(position, rotation);
        const SBlockData data{bx, bz, {0, 0}};
        const int32_t id = list->addBoxPrimitive(box, 0, drawBlock, this, &data, int32_t(sizeof(data)));
        if (id != 0) {
          ++added;
          if (sortsFirst) list->setPrimitiveSortValue(id, kWaterActorSortValue);
        }
        // Popped even when the primitive was refused, so each push has its match.
        list->popMatrix();
      }
    }
  }
  // Reached even when every block was culled, so a pool whose blocks are out of view is still
  // marked.
  markVisible();
  return added;
}

void CWaterActorBase::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  // The member count guards against binding everything twice when registration runs again.
  // Inherited members are taken over before the class adds its own.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CWaterActorBase prototype;
    TEntityMemberBinder<CWaterActorBase> binder(s_classType, prototype);
    binder.add<eEntityMember_Vector>("Size", "size", &CWaterActorBase::size);
    binder.add<eEntityMember_Int>("Size x (mult of 8)", "maxWaterX", &CWaterActorBase::maxWaterX);
    binder.add<eEntityMember_Int>("Size z (mult of 8)", "maxWaterZ", &CWaterActorBase::maxWaterZ);
    binder.add<eEntityMember_String>("Material", "materialName", &CWaterActorBase::materialName);
    binder.add<eEntityMember_Int>("Is a circle ?", "circleFlag", &CWaterActorBase::circleFlag);
    binder.add<eEntityMember_Int>("Visible from underneath ?", "underneathFlag", &CWaterActorBase::underneathFlag);
    binder.add<eEntityMember_Int>("Ground Type", "groundType", &CWaterActorBase::groundType);
    binder.add<eEntityMember_Float>("Wave frequency (waterV)", "waterV", &CWaterActorBase::waterV);
    binder.add<eEntityMember_Float>("Wave amplitude (initRandDH)", "initRandDH", &CWaterActorBase::initRandDH);
    binder.add<eEntityMember_Float>("Wave dampen", "dampen", &CWaterActorBase::dampen);
    binder.add<eEntityMember_Float>("Calm height (calmH)", "calmH", &CWaterActorBase::calmH);
    binder.add<eEntityMember_Int>("State", "state", &CWaterActorBase::state);
    binder.add<eEntityMember_Float>("Height delta", "heightDelta", &CWaterActorBase::heightDelta);
    binder.add<eEntityMember_Float>("Time to move up", "timeToMoveUp", &CWaterActorBase::timeToMoveUp);
    binder.add<eEntityMember_Float>("Time to move down", "timeToMoveDown", &CWaterActorBase::timeToMoveDown);
    binder.add<eEntityMember_EventCondition>("Move up condition", "moveUpCondition", &CWaterActorBase::moveUpCondition);
    binder.add<eEntityMember_EventCondition>("Move down condition", "moveDownCondition",
                                             &CWaterActorBase::moveDownCondition);
    binder.add<eEntityMember_Float>("Raise sequence progress", "param", &CWaterActorBase::param);
  }
  // Scripts only ever hold references.
  MirtoVirtualMachine::declareClass("CWaterActorBase", "CActor", 0);
  // The derived class comes after the base is bound, so inheritFromParent finds the base's members
  // complete. Only CWaterActor gets a factory here.
  registerEntityClass(g_entityClassRegistry, CWaterActor::s_classType);
  setStartupEntityClassFactory(CWaterActor::s_classType, makeWaterActor);
  setStartupEntityClassSize(CWaterActor::s_classType, sizeof(CWaterActor));
  if (CWaterActor::s_classType.getMemberCount() == 0) CWaterActor::s_classType.inheritFromParent();
  MirtoVirtualMachine::declareClass("CWaterActor", "CWaterActorBase", 0);
}
