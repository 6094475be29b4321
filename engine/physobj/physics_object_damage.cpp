// Damage to physics objects: how a damage record and hard contacts wear the
// chunks down, how destroyed chunks turn into debris and how chunks that
// lose their connection leave as objects of their own.
//
// The chunk marks live in the definition, which every object of that
// definition shares; each walk below sets the marks before it reads them,
// and everything runs on the main thread, so no two walks overlap.

#include <cmath>
#include <vector>

#include "actors/actor_script.h"
#include "base/jobs/chunk_list.h"
#include "base/math/random.h"
#include "actors/damage_info.h"
#include "dynamics/body.h"
#include "actors/actor_host.h"
#include "gamebase/game_base.h"
#include "physics/physics_manager.h"
#include "physobj/physics_object.h"
#include "physobj/physics_object_def.h"
#include "physobj/physics_object_hooks.h"

namespace {

// Damage of this type breaks chunks without the break sound and without the debris sound; effects
// and debris pieces still appear.
constexpr int32_t kSilentDamage = 108;
constexpr int32_t kContactDamageType = 100;

CVector toVector(const float* v) { return CVector(v[0], v[1], v[2]); }

// Yields null for a missing definition, a missing set or an index out of range; callers take that
// as a debris chance of zero.
const CPhysicsObjectProperties* propertiesOf(const SPhysicsObjectDef* def, int32_t index) {
  if (def == nullptr || def->set == nullptr || index < 0 || index >= def->set->properties.count()) return nullptr;
  return &def->set->properties[index];
}

CVector boxCentre(const CBoundingBox& box) {
  CVector c;
  box.getCenter(c);
  return c;
}

}  // namespace

// ---------------------------------------------------------------- getHurt

bool CPhysicsObjectBase::getHurt(SDamageInfo* damage) {
  if (damage == nullptr) return false;
  damage->tail |= 1;  // the record's handled flag
  // A repeated id only loses its strength: the record still runs through the rest, and any
  // continuousStrength still counts.
  if (!isFirstOccurrence(physicsQueryClassWord(this), damage->id)) damage->strength = 0.0f;
  if (!CActor::getHurt(damage)) return false;
  const CPhysicsObjectProperties* props = getProperties();
  const float gibChance = props != nullptr ? props->debrisChance : 0.0f;
  bool broke = false;
  if (m_hitPoints > 0.0f) {
    broke = distributeDamage(damage);
    // distributeDamage changes chunk states but never writes m_hitPoints, so the refresh has to
    // come before the tests for zero below.
    refreshChunks();
    if (broke) recomputeMass();
    sendUpdate(broke);
    if (m_hitPoints <= 0.0f && gibChance == 0.0f) {
      gibAll(m_def, damage);
      sendGibObject();
    }
  }
  // A part index naming one of the geom descriptions hands the record that
  // geom (a geom moved to a split-off object is gone from here).
  const int32_t part = damage->hit.partIndex;
  if (part >= 0 && part < m_def->geoms.count() && part < m_geoms.count() && m_geoms[part] != nullptr) {
    // The view is a member because the record keeps its address after this call; the next hit that
    // names a geom overwrites it.
    m_hitGeomView = CPhysicsGeomView(m_geoms[part]);
    damage->hit.geom = &m_hitGeomView;
  }
  // This stands outside the hit-point block above, so it also catches an object that came in with
  // no hit points but is still created.
  if (m_hitPoints <= 0.0f && gibChance != 0.0f && isCreated()) {
    gibAll(m_def, damage);
    sendGibObject();
    die();
  } else if (!broke && isCreated()) {
    // Only a hit that broke nothing is reported here; pieces that break off report their own
    // contact through onChunkCreated.
    reportContact(damage->hit);
  }
  return true;
}

