/*
 * Reads a breaker from the portal-set stream, turns hits into damage, a stage and chunk states,
 * and carries those states over to room meshes and items. Loading ends by deriving the stage
 * numbers that computeStage and updateVisibility rely on. A hit enters through applyDamage, which
 * hands pieces to the flying-chunk pool and, at full damage, fires the break event, sound and
 * effect. Chunk states are the shared record: after changing them or the damage, updateVisibility
 * must run, or the level keeps showing the old look.
 */
#include "physobj/breakable_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/actor_host.h"
#include "anim/anim_read.h"
#include "base/core/fatal_error.h"
#include "base/io/stream.h"
#include "base/math/random.h"
#include "actors/damage_info.h"
#include "base/io/effect_cache_seam.h"
#include "physobj/flying_chunks.h"
#include "physobj/geom_container.h"
#include "physobj/physics_object_hooks.h"

namespace {

constexpr float kKnockOutSpread = 5.0f;

// Bytes the stream holds after its position; INT32_MAX when it cannot tell.
int32_t bytesLeft(CInStream* stream) {
  // Measures by seeking to the end and back. The INT32_MAX fallback lets loadBinary go on with a
  // stream that cannot tell, yet still refuses counts needing more bytes than that.
  const int32_t here = stream->tell();
  if (here < 0) return INT32_MAX;
  stream->seek(0, 2);
  const int32_t end = stream->tell();
  stream->seek(here, 0);
  if (end < 0 || stream->tell() != here) return INT32_MAX;
  return std::max(0, end - here);
}

bool readVector(SAnimReader& r, CVector& v, const char* field) {
  return r.f32(v.x, field) && r.f32(v.y, field) && r.f32(v.z, field);
}

bool readAngles(SAnimReader& r, CEulerAngles& a, const char* field) {
  return r.f32(a.x, field) && r.f32(a.y, field) && r.f32(a.z, field);
}

bool readName(SAnimReader& r, String& out, const char* field) {
  if (!r.ok) return false;
  if (!out.readBinaryDynamic(r.stream, -4)) {
    r.fail("Short file reading %s", field);
    return false;
  }
  return true;
}

CVector boxCentre(const CBoundingBox& box) {
  CVector c;
  box.getCenter(c);
  return c;
}

}  // namespace

// ---------------------------------------------------------------- properties

CBreakerProperties::CBreakerProperties()
    : onGetHurt("void <breaker>_onGetHurt(@CBreaker breaker, @SDamageInfo dInfo)", 8),
      onBroken("void <breaker>_onBroken(@CBreaker breaker)", 4) {
  // The 8 and 4 beside the prototypes equal the sizes of the argument blocks in applyDamage, two
  // script references and one, so they must change together. reset() gives the plain members their
  // first values, as they have no initialisers.
  reset();
}

void CBreakerProperties::reset() {
  maxHitPoints = 100.0f;
  damageThreshold = 0.0f;
  weightInLbs = 50.0f;
  onGetHurt.setFunction(0);
  onBroken.setFunction(0);
  breakSoundName = "";
  breakSound.reset();
  effectName = "";
  chunkSoundName = "";
  chunkSound.reset();
  value = 0;
}

bool CBreakerProperties::loadBinary(CInStream* stream, String& error) {
  SAnimReader r{stream, &error};
  uint32_t version = 0;
  if (!r.u32(version, "properties version")) return false;
  if (version != kBreakerPropertiesVersion)
    FATAL_ERROR("CBreakerProperties::loadBinary - Bad version %d must be %d", static_cast<int32_t>(version),
                static_cast<int32_t>(kBreakerPropertiesVersion));
  r.f32(maxHitPoints, "maxHitPoints");
  r.f32(damageThreshold, "damageThreshold");
  r.f32(weightInLbs, "weightInLbs");
  // The events read straight from the stream without consulting r, so a short read has to be
  // caught before them.
  if (!r.ok) return false;
  if (!onGetHurt.loadBinary(stream) || !onBroken.loadBinary(stream)) {
    error = "Short file reading breaker events";
    return false;
  }
  readName(r, breakSoundName, "breakSoundName");
  readName(r, effectName, "effectName");
  readName(r, chunkSoundName, "chunkSoundName");
  r.u32(value, "property value");
  if (!r.ok) return false;
  if (!breakSoundName.isEmpty()) breakSound.cache(breakSoundName.c_str());
  if (!chunkSoundName.isEmpty()) chunkSound.cache(chunkSoundName.c_str());
  return true;
}

