/*
 * Tests how an actor answers collision queries, turns contacts into impulses and draws its bounds.
 * Small fakes stand in for the query, the model, the bodies, the contact set and the display list:
 * they give fixed answers and record what the actor hands them, so a test sets a few public
 * fields, makes a call and reads the records back. What the actor sends to the game lands in
 * m_host, the fixture's host, which keeps the last segment query, the queued contacts and the
 * debug crosses. The recording vectors grow from call to call, so a test that counts again clears
 * them first.
 */
#include <vector>

#include "actors/actor_test_support.h"

namespace {

using ActorCollision = CActorTest;

// Box and triangle tests answer the fixed flags boxHits and triangleHits whatever the geometry, so
// a test's outcome depends on which checks the actor makes and how it combines the answers.
class CRecordingQuery final : public ICollisionQuery {
 public:
  int32_t getShapeKind() const override { return shape; }
  uint32_t getOptionWord() const override { return 0; }
  bool wantsFirstHitOnly() const override { return firstHitOnly; }
  // A best fraction of 1 leaves the whole segment open, so the hit at 0.5 that CPartsModel reports
  // counts as nearer.
  float getBestFraction() const override { return 1.0f; }
  void setPartIndex(int32_t part) override { currentPart = part; }
  bool collideBox(CActorBase*, const CBoundingBox& box, const CXform& localToWorld) override {
    boxes.push_back(box);
    boxTransforms.push_back(localToWorld);
    return boxHits;
  }
  bool collideTriangle(CActorBase*, const CVector& a, const CVector&, const CVector&) override {
    // A triangle call carries no part number, so the part last given to setPartIndex is stored
    // with it. This shows that the actor set the part before testing its triangles.
    triangleParts.push_back(currentPart);
    firstCorners.push_back(a);
    return triangleHits;
  }
  void addHit(const SHitInfo& hit, float) override { hits.push_back(hit); }
  void getSegment(CVector& start, CVector& delta) const override {
    start = segmentStart;
    delta = segmentDelta;
  }

  int32_t shape = eCollisionShape_Actor;
  bool firstHitOnly = false;
  bool boxHits = true;
  bool triangleHits = false;
  // -1 stands for no part; the actor has to put it back once it is done with the parts.
  int32_t currentPart = -1;
  CVector segmentStart = {0, 0, 0};
  CVector segmentDelta = {0, 0, 0};
  std::vector<CBoundingBox> boxes;
  std::vector<CXform> boxTransforms;
  std::vector<int32_t> triangleParts;
  std::vector<CVector> firstCorners;
  std::vector<SHitInfo> hits;
};

// Two tag parts: 0 visible (a unit box raised by 10), 1 hidden.
class CPartsModel final : public IActorModel {
 public:
  bool findTag(const char*, CXform&) const override { return false; }
  int32_t getTagPartCount() const override { return 2; }
  bool isTagPartVisible(int32_t part) const override { return part == 0; }
  void getTagPartBox(int32_t, CBoundingBox& out) const override {
    out = CBoundingBox(CVector(0, 0, 0), CVector(1, 1, 1));
  }
  void getTagPartTransform(int32_t, CXform& out) const override { out.setTranslation(CVector(0, 10, 0)); }
  // Hits for whichever part is asked and keeps the origin of the frame it was given, which shows
  // how the part and actor transforms were combined.
  bool collidePartTree(int32_t part, ICollisionQuery&, CActorBase*, const CXform& partToWorld) const override {
    treeParts.push_back(part);
    CVector p;
    partToWorld.getPosition(p);
    treeOrigins.push_back(p);
    return true;
  }
  void getBounds(CBoundingBox& out) const override { out = CBoundingBox(CVector(-1, -1, -1), CVector(1, 1, 1)); }
  // Reports a hit halfway along any segment, even one far from the model, so a miss can only come
  // from a check the actor makes before this call.
  bool collideSegment(const CVector&, const CVector&, float& fraction, int32_t& part) const override {
    fraction = 0.5f;
    part = 0;
    return true;
  }
  // Mutable because the const collidePartTree has to record its calls.
  mutable std::vector<int32_t> treeParts;
  mutable std::vector<CVector> treeOrigins;
};

// A body that does not spin and has the same velocity at every point. By default invMass agrees
// with the mass (1 / 2 = 0.5); a test sets it apart from the mass to show which of the two is
// used.
class CFixedBody final : public IActorBody {
 public:
  void getLinearVelocity(CVector& out) const override { out = velocity; }
  void getAngularVelocity(CVector& out) const override { out = CVector(0, 0, 0); }
  void getPreStepVelocityAt(CVector& out, const CVector&) const override { out = velocity; }
  float getMass() const override { return 2.0f; }
  float getEffectiveInvMass(const CVector&, const CVector&) const override { return invMass; }
  CVector velocity = {0, 0, 0};
  float invMass = 0.5f;
};

class CFixedGeom final : public IActorGeom {
 public:
  CFixedGeom(CActorBase* owner, IActorBody* ownBody) : actor(owner), body(ownBody) {}
  CActorBase* getActor() const override { return actor; }
  IActorBody* getBody() const override { return body; }
  CActorBase* actor;
  IActorBody* body;
};

// Contact i lies at (i, 0, 0), so records can be told apart by their point, and both normals point
// up, so a reversed one shows as (0, -1, 0).
class CFixedContacts final : public IContactSet {
 public:
  // which must be 0 or 1; the order of the two geoms decides whether the actor reverses the
  // normal.
  IActorGeom* getGeom(int32_t which) const override { return geoms[which]; }
  int32_t getContactCount() const override { return 2; }
  void getContact(int32_t index, CVector& point, CVector& normal) const override {
    point = CVector(static_cast<float>(index), 0, 0);
    normal = CVector(0, 1, 0);
  }
  uint32_t getContactWord(int32_t) const override { return 0; }
  IActorGeom* geoms[2] = {nullptr, nullptr};
};

// Keeps the names of the calls in order, so a push without its pop, or a box outside the pair,
// shows up in one comparison.
class CRecordingList final : public IDisplayList {
 public:
  void pushMatrix(const CVector& position, const CMatrix&) override {
    calls.push_back("push");
    pushed = position;
  }
  void popMatrix() override { calls.push_back("pop"); }
  int32_t addBoxPrimitive(const CBoundingBox&, uint32_t flags, ActorPrimitiveCallback cb, CActorBase* owner,
                          const void* data, int32_t size) override {
    calls.push_back("box");
    lastFlags = flags;
    callback = cb;
    actor = owner;
    userData = data;
    dataSize = size;
    // A fixed non-zero answer, to tell an added box from the 0 the actor answers when the box is
    // culled.
    return 11;
  }
  void addBoxMesh(const CBoundingBox&, const CVector& position, const CMatrix&, uint32_t value) override {
    calls.push_back("mesh");
    // Shares pushed with pushMatrix, so the field holds the position of whichever call came last.
    pushed = position;
    meshValue = value;
  }
  bool isVisible(const CBoundingBox&, const CVector&, const CMatrix&) const override { return visible; }