// Returns true when chunks went, which tells getHurt to recompute the mass. Flag 4 or 16 selects a
// simple all-or-nothing rule; otherwise the damage floods outward from the chunk nearest the hit.
bool CPhysicsObjectBase::distributeDamage(SDamageInfo* damage) {
  SPhysicsObjectDef& def = *m_def;
  const CPhysicsObjectProperties* props = getProperties();
  const uint32_t flags = props != nullptr ? props->flags : 0;
  const int32_t chunkCount = m_chunkStates.count();

  if ((flags & (4 | 16)) != 0) {
    m_accumulatedDamage += damage->strength + damage->continuousStrength;
    // Nothing shows until the sum reaches the hit points. With 25 points and hits of 10, the sums
    // 10 and 20 return here and 30 goes on; a sum of exactly 25 would too.
    if (m_hitPoints > m_accumulatedDamage) return false;
    bool broken = false;
    for (int32_t i = 0; i < chunkCount; ++i) {
      SPhysicsChunkState& s = m_chunkStates[i];
      if (s.alive == 0) continue;
      const int32_t type = def.chunks[i].type;
      if (type == 1) {
        // Chunks of type 1 lose their health but keep their alive flag, so they alone do not make
        // the result true.
        s.health = 0.0f;
      } else if (type == 2 || type == 3) {
        breakOffChunk(i, damage);
        s.alive = 0;
        broken = true;
      }
    }
    return broken;
  }

  // Chunk bounds are in body space, so the hit point is brought there before distances are
  // measured.
  const CVector localHit = worldToBody(damage->hit.point);
  // Continuous damage counts double in the flood but only once in the simple rule above.
  const float total = damage->strength + 2.0f * damage->continuousStrength;
  const float remainder = std::max(m_hitPoints - total, 0.0f);
  // The budget is the damage capped by the hit points: 45 damage on 60 points gives 45, and 30
  // damage on 25 points gives 25.
  float budget = m_hitPoints - remainder;
  int32_t count = 0;
  for (int32_t i = 0; i < chunkCount; ++i) {
    const int32_t type = def.chunks[i].type;
    if (m_chunkStates[i].alive != 0 && (type == 2 || type == 3)) ++count;
  }
  const bool silent = damage->damageType == kSilentDamage;
  if (budget <= 0.0f) return false;

  bool result = false;
  bool soundPlayed = false;
  struct SQueued {
    int32_t chunk;
    float distance;
  };
  SQueued queue[kDamageFloodQueueSize];
  // Each pass marks the chunks afresh, floods from the nearest one, splits off what broke and pays
  // for it. A pass that goes on has lost at least one living chunk, so the loop ends.
  while (budget > 0.0f) {
    int32_t start = -1;
    float best = 0.0f;
    for (int32_t i = 0; i < chunkCount; ++i) {
      SPhysicsChunkDef& c = def.chunks[i];
      // Living chunks without health are shut out too, so the flood neither starts at them nor
      // spreads through them.
      if (m_chunkStates[i].alive == 0 || !(m_chunkStates[i].health > 0.0f)) {
        c.state = kChunkMarkOut;
        continue;
      }
      c.state = kChunkMarkCandidate;
      const float d = (boxCentre(c.bounds) - localHit).lengthSquared();
      if (start < 0 || d < best) {
        start = i;
        best = d;
      }
    }
    if (start < 0) break;

    int32_t queued = 1;
    queue[0] = {start, best};
    def.chunks[start].state = kChunkMarkQueued;
    float absorbed = 0.0f;
    int32_t broken = 0;
    int32_t gibbed = 0;
    while (queued > 0) {
      // The queue is unsorted: the entry nearest the hit is searched for and its slot filled with
      // the last one. The order follows distance from the hit, not the number of links.
      int32_t pick = 0;
      for (int32_t q = 1; q < queued; ++q)
        if (queue[q].distance < queue[pick].distance) pick = q;
      const int32_t index = queue[pick].chunk;
      queue[pick] = queue[--queued];
      SPhysicsChunkDef& c = def.chunks[index];
      SPhysicsChunkState& s = m_chunkStates[index];
      if (c.type != 1) {
        // A breakable chunk holds while twice the damage at hand is below its health. At 50 health
        // a first hit of 20 gives 40 and holds; a second gives 2 * (20 + 20) = 80 and breaks it.
        if (2.0f * (budget - absorbed + m_accumulatedDamage) < s.health) {
          // The total is never less than the budget, so adding it here also uses the budget up and
          // no further pass follows. The damage is kept for the next hit.
          absorbed += total;
          m_accumulatedDamage += total;
          break;
        }
        c.state = kChunkMarkLeaves;
        absorbed += s.health;
        m_accumulatedDamage = std::max(m_accumulatedDamage - s.health, 0.0f);
        ++broken;
      } else {
        // Type 1 wears down in place. The flood is charged the full health from before the hit: 4
        // damage on 10 health leaves 6 but absorbs 10.
        absorbed += s.health;
        s.health = std::max(s.health - total, 0.0f);
        if (s.health <= 0.0f) {
          const CPhysicsObjectProperties* own = propertiesOf(m_def, c.propertyIndex);
          // When the chance fails, the chunk stays alive with zero health and later passes leave
          // it out.
          if (randomChance(own != nullptr ? own->debrisChance : 0.0f)) {
            gibChunk(m_def, index, damage);
            ++gibbed;
            s.alive = 0;
          }
        }
      }
      // The flood stops once half of the breakable chunks, rounded down, have broken, or after one
      // chunk when the hit covers all hit points. With six breakable chunks it stops at the third.
      if (m_hitPoints <= total || broken >= count / 2) break;
      for (int32_t l = 0; l < c.linkCount; ++l) {
        const int32_t n = c.links[l];
        // Only candidates are taken, so a chunk enters the queue at most once in a pass.
        if (n < 0 || n >= chunkCount || def.chunks[n].state != kChunkMarkCandidate) continue;
        // With the queue full the remaining neighbours keep their candidate mark, and splitOff
        // counts them as staying.
        if (queued >= kDamageFloodQueueSize) break;
        def.chunks[n].state = kChunkMarkQueued;
        queue[queued++] = {n, (boxCentre(def.chunks[n].bounds) - localHit).lengthSquared()};
      }
      if (absorbed >= budget) break;
    }
    if (broken < 1 && gibbed < 1) break;
    splitOff(damage);
    budget -= absorbed;
    // The next pass halves what is left: 6 breakable chunks less 3 make its limit 3 / 2 = 1.
    count -= broken;
    result = true;
    if (!soundPlayed && !silent) {
      const CPhysicsObjectProperties* p = getProperties();
      if (p != nullptr && physicsObjectAudio().isValid(p->sounds[0]))
        physicsObjectAudio().play(p->sounds[0], damage->hit.point);
    }
    // Set even when nothing was played, so only the first pass that breaks something can sound.
    soundPlayed = true;
  }
  if (result) separateChunks();
  return result;
}