// ---------------------------------------------------------------- life

CBreaker::CBreaker() = default;

CBreaker::~CBreaker() {
  // Flying chunks point back at their breaker, so the pool must let go before this object is gone.
  CFlyingChunks::forgetBreaker(this);
  for (SBreakerChunk& c : m_chunks) delete c.geoms;
}

void CBreaker::release() {
  CFlyingChunks::forgetBreaker(this);
  for (SBreakerChunk& c : m_chunks) delete c.geoms;
  // Both arrays are emptied before resetState, so the updateVisibility inside it finds nothing to
  // change and the meshes stay as they are.
  m_chunks.reset();
  m_refs.reset();
  m_stageCount = 0;
  m_hasIntactChunks = 0;
  resetState();
}

int32_t CBreaker::getMemorySize() const { return 188 + 116 * m_chunks.count() + 6 * m_refs.count(); }

bool CBreaker::loadBinary(CInStream* stream, String& error) {
  SAnimReader r{stream, &error};
  uint32_t version = 0;
  if (!r.u32(version, "version")) return false;
  if (version != kBreakerVersion)
    FATAL_ERROR("CBreaker::loadBinary - Bad version %d must be %d", static_cast<int32_t>(version),
                static_cast<int32_t>(kBreakerVersion));
  char name[32];
  if (!r.bytes(name, 32, "name")) return false;
  std::memcpy(m_name, name, 31);
  m_name[31] = '\0';  // the name ends at byte 31 whatever the file holds
  if (!m_properties.loadBinary(stream, error)) return false;
  readAngles(r, m_orientation, "orientation");
  r.i32(m_index, "index");
  readVector(r, m_bounds.min, "bounds");
  readVector(r, m_bounds.max, "bounds");
  uint32_t chunkCount = 0, refCount = 0;
  r.u32(chunkCount, "chunk count");
  r.u32(refCount, "reference count");
  if (!r.ok) return false;
  // The counts come from the file, so they are checked before any array is sized. The sum is
  // 64-bit because 100,000,000 chunks of 44 bytes already overflow 32 bits. Counts that pass also
  // fit the int32_t casts below, as bytesLeft returns at most INT32_MAX.
  const int64_t needed =
      int64_t(chunkCount) * kBreakerChunkStoredSize + int64_t(refCount) * kBreakerRefStoredSize;
  if (needed > bytesLeft(stream)) {
    error.sprintf("Breaker '%s' counts %u chunks and %u references, more than the file holds", m_name, chunkCount,
                  refCount);
    return false;
  }
  m_chunks.setCount(static_cast<int32_t>(chunkCount));
  for (SBreakerChunk& c : m_chunks) {
    r.u32(c.type, "chunk type");
    r.i32(c.stage, "chunk stage");
    readAngles(r, c.orientation, "chunk orientation");
    readVector(r, c.position, "chunk position");
    readVector(r, c.size, "chunk size");
    c.transform.identity();
  }
  m_refs.setCount(static_cast<int32_t>(refCount));
  for (SBreakerMeshRef& ref : m_refs) {
    r.i16(ref.chunk, "reference chunk");
    r.i16(ref.room, "reference room");
    uint8_t b[2];
    // The item is unsigned and stored low byte first: bytes 05 80 give 0x8005, which is item
    // record 5.
    if (r.bytes(b, 2, "reference item")) ref.item = static_cast<uint16_t>(b[0] | b[1] << 8);
    // updateVisibility and knockOutNearest index m_chunks with this number unchecked, so a bad one
    // must be refused here. Rooms and items are checked where they are used.
    if (r.ok && (ref.chunk < 0 || ref.chunk >= m_chunks.count())) {
      error.sprintf("Breaker '%s' reference names chunk %d of %d", m_name, ref.chunk, m_chunks.count());
      return false;
    }
  }
  if (!r.ok) return false;
  afterLoad();
  return true;
}

