/*
 * Pins down how an actor's moves, warps, attachments and resting change its placement, its lists
 * and its replication marks. The fixture CActorTest makes the actors, and the tests plug in a fake
 * model for tags and a fake body for velocity and mass. Expected positions can be worked out by
 * hand, since a positive quarter turn of yaw takes +z to +x and +x to -z. Tests of fatal errors
 * run the failing call in a child process, so the actors of the test itself are left as they were.
 */
#include <cmath>

#include "actors/actor_test_support.h"
#include "base/math/random.h"

namespace {

using ActorAttach = CActorTest;

CMatrix yawMatrix(float yaw) {
  CMatrix m;
  m.setEulerAngles(CEulerAngles(0.0f, yaw, 0.0f));
  return m;
}

// A model with one tag, "mount", at a fixed place in the model's frame.
class CFakeModel final : public IActorModel {
 public:
  bool findTag(const char* tagName, CXform& out) const override {
    if (strcmp(tagName, "mount") != 0) return false;
    out.setTranslation(tagPosition);
    return true;
  }
  int32_t getTagPartCount() const override { return 0; }
  bool isTagPartVisible(int32_t) const override { return false; }
  void getTagPartBox(int32_t, CBoundingBox&) const override {}
  void getTagPartTransform(int32_t, CXform&) const override {}
  bool collidePartTree(int32_t, ICollisionQuery&, CActorBase*, const CXform&) const override { return false; }
  void getBounds(CBoundingBox& out) const override { out = CBoundingBox(CVector(-1, -1, -1), CVector(1, 1, 1)); }
  bool collideSegment(const CVector&, const CVector&, float&, int32_t&) const override { return false; }

  // Public and read at each lookup, so a test can shift the tag after attaching.
  CVector tagPosition = {0, 1, 0};
};

// A body whose answers are constants or the two public velocities; the point asked about is
// ignored. The inverse mass of 0.25 matches the mass of 4.
class CFakeBody final : public IActorBody {
 public:
  void getLinearVelocity(CVector& out) const override { out = linear; }
  void getAngularVelocity(CVector& out) const override { out = angular; }
  void getPreStepVelocityAt(CVector& out, const CVector&) const override { out = linear; }
  float getMass() const override { return 4.0f; }
  float getEffectiveInvMass(const CVector&, const CVector&) const override { return 0.25f; }
  CVector linear = {0, 0, 0};
  CVector angular = {0, 0, 0};
};

}  // namespace

TEST_F(ActorAttach, WarpToTheCurrentPlacementMovesNothingAndAnswersTrue) {
  CTestActor* actor = makeActor("a", CVector(1, 2, 3));
  // Cleared first, so a mark found below can only come from the warp.
  actor->clearPropertyChanged(kActorPropertyPos);
  const CMatrix rotation = actor->dirMat;
  EXPECT_TRUE(actor->warpTo(CVector(1, 2, 3), rotation));
  EXPECT_FALSE(actor->isPropertyChanged(kActorPropertyPos));
  EXPECT_FALSE(actor->isPropertyChanged(kActorPropertyOrient));
  // -1 is the idle count: the warp resumed as often as it suspended.
  EXPECT_EQ(getReplicationCounter(), -1);
}

TEST_F(ActorAttach, WarpToMovesAndMarksThePropertiesChanged) {
  CTestActor* actor = makeActor("a");
  EXPECT_TRUE(actor->warpTo(CVector(5, 0, 0), yawMatrix(kMathHalfPi)));
  EXPECT_EQ(actor->getPosition(), CVector(5, 0, 0));
  EXPECT_NEAR(actor->getOrient().y, kMathHalfPi, 1e-6f);
  EXPECT_TRUE(actor->isPropertyChanged(kActorPropertyPos));
  EXPECT_TRUE(actor->isPropertyChanged(kActorPropertyOrient));
}