  std::vector<std::string> calls;
  CVector pushed = {0, 0, 0};
  uint32_t lastFlags = 0;
  ActorPrimitiveCallback callback = nullptr;
  CActorBase* actor = nullptr;
  const void* userData = nullptr;
  int32_t dataSize = -1;
  uint32_t meshValue = 0;
  bool visible = true;
};

}  // namespace

// The probe starts 2 above the actor and runs 100 down. From y = 50 it starts at 52, and with
// nothing hit the answer is the far end, 52 - 100 = -48. A hit at fraction 0.25 gives 52 - 0.25 *
// 100 = 27.
TEST_F(ActorCollision, FloorHeightOverEmptySpaceIsOneHundredBelowTheStart) {
  CTestActor* actor = makeActor("a", CVector(3, 50, 4));
  EXPECT_EQ(actor->findFloorHeight(), 50.0f + 2.0f - 100.0f);
  EXPECT_EQ(m_host.queryStart, CVector(3, 52, 4));
  EXPECT_EQ(m_host.queryDelta, CVector(0, -100, 0));
  EXPECT_EQ(m_host.queryOption, 8u);
  EXPECT_EQ(m_host.queryIgnore, actor);
  m_host.floorHit = true;
  m_host.floorFraction = 0.25f;
  EXPECT_EQ(actor->findFloorHeight(), 52.0f - 25.0f);
}

// The shape is checked before the box: the segment query is turned down without a collideBox call,
// although boxHits would have answered true.
TEST_F(ActorCollision, OnlyActorQueriesAreTestedAgainstTheBounds) {
  CTestActor* actor = makeActor("a", CVector(1, 0, 0));
  CRecordingQuery query;
  query.shape = eCollisionShape_Segment;
  EXPECT_FALSE(actor->collidesWith(&query));
  EXPECT_TRUE(query.boxes.empty());
  query.shape = eCollisionShape_Actor;
  EXPECT_TRUE(actor->collidesWith(&query));
  ASSERT_EQ(query.boxes.size(), 1u);
  // The box and the placement travel separately: the box keeps its own corner while the actor's x
  // = 1 appears only in the transform.
  EXPECT_EQ(query.boxes[0].max, CVector(4, 8, 4));
  CVector origin;
  query.boxTransforms[0].getPosition(origin);
  EXPECT_EQ(origin, CVector(1, 0, 0));
}