// Numbers the stages to match computeStage. With stage chunks up to 2, m_stageCount is 3 and
// broken chunks get 4; with none, the count is 0 and they get 1. The second loop needs the final
// count, hence two passes.
void CBreaker::afterLoad() {
  int32_t highest = -1;
  m_hasIntactChunks = 0;
  for (const SBreakerChunk& c : m_chunks) {
    if (c.type == kBreakerChunkStage) highest = std::max(highest, c.stage);
    if (c.type == kBreakerChunkIntact) m_hasIntactChunks = 1;
  }
  m_stageCount = highest + 1;
  for (SBreakerChunk& c : m_chunks) {
    if (c.type == kBreakerChunkIntact) c.stage = 0;
    if (c.type == kBreakerChunkBroken) c.stage = m_stageCount + 1;
  }
}

bool CBreaker::cache(String& error) {
  if (m_properties.effectName.isEmpty()) return true;
  return cacheEffectByName(m_properties.effectName.c_str(), error);
}

void CBreaker::resetState() {
  m_damage = 0.0f;
  m_stage = 0;
  m_broken = 0;
  m_enabled = 1;
  updateVisibility();
}

void CBreaker::getBoundsCentre(CVector& out) const { out = boxCentre(m_bounds); }

// ---------------------------------------------------------------- stages and visibility

void CBreaker::computeStage() {
  // Also clamps the damage to 0..maxHitPoints. The division below is reached only with damage
  // above 0 and below max, so it cannot divide by zero.
  const float max = m_properties.maxHitPoints;
  if (m_damage <= 0.0f) {
    m_damage = 0.0f;
    m_stage = 0;
  } else if (m_damage >= max) {
    m_damage = max;
    m_stage = m_stageCount + 1;
  } else {
    // Rounding up makes the slightest damage show stage 1. With 100 hit points and 3 stages,
    // damage 10 gives ceil(0.3) = 1 and 40 gives ceil(1.2) = 2; damage 100 is the broken stage, 4.
    m_stage = m_stageCount >= 1 ? static_cast<int32_t>(std::ceil(m_damage / max * static_cast<float>(m_stageCount))) : 0;
  }
}

// Changes the damage and the look alone. Full damage shows the broken chunks without setting
// m_broken, firing events or throwing pieces.
void CBreaker::setCurrentDamage(float damage) {
  m_damage = damage;
  computeStage();
  updateVisibility();
}

void CBreaker::setEnabled(bool enabled) {
  m_enabled = enabled ? 1 : 0;
  updateVisibility();
}

void CBreaker::setChunkState(int32_t chunk, uint32_t state) {
  if (chunk >= 0 && chunk < m_chunks.count()) m_chunks[chunk].state = state;
}

void CBreaker::setChunkTransform(int32_t chunk, const CXform& transform) {
  if (chunk < 0 || chunk >= m_chunks.count()) return;
  m_chunks[chunk].transform = transform;
  IBreakerWorld* world = getBreakerWorld();
  if (world == nullptr) return;
  // Mesh bounds have to travel with the flying piece. Item references are passed over, since
  // updateVisibility hides items while their chunk flies.
  for (const SBreakerMeshRef& ref : m_refs) {
    if (ref.chunk != chunk || (ref.item & kBreakerRefItemBit) != 0) continue;
    if (ref.room < 0 || ref.room >= world->getRoomCount() || ref.item >= world->getMeshCount(ref.room)) continue;
    world->moveMeshBounds(ref.room, ref.item, transform);
  }
}

