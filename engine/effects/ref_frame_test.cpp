/*
 * Checks reference frames through whole effects: a test builds an SFxEffect description, loads it,
 * starts an instance, moves it and calls process, then reads frame origins from the instance's
 * states. framedEffect supplies the common five frames, which individual tests alter before
 * loading. Load failures are compared by their full message, so rewording an error in the reader
 * also means changing it here.
 */
#include "effects/ref_frame.h"

#include <functional>

#include "base/io/memory_stream.h"
#include "base/text/property_reader.h"
#include "effects/effect_file.h"
#include "effects/effects_test_support.h"
#include "effects/variable.h"

namespace {

class RefFrameTest : public EffectsTest {};

// The first two arguments are frame indices, where negative values select built-ins; position is
// an index into the effect's variables. So childFrame(4, -2, 0, -5) places a frame by variable 0
// inside frame 4 and orients it after World.
SFxFrame childFrame(int32_t positionParent, int32_t orientParent, int32_t position, int32_t orientation) {
  SFxFrame f;
  f.type = eRefFrame_Child;
  f.positionParent = positionParent;
  f.orientParent = orientParent;
  f.position = position;
  f.orientation = orientation;
  return f;
}

SFxFrame orientFrame(int32_t parent, int32_t orientation) {
  SFxFrame f;
  f.type = eRefFrame_Orient;
  f.orientParent = parent;
  f.orientation = orientation;
  return f;
}

// Effect frame 0; frame 1 a Child of frame 0 at (0, 0, 5) turned by
// variable 1; frame 2 an Orient frame under frame 0; frame 3 a Child whose
// position parent (frame 4) comes later; frame 4 a Child of frame 0 at (0, 0, 5).
SFxEffect framedEffect(int32_t version) {
  SFxEffect fx;
  fx.version = version;
  fx.variables = {fxVectorConstant("up5", CVector(0.0f, 0.0f, 5.0f)),
                  fxOrientConstant("yaw90", CEulerAngles(0.0f, kMathHalfPi, 0.0f))};
  // Variable 0 gives all three Child frames their (0, 0, 5), so forgetting or changing it moves
  // each of them. Variable 1 turns the Orient frame.
  fx.frames = {SFxFrame{}, childFrame(0, 0, 0, -5), orientFrame(0, 1), childFrame(4, -2, 0, -5),
               childFrame(0, 0, 0, -5)};
  return fx;
}

// Rotating by kMathHalfPi in floats leaves small residues where the exact result is 0, hence the
// tolerance.
void expectNear(const CVector& a, const CVector& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

CVector originOf(const CEffectInstance& instance, int32_t frame) {
  CVector p;
  instance.frames.getState(frame)->toWorld.getPosition(p);
  return p;
}

TEST_F(RefFrameTest, ChildAndOrientFramesFollowTheirParents) {
  auto effect = loadEffect(framedEffect(32));
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CEffectInstance instance;
  ASSERT_TRUE(startInstance(*effect, instance));
  // The position may be set after the start because the Effect frame reads it anew on each update.
  instance.position.set(10.0f, 0.0f, 0.0f);
  effect->process(0.0f, instance);
  expectNear(originOf(instance, 0), CVector(10.0f, 0.0f, 0.0f));
  expectNear(originOf(instance, 1), CVector(10.0f, 0.0f, 5.0f));
  expectNear(originOf(instance, 2), CVector(0.0f, 0.0f, 0.0f));  // Orient: the world's origin
  // Frame 3 reads frame 4 before frame 4 has run: the new state's identity.
  expectNear(originOf(instance, 3), CVector(0.0f, 0.0f, 5.0f));
  // Frame 4 still holds (10, 0, 5) when frame 3 runs, so frame 3 becomes (10, 0, 5) plus (0, 0,
  // 5), which is (10, 0, 10). Only afterwards does frame 4 move on to (20, 0, 5).
  instance.position.set(20.0f, 0.0f, 0.0f);
  effect->process(0.0f, instance);
  // ... and now frame 4 as it was after the previous update.
  expectNear(originOf(instance, 3), CVector(10.0f, 0.0f, 10.0f));
  expectNear(originOf(instance, 4), CVector(20.0f, 0.0f, 5.0f));
  // The Orient frame turned by yaw 90: its local +z points along world +x.
  CVector forward;
  instance.frames.getState(2)->toWorld.rotateVector(forward, CVector(0.0f, 0.0f, 1.0f));
  expectNear(forward, CVector(1.0f, 0.0f, 0.0f));
  // toLocal undoes toWorld.
  CVector back;
  // The point is frame 4's own origin in world space, so toLocal has to bring it to zero.
  CXform::transformPoint(back, CVector(20.0f, 0.0f, 5.0f), instance.frames.getState(4)->toLocal);
  expectNear(back, CVector(0.0f, 0.0f, 0.0f));
  instance.release();
}

TEST_F(RefFrameTest, OldLayoutLoadsLikeTheNewOne) {
  // Versions 20 and 21 lie on either side of the layout switch: 20 keeps the types inside the
  // frame blocks, 21 declares them ahead.
  auto older = loadEffect(framedEffect(20));
  auto newer = loadEffect(framedEffect(21));
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  ASSERT_EQ(older->getFrames().getCount(), newer->getFrames().getCount());
  for (int32_t i = 0; i < newer->getFrames().getCount(); ++i) {
    const CPyrolumeRefFrame* a = older->getFrames().getFrame(i);
    const CPyrolumeRefFrame* b = newer->getFrames().getFrame(i);
    ASSERT_EQ(a->getType(), b->getType());
    if (a->getType() == eRefFrame_Child) {
      const auto* ca = static_cast<const CPyxChildFrame*>(a);
      const auto* cb = static_cast<const CPyxChildFrame*>(b);
      // Each effect has its own frame and variable objects, so the pointers cannot match; their
      // indices can.
      EXPECT_EQ(older->getFrames().getFrameIndex(ca->positionParent), newer->getFrames().getFrameIndex(cb->positionParent));
      EXPECT_EQ(older->getFrames().getFrameIndex(ca->orientParent), newer->getFrames().getFrameIndex(cb->orientParent));
      EXPECT_EQ(older->getVariableIndex(ca->position), newer->getVariableIndex(cb->position));
    }
  }
}

// A stream that cannot tell its position.
class CNoTellStream : public CInStreamMemory {
 public:
  using CInStreamMemory::CInStreamMemory;
  // A negative position is what CRefFrameArray::read takes as failure.
  int32_t tell() override { return -1; }
};

TEST_F(RefFrameTest, BadFrameBlocksAreRefused) {
  struct Case {
    const char* what;
    // Receives a fresh, valid framedEffect and breaks one thing in it.
    std::function<void(SFxEffect&)> damage;
    const char* error;
  };
  const Case cases[] = {
      {"world type", [](SFxEffect& fx) { fx.frames[1].type = 1; }, "Failed to create new reference frame."},
      {"screen type", [](SFxEffect& fx) { fx.frames[1].type = 2; }, "Failed to create new reference frame."},
      {"velocity type", [](SFxEffect& fx) { fx.frames[1].type = 6; }, "Failed to create new reference frame."},
      {"face camera type", [](SFxEffect& fx) { fx.frames[1].type = 7; }, "Failed to create new reference frame."},
      {"old world type",
       [](SFxEffect& fx) {
         // Version 20 sends the bad type through the first pass over frameData instead of
         // frameDeclarations.
         fx.version = 20;
         fx.frames[2].type = 1;
       },
       "Failed to create new reference frame."},
      {"no frame as parent", [](SFxEffect& fx) { fx.frames[1].positionParent = -3; },
       "Frame 1: posParentFrameIndex -3 selects no frame"},
      {"frame past the end", [](SFxEffect& fx) { fx.frames[2].orientParent = 5; },
       "Frame 2: orientParentFrameIndex 5 selects no frame"},
      {"frame 0 not an Effect frame", [](SFxEffect& fx) { fx.frames[0] = orientFrame(-2, -5); },
       "Frame 0 is not an Effect frame"},
      {"cycle",
       [](SFxEffect& fx) {
         // The walk from frame 1 reaches frame 3 and from there frame 1 again. Both indices exist,
         // so readParent accepts them and only the cycle check can refuse.
         fx.frames[1].positionParent = 3;
         fx.frames[3].positionParent = 1;
       },
       "Reference frames name each other as parents"},
      {"own parent", [](SFxEffect& fx) { fx.frames[2].orientParent = 2; }, "Reference frames name each other as parents"},
      {"97 frames", [](SFxEffect& fx) { fx.frames.resize(97); }, "frameCount 97 is outside 1 to 96"},
      {"no frames", [](SFxEffect& fx) { fx.frames.clear(); }, "frameCount 0 is outside 1 to 96"},
      {"vector where an orientation goes", [](SFxEffect& fx) { fx.frames[1].orientation = 0; },
       "Variable 0 of 'orientation' is not a orientation variable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilt for each case so that one case's damage does not carry over into the next.
    SFxEffect fx = framedEffect(32);
    c.damage(fx);
    String error;
    EXPECT_EQ(loadEffectText(effectText(fx), error), nullptr);
    // A null effect alone could come from some other failure; the message shows that the intended
    // check refused it.
    EXPECT_STREQ(error.c_str(), c.error);
  }
}

TEST_F(RefFrameTest, OldLayoutNeedsStreamPositions) {
  // The version must be below 21, because the newer branch of the frame reader never asks for a
  // position.
  const std::string text = effectText(framedEffect(20));
  CNoTellStream stream(text.data(), static_cast<int32_t>(text.size()));
  CReader reader(&stream);
  CEffect effect;
  String error;
  EXPECT_FALSE(effect.read(reader, error));
  EXPECT_STREQ(error.c_str(), "Tell() failed on stream while reading reference frame array.");
}

TEST_F(RefFrameTest, FaceCameraParentActsAsTheWorldAndInstancesHoldAtMost96Frames) {
  SFxEffect fx = framedEffect(32);
  // Index -5 is FaceCamera, whose shared state is the identity. The instance's (10, 0, 0)
  // therefore does not reach frame 1, which ends at (0, 0, 5) instead of (10, 0, 5).
  fx.frames[1].positionParent = -5;
  auto effect = loadEffect(fx);
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CEffectInstance instance;
  ASSERT_TRUE(startInstance(*effect, instance));
  instance.position.set(10.0f, 0.0f, 0.0f);
  effect->process(0.0f, instance);
  expectNear(originOf(instance, 1), CVector(0.0f, 0.0f, 5.0f));
  instance.release();

  CInstanceFrameStates states;
  EXPECT_TRUE(states.create(96));
  EXPECT_EQ(states.getCount(), 96);
  // A refused create also drops the 96 states of the call before it, so the count goes to 0 and
  // does not stay at 96.
  EXPECT_FALSE(states.create(97));
  EXPECT_EQ(states.getCount(), 0);
  states.release();
}

TEST_F(RefFrameTest, ForgottenPositionVariableLeavesTheParentOrigin) {
  auto effect = loadEffect(framedEffect(32));
  ASSERT_NE(effect, nullptr);
  effect->cache();
  // Frame 1 now evaluates the built-in zero vector, so its origin falls from (10, 0, 5) to its
  // parent's (10, 0, 0).
  effect->forgetVariable(effect->getVariable(0));
  CEffectInstance instance;
  ASSERT_TRUE(startInstance(*effect, instance));
  instance.position.set(10.0f, 0.0f, 0.0f);
  effect->process(0.0f, instance);
  expectNear(originOf(instance, 1), CVector(10.0f, 0.0f, 0.0f));
  instance.release();
}

TEST_F(RefFrameTest, ScreenFrameIsTheViewPoint) {
  // The Screen state is shared and static, so this view point stays in force after the test until
  // setEffectsViewPoint is called again.
  setEffectsViewPoint(CVector(1.0f, 2.0f, 3.0f), CEulerAngles(0.0f, kMathHalfPi, 0.0f));
  CVector p;
  getBuiltinFrameState(eFrameIndex_Screen)->toWorld.getPosition(p);
  EXPECT_EQ(p, CVector(1.0f, 2.0f, 3.0f));
  // The inverse goes through rotation arithmetic, so it gets a tolerance, while the position above
  // is expected back exactly.
  CXform::transformPoint(p, CVector(1.0f, 2.0f, 3.0f), getBuiltinFrameState(eFrameIndex_Screen)->toLocal);
  expectNear(p, CVector(0.0f, 0.0f, 0.0f));
  // Moving the view point must leave the World state an exact identity.
  CXform world = getBuiltinFrameState(eFrameIndex_World)->toWorld;
  CXform identity;
  identity.setIdentity();
  EXPECT_TRUE(world == identity);
}

}  // namespace