// ---------------------------------------------------------------- splitting

void CPhysicsObjectBase::splitOff(const SDamageInfo* damage) {
  // Acts on the marks the caller has just set. A single leaving chunk becomes an object of its
  // sub-definition; several leave together as one object of this same definition.
  SPhysicsObjectDef& def = *m_def;
  int32_t leaving = 0;
  int32_t first = -1;
  bool allFade = true;
  for (int32_t i = 0; i < def.chunks.count(); ++i) {
    SPhysicsChunkDef& c = def.chunks[i];
    // Every chunk of the definition is looked at, not just the leaving ones, so one chunk of
    // another type keeps the new object from fading.
    if (c.type != 3) allFade = false;
    if (c.state == kChunkMarkCandidate || c.state == kChunkMarkStays || c.state == kChunkMarkQueued) {
      c.state = kChunkMarkStays;
    } else if (c.state == kChunkMarkLeaves) {
      m_chunkStates[i].alive = 0;
      if (first < 0) first = i;
      ++leaving;
    }
  }
  if (leaving == 0) return;
  if (leaving == 1) {
    breakOffChunk(first, damage);
    return;
  }
  // With this object as owner the new one takes over the geoms of the leaving chunks instead of
  // building its own. The owner is global, so it is cleared right after the call, even when
  // creation fails.
  setPhysicsObjectCreateOwner(this);
  CPhysicsObjectBase* created = createPhysicsObject(m_def, getPosition(), dirMat, getClassType()->getName());
  setPhysicsObjectCreateOwner(nullptr);
  if (created == nullptr) return;
  created->refreshChunks();
  created->computeMass();
  if (allFade) {
    created->setFadeTimer(10.0f);
    created->setFlags(created->getFlags() | kPhysicsObjectFlagProcess);
  }
  wakeUp();
  onChunkCreated(created, damage);
}

// Clearing the chunk's alive flag is left to the caller. A chunk without a sub-definition leaves
// nothing behind.
void CPhysicsObjectBase::breakOffChunk(int32_t chunk, const SDamageInfo* damage) {
  SPhysicsChunkDef& c = m_def->chunks[chunk];
  SPhysicsObjectDef* sub = c.reference;
  if (sub == nullptr) return;
  // A valueB of zero or more lets the piece turn into debris straight away, with the chance taken
  // from the sub-definition's own properties.
  if (sub->valueB >= 0) {
    const CPhysicsObjectProperties* subProps = propertiesOf(sub, sub->propertyIndex);
    if (randomUnit() < (subProps != nullptr ? subProps->debrisChance : 0.0f)) {
      gibAll(sub, damage);
      return;
    }
  }
  CPhysicsObjectBase* created = createPhysicsObject(sub, getPosition(), dirMat, getClassType()->getName());
  if (created == nullptr) return;
  if (c.type == 3) {
    created->setFadeTimer(10.0f);
    created->setFlags(created->getFlags() | kPhysicsObjectFlagProcess);
  }
  wakeUp();
  onChunkCreated(created, damage);
}