void CBreaker::updateVisibility() {
  const bool undamaged = m_damage <= 0.0f;
  for (SBreakerChunk& c : m_chunks) {
    switch (c.type) {
      case kBreakerChunkIntact: c.state = m_stage == 0 ? kBreakerChunkShown : kBreakerChunkHidden; break;
      case kBreakerChunkStage: c.state = m_stage == c.stage ? kBreakerChunkShown : kBreakerChunkHidden; break;
      case kBreakerChunkBroken: c.state = m_stage > m_stageCount ? kBreakerChunkShown : kBreakerChunkHidden; break;
      // While undamaged, these pieces are hidden if there are intact chunks to stand in for them,
      // otherwise shown. Once damaged they keep their state, so flying ones go on flying, but one
      // still shown disappears at the broken stage.
      case kBreakerChunkKnockOut:
        if (undamaged)
          c.state = m_hasIntactChunks != 0 ? kBreakerChunkHidden : kBreakerChunkShown;
        else if (c.state == kBreakerChunkShown && m_stage > m_stageCount)
          c.state = kBreakerChunkHidden;
        break;
      case kBreakerChunkLoose:
        if (undamaged) c.state = m_hasIntactChunks != 0 ? kBreakerChunkHidden : kBreakerChunkShown;
        break;
      case kBreakerChunkAlways: c.state = kBreakerChunkShown; break;
      default: c.state = kBreakerChunkHidden; break;
    }
  }
  IBreakerWorld* world = getBreakerWorld();
  if (world == nullptr) return;
  for (const SBreakerMeshRef& ref : m_refs) {
    if (ref.room < 0 || ref.room >= world->getRoomCount()) continue;
    const SBreakerChunk& c = m_chunks[ref.chunk];
    // Items are shown or hidden but not moved, so a flying chunk hides its items, whereas its
    // meshes stay visible and get its transform.
    if ((ref.item & kBreakerRefItemBit) != 0) {
      const int32_t item = ref.item & 0x7FFF;
      if (item >= world->getItemCount(ref.room)) continue;
      world->setItemHidden(ref.room, item, !(m_enabled != 0 && c.state == kBreakerChunkShown));
      continue;
    }
    if (ref.item >= world->getMeshCount(ref.room)) continue;
    if (m_enabled != 0 && c.state != kBreakerChunkHidden) {
      world->setMeshHidden(ref.room, ref.item, false);
      world->setMeshTransform(ref.room, ref.item, c.state == kBreakerChunkFlying ? &c.transform : nullptr);
    } else {
      world->setMeshHidden(ref.room, ref.item, true);
      world->setMeshTransform(ref.room, ref.item, nullptr);
    }
  }
}

// ---------------------------------------------------------------- damage

void CBreaker::knockOutChunk(int32_t index, const SDamageInfo* damage) {
  // Puts the chunk in flight but touches no mesh; applyDamage calls updateVisibility once the
  // pieces are out. The index is not checked here.
  SBreakerChunk& c = m_chunks[index];
  c.state = kBreakerChunkFlying;
  c.transform.identity();
  CChunkable& flying = CFlyingChunks::takeChunk();
  flying.breaker = this;
  flying.chunkIndex = index;
  // The inverse of the rest placement turns the piece's placement into motion from rest. At the
  // start the two cancel out, which agrees with the identity set above.
  CXform rest;
  rest.setPosEuler(c.position, c.orientation);
  CXform::inverse(flying.restToLocal, rest);
  const CVector base = damage != nullptr ? damage->hit.otherVelocity : CVector(0, 0, 0);
  // Drawn one by one, since C++ does not fix the order in which call arguments are evaluated. The
  // hitter's vertical speed is dropped: at (30, -5, 0) the piece starts with x 25 to 35, y 10 to
  // 20 and z -5 to 5.
  const float u1 = fRand(-kKnockOutSpread, kKnockOutSpread);
  const float u2 = fRand(10.0f, 20.0f);
  const float u3 = fRand(-kKnockOutSpread, kKnockOutSpread);
  CFlyingChunks::startChunk(flying, c.size, c.position, c.orientation, CVector(base.x + u1, u2, base.z + u3));
}

