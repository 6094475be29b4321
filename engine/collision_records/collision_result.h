#pragma once

// The hit record of every collision test (SCollisionResult), the compact
// collision triangle hits carry and triangle lists are made of (STriangle),
// and the copy of a hit that travels with contacts and damage (SHitInfo).
//
// Plain records copied by value; no virtual operations. Positions are in
// world space, or in the space of the query that made the hit. Any thread:
// a record belongs to whoever holds it.

#include <cstdint>

#include "base/math/vector.h"

class CActorBase;
class IActorBody;
class IActorGeom;

/// The collision triangle: vertex rows whose fourth words form the unit
/// normal. The normal follows (vertex1 - vertex0) x (vertex2 - vertex1) and
/// marks the front side.
struct STriangle {
  CVector vertex0;
  float normalX;
  CVector vertex1;
  float normalY;
  CVector vertex2;
  float normalZ;
  uint32_t extraWord;  ///< copied with the triangle; mesh triangles keep edge flags here

  CVector normal() const { return CVector(normalX, normalY, normalZ); }
  void setNormal(const CVector& n) {
    normalX = n.x;
    normalY = n.y;
    normalZ = n.z;
  }
  /// Computes the normal from the vertices; false (zero normal) for a
  /// degenerate triangle. Leaves extraWord alone.
  bool calcNormal();
};
static_assert(sizeof(STriangle) == 52, "STriangle is 13 words");

/// What the object under test is: the first block of every hit record, and
/// the query's own `current` block that tests copy into each new record.
struct SCollisionIdentity {
  CActorBase* actor;           ///< actor hit; null for level geometry
  int32_t room;                ///< level-set room hit, -1 none
  int32_t breaker;             ///< level-set breaker hit, -1 none
  uint32_t objectContext[7];   ///< words about the tested object, copied unchanged
  int32_t levelIndex1;         ///< set with the room by the level's geometry walks
  int32_t material;            ///< surface material (6 is water)
  int32_t levelIndex2;
  int32_t triangleIndex;       ///< index of the hit triangle in a list, -1 none
  uint32_t contextWord;        ///< spare, not cleared
  uint32_t userWord1;
  uint32_t userWord2;

  /// Actor null; room, breaker, level indices and triangle index -1;
  /// material and user words 0.
  void clearIdentity();
};

/// Kinds of what a hit record reports (getKind).
constexpr int32_t kHitKindNone = 0;
constexpr int32_t kHitKindActor = 1;
constexpr int32_t kHitKindRoom = 2;
constexpr int32_t kHitKindBreaker = 3;

struct SCollisionResult : SCollisionIdentity {
  CVector point;                  ///< hit point
  CVector normal;                 ///< out of the hit surface towards the query
  float depth;                    ///< penetration depth (or signed separation)
  const STriangle* triangleSource;  ///< non-null: `triangle` holds a valid copy
  int32_t queryElement;           ///< query's own triangle that made the hit, -1 none
  uint32_t queryWord;             ///< moving-mesh hits: contact points of the pair
  uint8_t valid;                  ///< contact copying skips records with 0
  float intervalStart;            ///< hit's parameter interval (empty when start > end)
  float intervalEnd;
  STriangle triangle;             ///< copy of the hit triangle
  uint32_t triangleExtra;         ///< 0 whenever a triangle copy is made

  /// The cleared values of every field but objectContext, contextWord,
  /// triangle and triangleExtra.
  void clear();
  int32_t getKind() const;
  bool isActorHit() const { return getKind() == kHitKindActor; }
  SCollisionIdentity& identity() { return *this; }
  const SCollisionIdentity& identity() const { return *this; }
};

/// A hit handed to an actor with a contact or a damage record: the hit, ten
/// context words, a 3x3 frame and two flag bytes. The names are those the
/// actor layer reads; words past them are spare.
struct SHitInfo : SCollisionResult {
  // The ten context words (pointer-sized where they hold pointers).
  float restitution;         ///< word 0 (0)
  int32_t partIndex;         ///< word 1 (-1): model part hit
  int32_t otherPartIndex;    ///< word 2 (-1)
  float otherInvMass;        ///< word 3: the other body's inverse mass along the normal
  /// Word 4: the actor's geom, null for a physics contact: the step's geom
  /// views live only while it reports the contacts.
  IActorGeom* geom;
  CActorBase* otherActor;    ///< word 5: the other party, null for the level
  /// Word 6: the other party's body that made the contact (a ragdoll's bone,
  /// not the actor's first body), null for none. Lives only while the
  /// contact is reported: the contact queue takes its velocity and keeps no
  /// pointer to it.
  const IActorBody* otherBody;
  uint32_t spareContext[3];  ///< words 7 to 9
  // The frame, three rows: the other body's velocity at the point (feet per
  // second), then two rows set to zero and (0, 0.5, 0) when constructed.
  CVector otherVelocity;
  CVector frameRow1;  ///< a physics contact's: the actor's own body's velocity at the point
  CVector frameRow2;
  uint8_t kindFlag;  ///< first flag byte: 1 for a physics contact
  uint8_t useFlag;   ///< second flag byte: the record is to be applied

  SHitInfo();
  SHitInfo(const SHitInfo&) = default;
  SHitInfo& operator=(const SHitInfo&) = default;
};