TEST_F(ActorAttach, CircularAttachmentIsFatal) {
  CTestActor* a = makeActor("A");
  CTestActor* b = makeActor("B");
  b->attachActor(a);
  // A already hangs under B, so the climb from A reaches B; in the second case it stops at A
  // itself, before any link.
  EXPECT_EXIT(a->attachActor(b), ::testing::ExitedWithCode(1),
              "CActorBase::attachActor - circular involving 'A' and 'B'");
  EXPECT_EXIT(a->attachActor(a), ::testing::ExitedWithCode(1),
              "CActorBase::attachActor - circular involving 'A' and 'A'");
}

TEST_F(ActorAttach, AnAttachedChildKeepsItsOffset) {
  CTestActor* parent = makeActor("parent");
  CTestActor* child = makeActor("child", CVector(5, 0, 0));
  parent->attachActor(child);
  EXPECT_EQ(child->getAttachParent(), parent);
  EXPECT_EQ(parent->getFirstAttachedChild(), child);

  const CVector moved(1, 0, 0);
  parent->moveTo(&moved, nullptr);
  EXPECT_EQ(child->getPosition(), CVector(5, 0, 0));  // a position-only move leaves children
  parent->positionAttachedActors();
  EXPECT_VEC_NEAR(child->getPosition(), CVector(6, 0, 0), 1e-6f);

  // Turning the parent carries the child round it.
  const CEulerAngles yaw90(0.0f, kMathHalfPi, 0.0f);
  parent->moveToEuler(nullptr, &yaw90);
  // This move has a rotation, so it positions the children by itself. The offset (5, 0, 0) turns
  // to (0, 0, -5), and the parent stands at (1, 0, 0).
  EXPECT_VEC_NEAR(child->getPosition(), CVector(1, 0, -5), 1e-5f);
  EXPECT_NEAR(child->getOrient().y, kMathHalfPi, 1e-5f);
}

TEST_F(ActorAttach, ChildrenAreListedNewestFirstAndDetachCleanly) {
  CTestActor* parent = makeActor("parent");
  CTestActor* first = makeActor("first");
  CTestActor* second = makeActor("second");
  first->attachToActor(parent);
  second->attachToActor(parent);
  EXPECT_EQ(parent->getFirstAttachedChild(), second);
  EXPECT_EQ(second->getNextAttachedSibling(), first);
  // first is the tail here and second is later the only entry, so unlinking is covered in both
  // places.
  first->detachMe();
  EXPECT_EQ(second->getNextAttachedSibling(), nullptr);
  EXPECT_EQ(first->getAttachParent(), nullptr);
  second->attachToActor(nullptr);
  EXPECT_EQ(parent->getFirstAttachedChild(), nullptr);
}

TEST_F(ActorAttach, DetachMeOnAnUnattachedActorOnlyClearsItsTagName) {
  CTestActor* actor = makeActor("a", CVector(3, 0, 0));
  CActorBaseTestAccess::setAttachTagName(actor, "mount");
  actor->detachMe();
  EXPECT_STREQ(actor->getAttachTagName(), "");
  EXPECT_EQ(actor->getPosition(), CVector(3, 0, 0));
}

TEST_F(ActorAttach, AChildMissingFromItsParentsListIsFatal) {
  CTestActor* parent = makeActor("parent");
  CTestActor* stray = makeActor("stray");
  // Sets the parent pointer without a list entry, the mismatch that detachMe looks for.
  CActorBaseTestAccess::setAttachParent(stray, parent);
  EXPECT_EXIT(stray->detachMe(), ::testing::ExitedWithCode(1), "Attach list corruption detected detaching 'stray'");
  // The exit took place in a child process, so here stray still points at parent; it is cleared
  // before the actors are torn down.
  CActorBaseTestAccess::setAttachParent(stray, nullptr);
}

TEST_F(ActorAttach, DestroyingAParentDetachesItsChildren) {
  CTestActor* parent = new CTestActor();
  parent->setName("parent");
  CTestActor* child = makeActor("child");
  parent->attachActor(child);
  parent->destroy();
  EXPECT_EQ(child->getAttachParent(), nullptr);
}