void CBreaker::knockOutNearest(const SDamageInfo& damage, int32_t keepShown) {
  IBreakerWorld* world = getBreakerWorld();
  // Where each piece is: the centre of its first room mesh, else its rest
  // position.
  QXArray<CVector> where;
  where.setCount(m_chunks.count());
  QXArray<uint8_t> measured;
  measured.setCount(m_chunks.count());
  for (int32_t i = 0; i < m_chunks.count(); ++i) {
    where[i] = m_chunks[i].position;
    measured[i] = 0;
  }
  for (const SBreakerMeshRef& ref : m_refs) {
    if ((ref.item & kBreakerRefItemBit) != 0 || world == nullptr || measured[ref.chunk] != 0) continue;
    if (ref.room < 0 || ref.room >= world->getRoomCount() || ref.item >= world->getMeshCount(ref.room)) continue;
    CBoundingBox box;
    world->getMeshBounds(ref.room, ref.item, box);
    where[ref.chunk] = boxCentre(box);
    measured[ref.chunk] = 1;
  }
  bool first = true;
  // Each pass recounts, because knockOutChunk turns the nearest piece from shown to flying. The
  // count falls by one each time, which ends the loop.
  for (;;) {
    int32_t shown = 0;
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < m_chunks.count(); ++i) {
      const SBreakerChunk& c = m_chunks[i];
      if (c.type != kBreakerChunkKnockOut || c.state != kBreakerChunkShown) continue;
      ++shown;
      const float d = (where[i] - damage.hit.point).lengthSquared();
      if (best < 0 || d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    if (shown <= keepShown || best < 0) return;
    if (first) {
      CVector centre;
      getBoundsCentre(centre);
      if (physicsObjectAudio().isValid(m_properties.chunkSound))
        physicsObjectAudio().play(m_properties.chunkSound, centre);
      first = false;
    }
    knockOutChunk(best, &damage);
  }
}

bool CBreaker::applyDamage(SDamageInfo* damage) {
  if (damage == nullptr) return false;
  // A repeated id is refused, so one damage event counts once. Strength equal to the threshold is
  // accepted: with 10, a hit of 10 counts and 9.9 does not.
  if (damage->id == m_lastDamageId || m_broken != 0 || damage->strength < m_properties.damageThreshold) return false;
  uint32_t block[2] = {getScriptRef(this), actorHost().getDamageInfoRef(damage)};
  // The event runs before the damage is added, so its handler meets the breaker with its old
  // damage and stage.
  m_properties.onGetHurt.call(block, sizeof block, nullptr);
  m_lastDamageId = damage->id;
  m_damage += damage->strength;
  computeStage();
  const float max = m_properties.maxHitPoints;
  if (m_damage < max) {
    // With intact chunks the knock-out pieces are still hidden, so none fly before the break.
    if (m_hasIntactChunks == 0) {
      int32_t knockOuts = 0;
      for (const SBreakerChunk& c : m_chunks) knockOuts += c.type == kBreakerChunkKnockOut;
      // Pieces left keep step with hit points left, rounded to nearest: 10 pieces at damage 32 of
      // 100 give floor(6.8 + 0.5) = 7, so 3 have to be gone.
      const int32_t keep =
          static_cast<int32_t>(std::floor((1.0f - m_damage / max) * static_cast<float>(knockOuts) + 0.5f));
      knockOutNearest(*damage, keep);
    }
    updateVisibility();
    return true;
  }
  // Set before the events and effects below, so a hit they cause in return is refused.
  m_broken = 1;
  // The set's collision trees stop meeting the broken breaker's triangles.
  if (IBreakerWorld* world = getBreakerWorld()) world->setBreakerIntact(m_setSlot, false);
  if (m_hasIntactChunks != 0) {
    for (int32_t i = 0; i < m_chunks.count(); ++i) {
      SBreakerChunk& c = m_chunks[i];
      if (c.type != kBreakerChunkLoose || c.state == kBreakerChunkFlying) continue;
      if (randomUnit() < 0.5f)
        c.state = kBreakerChunkShown;
      else
        knockOutChunk(i, damage);
    }
  }
  // Hidden pieces are taken too, which is how a breaker with intact chunks throws out its
  // knock-outs. This must precede updateVisibility, which would hide those still shown.
  for (int32_t i = 0; i < m_chunks.count(); ++i)
    if (m_chunks[i].type == kBreakerChunkKnockOut && m_chunks[i].state != kBreakerChunkFlying) knockOutChunk(i, damage);
  uint32_t brokenBlock[1] = {getScriptRef(this)};
  m_properties.onBroken.call(brokenBlock, sizeof brokenBlock, nullptr);
  CVector centre;
  getBoundsCentre(centre);
  if (physicsObjectAudio().isValid(m_properties.breakSound)) physicsObjectAudio().play(m_properties.breakSound, centre);
  if (!m_properties.effectName.isEmpty())
    physicsObjectEffects().startEffect(m_properties.effectName.c_str(), centre, m_orientation);
  if (IBreakerWorld* world = getBreakerWorld())
    world->noticeNearActors(centre, (m_bounds.max - m_bounds.min).length() * 0.5f);
  updateVisibility();
  return true;
}

void CBreaker::die() {
  SDamageInfo damage;
  // The larger value passes the threshold test and reaches full damage in one hit, so the normal
  // break path runs. A breaker already broken refuses it.
  damage.strength = std::max(m_properties.maxHitPoints, m_properties.damageThreshold);
  applyDamage(&damage);
}