namespace {

// Spreads mark from start through the neighbours still marked queued, with
// an explicit stack: definitions may hold long chains of chunks.
void markConnected(SPhysicsObjectDef& def, QXArray<SPhysicsChunkState>& states, int32_t start, uint32_t mark) {
  std::vector<int32_t> stack;
  stack.push_back(start);
  while (!stack.empty()) {
    const int32_t i = stack.back();
    stack.pop_back();
    SPhysicsChunkDef& c = def.chunks[i];
    // A chunk of type 1 never leaves with a cut-off group: it dies here, while the walk still goes
    // on through its links.
    if (c.type == 1 && mark == kChunkMarkLeaves) {
      c.state = kChunkMarkOut;
      states[i].alive = 0;
    } else {
      c.state = mark;
    }
    // Links are pushed last to first, so the first link is followed first.
    for (int32_t l = c.linkCount - 1; l >= 0; --l) {
      const int32_t n = c.links[l];
      if (n < 0 || n >= def.chunks.count() || def.chunks[n].state != kChunkMarkQueued) continue;
      // Marked on the way down so a chunk is never stacked twice.
      def.chunks[n].state = mark == kChunkMarkQueued ? kChunkMarkOut : mark;
      stack.push_back(n);
    }
  }
}

}  // namespace

// Marks what is still held, then splits off one cut-off group per round until none is left. Each
// round kills at least one living chunk, so the loop ends.
void CPhysicsObjectBase::separateChunks() {
  SPhysicsObjectDef& def = *m_def;
  const int32_t n = def.chunks.count();
  for (;;) {
    for (int32_t i = 0; i < n; ++i) def.chunks[i].state = m_chunkStates[i].alive != 0 ? kChunkMarkQueued : kChunkMarkOut;
    // An anchored object keeps every group that reaches a living chunk with a nonzero valueN, and
    // loses all groups if none does. Otherwise only the group of the first living chunk stays.
    if (m_anchored != 0) {
      for (int32_t i = 0; i < n; ++i)
        if (def.chunks[i].valueN != 0 && def.chunks[i].state == kChunkMarkQueued)
          markConnected(def, m_chunkStates, i, kChunkMarkStays);
    } else {
      for (int32_t i = 0; i < n; ++i)
        if (def.chunks[i].state == kChunkMarkQueued) {
          markConnected(def, m_chunkStates, i, kChunkMarkStays);
          break;
        }
    }
    int32_t cut = -1;
    for (int32_t i = 0; i < n && cut < 0; ++i)
      if (def.chunks[i].state == kChunkMarkQueued) cut = i;
    if (cut < 0) return;
    markConnected(def, m_chunkStates, cut, kChunkMarkLeaves);
    // There is no hit behind this split, so the pieces take over the velocity but get no push and
    // report no contact.
    splitOff(nullptr);
  }
}

void CPhysicsObjectBase::onChunkCreated(CPhysicsObjectBase* created, const SDamageInfo* damage) {
  if (created == nullptr) return;
  if (m_body != nullptr && created->m_body != nullptr) {
    const float* v = rbBodyGetLinearVel(m_body);
    rbBodySetLinearVel(created->m_body, v[0], v[1], v[2]);
  }
  if (damage == nullptr) return;
  // One hit can create several pieces, so the changes go into a copy and the caller's record stays
  // as it was.
  SDamageInfo copy = *damage;
  copy.hit.otherVelocity *= 3.0f;
  const CPhysicsObjectProperties* props = getProperties();
  if (props != nullptr && (props->flags & 4) != 0 && created->m_body != nullptr) {
    CVector mine, theirs;
    getBoundsCenter(mine);
    created->getBoundsCenter(theirs);
    CVector dir = theirs - mine;
    // The push grows with the piece's mass, from 25 to 50 times it: a mass of 2 gets between 50
    // and 100.
    dir.setLength((25.0f + 25.0f * randomUnit()) * rbBodyGetMassValue(created->m_body));
    created->addImpulseNoPoint(dir);
  }
  copy.hit.otherInvMass /= 3.0f;
  CVector normal = -copy.hit.otherVelocity;
  normal.normalize();
  copy.hit.normal = normal;
  copy.hit.actor = created;
  // The geom in the record may belong to the old object, so it does not go along with the new
  // actor.
  copy.hit.geom = nullptr;
  created->reportContact(copy.hit);
}