TEST_F(ActorAttach, AttachingAtATagMovesTheChildOntoIt) {
  CFakeModel model;
  CTestActor* parent = makeActor("parent", CVector(10, 0, 0));
  parent->model = &model;
  CTestActor* child = makeActor("child", CVector(0, 0, 0));
  CActorBase::attachActorToTag(parent, child, "mount", false);
  EXPECT_STREQ(child->getAttachTagName(), "mount");
  EXPECT_VEC_NEAR(child->getPosition(), CVector(10, 1, 0), 1e-6f);

  // The child follows the tag when the parent turns.
  model.tagPosition = CVector(0, 0, 2);
  const CEulerAngles yaw90(0.0f, kMathHalfPi, 0.0f);
  parent->moveToEuler(nullptr, &yaw90);
  // The attach transform is the identity, so the child lands on the tag: (0, 0, 2) turns to (2, 0,
  // 0), plus the parent's 10 in x.
  EXPECT_VEC_NEAR(child->getPosition(), CVector(12, 0, 0), 1e-5f);
}

TEST_F(ActorAttach, AttachingAtATagCanKeepTheRelativePlacement) {
  CFakeModel model;
  CTestActor* parent = makeActor("parent", CVector(10, 0, 0));
  parent->model = &model;
  CTestActor* child = makeActor("child", CVector(3, 4, 5));
  CActorBase::attachActorToTag(parent, child, "mount", true);
  // Exact, because keeping the place doesn't move the child. The positioning after it rebuilds the
  // place from the stored (-7, 3, 5), the tag's (0, 1, 0) and the parent's (10, 0, 0), hence the
  // tolerance.
  EXPECT_EQ(child->getPosition(), CVector(3, 4, 5));
  parent->positionAttachedActors();
  EXPECT_VEC_NEAR(child->getPosition(), CVector(3, 4, 5), 1e-5f);
}

TEST_F(ActorAttach, MoveActorToTagPlacesTheOtherActorAtTheTag) {
  CFakeModel model;
  CTestActor* holder = makeActor("holder", CVector(0, 0, 7));
  holder->model = &model;
  CTestActor* other = makeActor("other");
  CXform offset;
  offset.setTranslation(CVector(1, 0, 0));
  holder->moveActorToTag(other, "mount", offset);
  // Offset, tag and holder add up without turns: (1, 0, 0) + (0, 1, 0) + (0, 0, 7). An unknown tag
  // then leaves the actor there.
  EXPECT_VEC_NEAR(other->getPosition(), CVector(1, 1, 7), 1e-6f);
  holder->moveActorToTag(other, "nowhere", offset);
  EXPECT_VEC_NEAR(other->getPosition(), CVector(1, 1, 7), 1e-6f);
}

TEST_F(ActorAttach, RestOnIgnoresItselfTheSameSupportAndAttachedActors) {
  CTestActor* floor = makeActor("floor");
  CTestActor* parent = makeActor("parent");
  CTestActor* actor = makeActor("a");
  actor->restOn(actor, 1);
  EXPECT_EQ(actor->getRestingOn(), nullptr);
  actor->restOn(nullptr, 1);
  EXPECT_EQ(actor->getRestingOn(), nullptr);
  parent->attachActor(actor);
  actor->restOn(floor, 1);
  EXPECT_EQ(actor->getRestingOn(), nullptr);
  // restOn refuses before it stores the part, so the part is still the starting -1.
  EXPECT_EQ(actor->getRestPart(), -1);
  actor->detachMe();
  actor->restOn(floor, 2);
  actor->restOn(floor, 3);  // already resting there: unchanged
  EXPECT_EQ(actor->getRestPart(), 2);
  EXPECT_EQ(floor->getFirstRestingActor(), actor);
  actor->stopResting();
  EXPECT_EQ(floor->getFirstRestingActor(), nullptr);
  EXPECT_EQ(actor->getRestPart(), 2);  // the part stays
}