// Six faces of two triangles give 12 calls for the one visible part; testing the hidden part too
// would make 24. No triangle hits here, so the walk runs to its end and answers false.
TEST_F(ActorCollision, PartBoxesAreTestedAsTwelveTrianglesOfEachVisiblePart) {
  CTestActor* actor = makeActor("a", CVector(5, 0, 0));
  CPartsModel model;
  CRecordingQuery query;
  EXPECT_FALSE(actor->collidesWithModelPartBoxes(&query, &model));
  ASSERT_EQ(query.triangleParts.size(), 12u);
  for (int32_t part : query.triangleParts) EXPECT_EQ(part, 0);
  EXPECT_EQ(query.currentPart, -1);
  EXPECT_EQ(query.firstCorners[0], CVector(5, 10, 0));  // corner 0 placed by part and actor

  // With a hit and firstHitOnly set, the walk stops after one triangle. The early exit must
  // restore the part index just as the full walk does.
  query.triangleHits = true;
  query.firstHitOnly = true;
  query.triangleParts.clear();
  EXPECT_TRUE(actor->collidesWithModelPartBoxes(&query, &model));
  EXPECT_EQ(query.triangleParts.size(), 1u);
  EXPECT_EQ(query.currentPart, -1);
}

// The hidden part is skipped, so one tree is tested. Its origin adds the part's (0, 10, 0) to the
// actor's (0, 0, 2).
TEST_F(ActorCollision, PartTreesAreTestedInTheirWorldFrames) {
  CTestActor* actor = makeActor("a", CVector(0, 0, 2));
  CPartsModel model;
  CRecordingQuery query;
  EXPECT_TRUE(actor->collidesWithModelPartTrees(&query, &model));
  ASSERT_EQ(model.treeParts.size(), 1u);
  EXPECT_EQ(model.treeOrigins[0], CVector(0, 10, 2));
}

// The model's bounds of -1 to 1 cover x = 9 to 11 around this actor, so the first segment reaches
// the model. Its fraction 0.5 puts the hit at (10, 5, 0) + 0.5 * (0, -10, 0) = (10, 0, 0).
TEST_F(ActorCollision, ASegmentAgainstASkinnedModelRecordsTheNearerHit) {
  CTestActor* actor = makeActor("a", CVector(10, 0, 0));
  CPartsModel model;
  CRecordingQuery query;
  query.shape = eCollisionShape_Segment;
  query.segmentStart = CVector(10, 5, 0);
  query.segmentDelta = CVector(0, -10, 0);
  EXPECT_TRUE(actor->collidesWithDeformableModel(&query, &model));
  ASSERT_EQ(query.hits.size(), 1u);
  EXPECT_EQ(query.hits[0].point, CVector(10, 0, 0));
  EXPECT_EQ(query.hits[0].actor, actor);
  query.segmentStart = CVector(20, 5, 0);  // misses the model's bounds
  EXPECT_FALSE(actor->collidesWithDeformableModel(&query, &model));
}

// The expected values follow closing speed * (1 + restitution) / sum of inverse masses. Head-on:
// -2 * 1.5 / (1 / 2 + 0.5) = -3 along the normal. With a zero normal the velocity itself gives the
// direction: (3, 0, 4) / 1. Slow or separating contacts, a zero mass, and a zero normal without
// velocity give no impulse.
TEST_F(ActorCollision, ContactImpulses) {
  struct SCase {
    const char* what;
    CVector normal;
    CVector otherVelocity;
    float restitution;
    float mass;
    bool impulse;
    CVector expected;
  };
  const SCase cases[] = {
      {"head-on", CVector(0, 1, 0), CVector(0, -2, 0), 0.5f, 2.0f, true, CVector(0, -3, 0)},
      {"too slow", CVector(0, 1, 0), CVector(0, -0.04f, 0), 0.2f, 2.0f, false, CVector(0, 0, 0)},
      {"separating", CVector(0, 1, 0), CVector(0, 2, 0), 0.0f, 2.0f, false, CVector(0, 0, 0)},
      {"massless", CVector(0, 1, 0), CVector(0, -2, 0), 0.0f, 0.0f, false, CVector(0, 0, 0)},
      {"no normal", CVector(0, 0, 0), CVector(3, 0, 4), 0.0f, 2.0f, true, CVector(3, 0, 4)},
      {"no normal, at rest", CVector(0, 0, 0), CVector(0, 0, 0), 0.0f, 2.0f, false, CVector(0, 0, 0)},
  };
  for (const SCase& c : cases) {
    CTestActor* actor = makeActor(c.what);
    actor->mass = c.mass;
    SHitInfo hit;
    hit.normal = c.normal;
    hit.otherVelocity = c.otherVelocity;
    hit.otherInvMass = 0.5f;
    hit.restitution = c.restitution;
    CVector impulse(0, 0, 0);
    EXPECT_EQ(actor->computeContactImpulse(hit, impulse), c.impulse) << c.what;
    // The output is compared only when an impulse is promised; its value after a false answer is
    // not part of the contract tested here.
    if (c.impulse) EXPECT_VEC_NEAR(impulse, c.expected, 1e-5f);
  }
}