// ---------------------------------------------------------------- debris

void CPhysicsObjectBase::gibAll(SPhysicsObjectDef* def, const SDamageInfo* damage) {
  if (def == nullptr) return;
  // def may be a sub-definition for which this object holds no chunk states, so alive flags are
  // not consulted.
  for (int32_t i = 0; i < def->chunks.count(); ++i) gibChunk(def, i, damage);
}

// The chunk's properties choose effect, sound and random mode, while the object's decide how the
// pieces fly. The place comes from this object even for a sub-definition, and alive flags are left
// to the caller.
void CPhysicsObjectBase::gibChunk(SPhysicsObjectDef* def, int32_t index, const SDamageInfo* damage) {
  const SPhysicsChunkDef& c = def->chunks[index];
  const CPhysicsObjectProperties* P = propertiesOf(def, c.propertyIndex);
  const CPhysicsObjectProperties* O = getProperties();
  CXform transform;
  getTransform(transform);
  const CVector centre = bodyToWorld(boxCentre(c.bounds));
  if (P != nullptr && !P->effect1.isEmpty()) physicsObjectEffects().startEffect(P->effect1.c_str(), centre, getOrient());
  if (P != nullptr && damage != nullptr && damage->damageType != kSilentDamage &&
      physicsObjectAudio().isValid(P->sounds[0]))
    physicsObjectAudio().play(P->sounds[0], centre);

  CPhysicsObjectDefSet* set = def->set;
  if (c.debrisList < 0 || set == nullptr || c.debrisList >= set->debrisLists.count()) return;
  const QXArray<SPhysicsDebrisPair>& list = set->debrisLists[c.debrisList];
  // Random mode draws an index up to count - 1, so an empty list must not get that far.
  if (list.count() == 0) return;
  IPhysicsModelSource* models = getPhysicsModelSource();
  const bool randomMode = P != nullptr && (P->flags & 8) != 0;
  float radius = (c.bounds.max - c.bounds.min).length() * 0.5f;
  // The cap ends random mode even when parts have no size and never use up the radius; pairs with
  // a bad model index cost a try as well.
  const int32_t tries = randomMode ? 20 : list.count();
  for (int32_t t = 0; t < tries; ++t) {
    const SPhysicsDebrisPair& pair = randomMode ? list[iRand(0, list.count() - 1)] : list[t];
    if (pair.model < 0 || pair.model >= set->models.count()) continue;
    SPhysicsModelRef& modelRef = set->models[pair.model];
    CBoundingBox partBox(CVector(0, 0, 0), CVector(0, 0, 0));
    if (models != nullptr && modelRef.model != nullptr) models->getPartBounds(modelRef.model, pair.part, partBox);
    CVector local;
    if (randomMode)
      c.bounds.randomPoint(local);
    else
      local = boxCentre(partBox);
    const CVector position = bodyToWorld(local);

    CVector velocity = damage != nullptr ? -damage->hit.otherVelocity : CVector(0, 0, 0);
    if (O != nullptr && (O->flags & 4) != 0) {
      CVector r(randomSymmetric(), randomSymmetric(), randomSymmetric());
      r.setLength(fRand(50.0f, 100.0f));
      velocity += r;
    } else {
      // A hit velocity of (0, 0, -10) is reversed to +z, and adding the up vector gives the axis
      // (0, 1, 1) before scaling. The piece then leaves up to 120 degrees off that axis.
      velocity.normalize();
      velocity += CVector(0, 1, 0);
      velocity.normalize();
      randomDirectionInCone(velocity, velocity, 2.0943952f, nullptr);
      velocity.setLength(fRand(5.0f, 15.0f));
      if (damage != nullptr && damage->hit.actor != nullptr) {
        if (IActorBody* body = damage->hit.actor->getBody(0)) {
          CVector v;
          body->getLinearVelocity(v);
          // Added after the speed was set, so the final speed can lie outside 5 to 15.
          velocity += v;
        }
      }
    }
    if (modelRef.chunkList != nullptr) modelRef.chunkList->addChunk(pair.part, position, getOrient(), velocity, 10.0f);
    if (randomMode) {
      // Half the chunk's diagonal is spent by whole part diagonals: a unit cube starts with 0.87,
      // and one unit part of 1.73 ends it.
      radius -= (partBox.max - partBox.min).length();
      if (radius <= 0.0f) break;
    }
  }
}