TEST_F(ActorAttach, AMovingSupportCarriesItsRestingActors) {
  CTestActor* boat = makeActor("boat");
  CTestActor* crate = makeActor("crate", CVector(0, 1, 3));
  crate->restOn(boat, 0);
  const CVector position(0, 0, 0);
  const CMatrix yaw = yawMatrix(kMathHalfPi);
  // The position is the one it has; the rotation is what makes moveTo go on to the resting actors.
  // The crate's (0, 1, 3) turns about the boat to (3, 1, 0).
  boat->moveTo(&position, &yaw);
  EXPECT_VEC_NEAR(crate->getPosition(), CVector(3, 1, 0), 1e-5f);
  EXPECT_NEAR(crate->getOrient().y, kMathHalfPi, 1e-5f);
}

TEST_F(ActorAttach, ASupportThatRefusesRestingDropsItsActorsWhenItMoves) {
  CTestActor* boat = makeActor("boat");
  boat->setRestOnActorValid(false);
  CTestActor* crate = makeActor("crate", CVector(0, 1, 3));
  CTestActor* barrel = makeActor("barrel", CVector(1, 1, 3));
  crate->restOn(boat, 0);
  barrel->restOn(boat, 0);
  const CVector position(4, 0, 0);
  // Unchanged, but passed: with a null rotation moveTo would return before it reached the resting
  // actors.
  const CMatrix rotation = boat->dirMat;
  boat->moveTo(&position, &rotation);
  EXPECT_EQ(boat->getFirstRestingActor(), nullptr);
  EXPECT_EQ(crate->getRestingOn(), nullptr);
  EXPECT_EQ(barrel->getRestingOn(), nullptr);
  EXPECT_EQ(crate->getPosition(), CVector(0, 1, 3));
}

TEST_F(ActorAttach, AWarpIsRecordedOnlyInASessionOfTwoOrMoreHosts) {
  CTestActor* actor = makeActor("a");
  actor->clearPropertyChanged(kActorPropertyWarp);
  // Without a session the host count is taken as 1, below the 2 that recording needs.
  actor->warpTo(CVector(1, 0, 0), actor->dirMat);
  EXPECT_FALSE(actor->isPropertyChanged(kActorPropertyWarp));

  joinSession(2);
  actor->warpTo(CVector(2, 0, 0), actor->dirMat);
  EXPECT_TRUE(actor->isPropertyChanged(kActorPropertyWarp));
}

TEST_F(ActorAttach, PositionAndOrientationAreSentEveryFrameAndAWarpOnce) {
  joinSession(2);
  CTestActor* actor = makeActor("a");
  actor->sendChangedProperties(0.033f);
  EXPECT_EQ(m_session.sent, 2);  // pos and orient, whether they changed or not
  actor->warpTo(CVector(3, 0, 0), actor->dirMat);
  actor->sendChangedProperties(0.033f);
  // 2 from before, pos and orient again, and the warp: 2 + 2 + 1 = 5. The warp's mark is cleared
  // by sending, so the last frame adds only 2.
  EXPECT_EQ(m_session.sent, 5);  // and the warp call
  EXPECT_FALSE(actor->isPropertyChanged(kActorPropertyWarp));
  actor->sendChangedProperties(0.033f);
  EXPECT_EQ(m_session.sent, 7);
}