// The body's getEffectiveInvMass answers 1.5, while the inverse of its mass would be 0.5 and give
// -8 instead of -2.67. Restitution and otherInvMass keep their defaults, which add nothing to the
// expected result.
TEST_F(ActorCollision, ABodysInverseMassAlongTheNormalIsUsed) {
  CFixedBody body;
  body.invMass = 1.5f;
  CTestActor* actor = makeActor("a");
  actor->body = &body;
  SHitInfo hit;
  hit.normal = CVector(0, 1, 0);
  hit.otherVelocity = CVector(0, -4, 0);
  CVector impulse;
  ASSERT_TRUE(actor->computeContactImpulse(hit, impulse));
  EXPECT_VEC_NEAR(impulse, CVector(0, -4.0f / 1.5f, 0), 1e-5f);
}

// Both records describe the same closing contact, so only useFlag decides that the second alone
// yields an impulse, applied at its own point. contactsSeen still counts the whole array.
TEST_F(ActorCollision, ProcessContactsAppliesOnlyRecordsInUse) {
  CTestActor* actor = makeActor("a");
  actor->mass = 1.0f;
  SHitInfo records[2];
  for (SHitInfo& r : records) {
    r.useFlag = 0;
    r.normal = CVector(0, 1, 0);
    r.otherVelocity = CVector(0, -1, 0);
  }
  records[1].useFlag = 1;
  records[1].point = CVector(7, 0, 0);
  actor->processContacts(2, records);
  ASSERT_EQ(actor->impulses.size(), 1u);
  EXPECT_EQ(actor->impulses[0].second, CVector(7, 0, 0));
  EXPECT_EQ(actor->contactsSeen, 2);
}

TEST_F(ActorCollision, ReportContactQueuesRecordsInUse) {
  CTestActor* actor = makeActor("a");
  SHitInfo hit;
  hit.useFlag = 0;
  EXPECT_FALSE(actor->reportContact(hit));
  hit.useFlag = 1;
  EXPECT_TRUE(actor->reportContact(hit));
  EXPECT_EQ(m_host.contacts.size(), 1u);
}

TEST_F(ActorCollision, GeomContactsBecomeHitRecords) {
  CTestActor* actor = makeActor("a");
  CTestActor* other = makeActor("other");
  CTestActor* third = makeActor("third");
  CFixedBody otherBody;
  otherBody.velocity = CVector(1, 2, 3);
  CFixedGeom mine(actor, nullptr);
  CFixedGeom theirs(other, &otherBody);
  CFixedGeom unrelated(third, nullptr);
  CFixedContacts contacts;
  // Neither geom belongs to the actor, so nothing may be queued.
  contacts.geoms[0] = &theirs;
  contacts.geoms[1] = &unrelated;
  actor->queueGeomContacts(actor, contacts);
  EXPECT_TRUE(m_host.contacts.empty());

  contacts.geoms[0] = &mine;
  contacts.geoms[1] = &theirs;
  actor->queueGeomContacts(actor, contacts);
  ASSERT_EQ(m_host.contacts.size(), 2u);
  // The second record is examined because its point differs from the origin.
  const SHitInfo& hit = m_host.contacts[1];
  EXPECT_EQ(hit.actor, actor);
  // The geom views of a contact report live on the reporting worker's
  // stack; the queued record keeps no pointer to them.
  EXPECT_EQ(hit.geom, nullptr);
  EXPECT_EQ(hit.point, CVector(1, 0, 0));
  EXPECT_EQ(hit.normal, CVector(0, -1, 0));  // reversed: the actor's geom is the first
  EXPECT_EQ(hit.otherActor, other);
  EXPECT_EQ(hit.otherVelocity, CVector(1, 2, 3));
  // Both 1 / getMass() = 1 / 2 and invMass give this value.
  EXPECT_EQ(hit.otherInvMass, 0.5f);
  EXPECT_EQ(hit.kindFlag, 1);
  // reportContact turns away records with useFlag 0, yet these are in the host's queue: geom
  // contacts do not pass through that check.
  EXPECT_EQ(hit.useFlag, 0);

  EXPECT_EQ(hit.frameRow1, CVector(0, 0, 0));  // no body of its own: no velocity

  // With the geoms swapped the actor's is the second, and the normal stays as the contact set gave
  // it.
  m_host.contacts.clear();
  contacts.geoms[0] = &theirs;
  contacts.geoms[1] = &mine;
  actor->queueGeomContacts(actor, contacts);
  ASSERT_EQ(m_host.contacts.size(), 2u);
  EXPECT_EQ(m_host.contacts[0].normal, CVector(0, 1, 0));
}