// ---------------------------------------------------------------- death and contacts

void CPhysicsObjectBase::die() {
  // With no hit points left, a later getHurt skips the damage block.
  m_hitPoints = 0.0f;
  removeAllJoints();
  actorHost().enableActor(this, false);
  sendDie();
}

// Sounds go by the speed of a contact, damage by the force with which the parties close. The
// result is that of getHurt, or false when no contact passed the threshold.
bool CPhysicsObjectBase::onContacts(int32_t count, SHitInfo* records) {
  const CPhysicsObjectProperties* P = getProperties();
  if (P == nullptr) return false;
  SDamageInfo damage;
  damage.strength = 0.0f;
  int32_t hits = 0;
  float staticInvMass = 0.0f;
  // Without a body the plain inverse mass stands in; a mass of zero leaves it at zero, which means
  // immovable.
  if (m_body == nullptr) {
    const float mass = getMass();
    if (mass > 0.0f) staticInvMass = 1.0f / mass;
  }
  const float spin = m_body != nullptr ? toVector(rbBodyGetAngularVel(m_body)).length() : 0.0f;
  bool impact = false, bump = false, slide = false;
  for (int32_t i = 0; i < count; ++i) {
    const SHitInfo& r = records[i];
    m_contactState = 1;
    if (r.valid == 0) continue;
    const CVector v = r.frameRow1 - r.otherVelocity;
    // Compared squared, so the limit is a relative speed of 5.
    if (v.lengthSquared() >= 25.0f) {
      impact = true;
      CVector u = r.frameRow1;
      u.normalize();
      // A slide needs the object's own velocity to run nearly across the normal, more than about
      // 72 degrees off it, with little spin. A still object that gets struck counts as a bump.
      if (r.normal.crossProduct(u).length() > 0.95f && spin < 5.0f)
        slide = true;
      else
        bump = true;
    }
    const float own = m_body != nullptr ? rbBodyGetEffectiveInvMass(m_body, r.point, r.normal) : staticInvMass;
    const float invSum = own + r.otherInvMass;
    // Two immovable parties have no finite mass to divide by.
    if (invSum <= 0.0f) continue;
    // A hit record's normal points from us towards the other party, so we
    // close on it while our velocity relative to it runs along the normal.
    const float closing = r.normal == CVector(0, 0, 0) ? v.length() : r.normal.dot(v);
    // Parties moving apart give a negative closing speed and so never pass a threshold of zero or
    // more.
    const float force = CPhysics::massToWeight(1.0f / invSum) * closing;
    const float excess = force - P->valueI;
    if (excess <= 0.0f) continue;
    const float amount = excess * P->contactValue;
    // The first contact that hurts supplies the record and the culprit; later ones add only point,
    // normal and strength, and the sums are averaged below.
    if (hits == 0) {
      damage.hit = r;
      damage.whoFired = r.otherActor != nullptr ? getActorScriptRef(r.otherActor) : 0;
    } else {
      damage.hit.point += r.point;
      damage.hit.normal += r.normal;
    }
    damage.strength += amount;
    ++hits;
  }
  if (impact) {
    IPhysicsObjectAudio& audio = physicsObjectAudio();
    // A bump sound that is still playing is not started again.
    if (bump && audio.isValid(P->sounds[3]) && (m_bumpSound == 0 || !audio.isPlaying(m_bumpSound)))
      m_bumpSound = audio.play(P->sounds[3], getPosition());
    if (slide && audio.isValid(P->sounds[1])) {
      setFlags(getFlags() | kPhysicsObjectFlagProcess);
      m_contactState = 2;
    }
  }
  if (damage.strength > 0.0f && hits > 0) {
    damage.hit.point *= 1.0f / static_cast<float>(hits);
    damage.hit.normal.normalize();
    damage.damageType = kContactDamageType;
    damage.hit.kindFlag = 0;
    damage.hit.useFlag = 0;
    return getHurt(&damage);
  }
  return false;
}