TEST_F(ActorAttach, AReceivedWarpIsExecutedButNotRecordedAgain) {
  joinSession(2);
  CTestActor* source = makeActor("source");
  source->warpTo(CVector(7, 8, 9), yawMatrix(1.0f));
  SEntityMember* member = CActorBase::s_classType.getMember(kActorPropertyWarp);
  CRPC* call = reinterpret_cast<CRPC*>(getEntityMemberAddress(source, *member));
  // 48 bytes: three floats of position and nine of rotation.
  uint8_t payload[48];
  memcpy(payload, call->getArguments(), 48);

  CTestActor* copy = makeActor("copy");
  copy->clearPropertyChanged(kActorPropertyWarp);
  CRPC* copyCall = reinterpret_cast<CRPC*>(getEntityMemberAddress(copy, *member));
  EXPECT_TRUE(copyCall->execute(payload));
  // The floats travel as raw bytes, so the copy's placement matches exactly.
  EXPECT_EQ(copy->getPosition(), CVector(7, 8, 9));
  EXPECT_TRUE(copy->dirMat == yawMatrix(1.0f));
  // execute suspends once more around the warp, which keeps the receiver from recording it, even
  // in a session of two.
  EXPECT_FALSE(copy->isPropertyChanged(kActorPropertyWarp));
  EXPECT_EQ(getReplicationCounter(), -1);
}

TEST_F(ActorAttach, AnInvalidPositionIsFatalWithoutABody) {
  CTestActor* actor = makeActor("drifter", CVector(1, 2, 3));
  const CVector far(100000.0f, 0.0f, 0.0f);
  EXPECT_EXIT(actor->moveTo(&far, nullptr), ::testing::ExitedWithCode(1),
              "Actor drifter tried to move to invalid position 100000,0,0 actor pos 1,2,3");
}

TEST_F(ActorAttach, AnInvalidPositionParksAnActorWithABodyBelowTheWorld) {
  CFakeBody body;
  CTestActor* actor = makeActor("a", CVector(1, 2, 3));
  actor->body = &body;
  randomSeed = 99;
  // NaN fails each range comparison, so it counts as outside the world.
  const CVector bad(NAN, 0.0f, 0.0f);
  actor->moveTo(&bad, nullptr);
  EXPECT_EQ(actor->getPosition().x, 1.0f);
  EXPECT_EQ(actor->getPosition().z, 3.0f);
  EXPECT_GE(actor->getPosition().y, -3000.0f);
  EXPECT_LE(actor->getPosition().y, -2000.0f);
  // Seeding again repeats the first draw, which is the y the move must have used.
  randomSeed = 99;
  EXPECT_EQ(actor->getPosition().y, fRand(-3000.0f, -2000.0f));

  // Already below -1000: it stays where it is.
  const CVector low(1, -1500, 3);
  // -1500 is within the world limit, so this is an ordinary move; the bad one after it finds y
  // below -1000 and draws nothing.
  actor->moveTo(&low, nullptr);
  actor->moveTo(&bad, nullptr);
  EXPECT_EQ(actor->getPosition(), CVector(1, -1500, 3));
}

TEST_F(ActorAttach, MoveToEulerKeepsTheCallersAngles) {
  CTestActor* actor = makeActor("a");
  const CEulerAngles angles(0.3f, -2.0f, 0.1f);
  actor->moveToEuler(nullptr, &angles);
  // Exact equality: angles worked back from the matrix could differ in the last digits.
  EXPECT_EQ(actor->getOrient(), angles);
  CMatrix expected;
  expected.setEulerAngles(angles);
  EXPECT_TRUE(actor->dirMat == expected);
}

TEST_F(ActorAttach, AttachedActorsTakeTheirParentsVelocity) {
  CFakeBody body;
  body.linear = CVector(1, 0, 0);
  body.angular = CVector(0, 1, 0);
  CTestActor* parent = makeActor("parent");
  parent->body = &body;
  CTestActor* child = makeActor("child", CVector(0, 0, 2));
  parent->attachActor(child);
  CVector velocity;
  // The child has no body, so both velocities come from the parent's.
  child->getInertialVelocity(velocity);
  // v + w x r = (1, 0, 0) + (0, 1, 0) x (0, 0, 2) = (3, 0, 0)
  EXPECT_VEC_NEAR(velocity, CVector(3, 0, 0), 1e-6f);
  child->getAngularVelocity(velocity);
  EXPECT_EQ(velocity, CVector(0, 1, 0));
  EXPECT_EQ(parent->getMass(), 4.0f);
}