// The two bodies have different velocities, so a swap of frameRow1 (the actor's own) and
// otherVelocity (the other body's) would be noticed.
TEST_F(ActorCollision, GeomContactsCarryTheActorsOwnBodyVelocityAsTheFirstBodys) {
  CTestActor* actor = makeActor("a");
  CTestActor* other = makeActor("other");
  CFixedBody myBody;
  myBody.velocity = CVector(0, -8, 0);
  CFixedBody otherBody;
  otherBody.velocity = CVector(1, 2, 3);
  CFixedGeom mine(actor, &myBody);
  CFixedGeom theirs(other, &otherBody);
  CFixedContacts contacts;
  contacts.geoms[0] = &mine;
  contacts.geoms[1] = &theirs;
  actor->queueGeomContacts(actor, contacts);
  ASSERT_EQ(m_host.contacts.size(), 2u);
  EXPECT_EQ(m_host.contacts[0].frameRow1, CVector(0, -8, 0));
  EXPECT_EQ(m_host.contacts[0].otherVelocity, CVector(1, 2, 3));
}

TEST_F(ActorCollision, BoundsPrimitivesDrawThroughTheGizmo) {
  CTestActor* actor = makeActor("a", CVector(1, 2, 3));
  CRecordingList list;
  int32_t data = 5;
  EXPECT_EQ(actor->addBoundsToDisplayList(&list, 0x40, 4, &data, true), 11);
  EXPECT_EQ(list.calls, (std::vector<std::string>{"push", "box", "pop"}));
  EXPECT_EQ(list.pushed, CVector(1, 2, 3));
  EXPECT_EQ(list.lastFlags, 0x40u);
  EXPECT_EQ(list.dataSize, 4);
  ASSERT_NE(list.callback, nullptr);
  // Calls the stored callback as a renderer would. It must find its way back to the actor's gizmo
  // with the data pointer unchanged.
  list.callback(list.actor, nullptr, &data);
  EXPECT_EQ(actor->gizmoDraws, 1);
  EXPECT_EQ(actor->lastGizmoData, &data);

  list.calls.clear();
  // The last argument asks for the visibility test. When it fails, the answer is 0 and no box is
  // added, but the pushed matrix is still popped. With the argument false, the box is added
  // although the list reports it invisible.
  list.visible = false;
  EXPECT_EQ(actor->addBoundsToDisplayList(&list, 0, 0, nullptr, true), 0);
  EXPECT_EQ(list.calls, (std::vector<std::string>{"push", "pop"}));
  list.calls.clear();
  EXPECT_EQ(actor->addBoundsToDisplayList(&list, 0, 0, nullptr, false), 11);
  EXPECT_EQ(list.calls, (std::vector<std::string>{"push", "box", "pop"}));

  actor->addBoundsMeshToDisplayList(&list, 9);
  EXPECT_EQ(list.meshValue, 9u);
}

TEST_F(ActorCollision, DebugDrawMarksEachTagWithARedCross) {
  CTestActor* actor = makeActor("a");
  actor->tags = {CVector(1, 0, 0), CVector(0, 2, 0)};
  actor->debugDraw();
  ASSERT_EQ(m_host.crosses.size(), 2u);
  EXPECT_EQ(m_host.crosses[1].position, CVector(0, 2, 0));
  EXPECT_EQ(m_host.crosses[0].radius, 2.0f);
  EXPECT_EQ(m_host.crosses[0].colour, 0xFFFF0000u);
  // The aim point is the first tag, not the middle of the two, which would be (0.5, 1, 0).
  CVector aim;
  actor->getAimPoint(aim);
  EXPECT_EQ(aim, CVector(1, 0, 0));
}
