// Camera paths: followers and their records, start and end events per loop
// type, detaching at the end, pausing, time setting, key stepping and the
// focal length in log space.

#include "gamebase/camera_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_test_support.h"
#include "gamebase/overlays.h"
#include "script/script_test_support.h"
#include "script/script_vm.h"

namespace {

// What the event natives saw: "start Boat" / "end Boat" in call order.
std::vector<std::string> g_events;

// The arguments are read as raw 32-bit script references by byte offset: the path at 0 and the
// follower at 4, in the order of the native's declaration. The path must also pass the cast to
// CCameraPathActor, so a start event that hands over its arguments in the wrong order fails here.
void onStart(CMirtoArgs& args) {
  EXPECT_NE(asCameraPath(getActorFromScriptRef(args.getRaw(0))), nullptr);
  g_events.push_back(std::string("start ") + getActorFromScriptRef(args.getRaw(4))->getName());
}

void onEnd(CMirtoArgs& args) {
  g_events.push_back(std::string("end ") + getActorFromScriptRef(args.getRaw(4))->getName());
}

class CameraPath : public CGameBaseTest {
 protected:
  // Order matters. The base test comes up first, then CSplinePath is registered before the class
  // that derives from it, and the two natives are declared before a path's setup has to resolve
  // its events to them. g_events is shared by the tests in this file, so what an earlier test
  // recorded is dropped here.
  void SetUp() override {
    CGameBaseTest::SetUp();
    CSplinePath::registerClass();
    CCameraPathActor::registerClass();
    MirtoVirtualMachine::declareNative(nullptr, "void pathStart(@CCameraPathActor p, @CActor f)", onStart);
    MirtoVirtualMachine::declareNative(nullptr, "void pathEnd(@CCameraPathActor p, @CActor f)", onEnd);
    g_events.clear();
  }

  /// A path along x with keys one second apart at 0, 10, 20, ... (count
  /// keys), its events bound to the recording natives.
  /// A plain actor in the game's list (its priority is the actor's own).
  CActor* addFollowerActor(const char* name) {
    auto* actor = new CActor();
    actor->setName(name);
    actor->appendToGameList(&game->actorList);
    return actor;
  }

  // The loop type, keys and event names are set before setup, because setup builds the spline and
  // resolves both events. Key durations stay at their default, which gives a total time of count -
  // 1 seconds: 5 keys make 4 seconds, 3 keys make 2.
  CCameraPathActor* makePath(int32_t count, int32_t loop) {
    auto* path = new CCameraPathActor();
    path->setName("Cam");
    path->appendToGameList(&game->actorList);
    path->loopType = loop;
    path->setKeyCount(count);
    for (int32_t i = 0; i < count; ++i) path->getKey(i)->position = CVector(10.0f * static_cast<float>(i), 0, 0);
    // The bindings name only the parameter types, while the natives were declared with the
    // parameter names p and f as well. Setup has to match the two forms.
    path->onFollowerReachedStart.setFunctionName("void pathStart(@CCameraPathActor,@CActor)");
    path->onFollowerReachedEnd.setFunctionName("void pathEnd(@CCameraPathActor,@CActor)");
    String error;
    EXPECT_TRUE(path->setup(error, nullptr)) << error.c_str();
    return path;
  }
};

TEST_F(CameraPath, KeysAreWiderAndTheClassHasAFactory) {
  String error;
  // Creation goes through the class entry instead of new, which works only if registerClass
  // installed a factory there.
  CEntity* entity = CEntityClassType::createInstance(&g_entityClass_CCameraPathActor, error);
  ASSERT_NE(entity, nullptr) << error.c_str();
  auto* path = static_cast<CCameraPathActor*>(entity);
  // getCameraKey casts the spline's keys straight to SCameraPathKey. That is valid only while the
  // key array is laid out with the wider key's size, so a change to either struct must keep this
  // equality.
  EXPECT_EQ(path->getKeySize(), static_cast<int32_t>(sizeof(SCameraPathKey)));
  EXPECT_EQ(path->getPriority(), kCameraPathPriority);
  path->setKeyCount(1);
  EXPECT_EQ(path->getCameraKey(0)->focalLength, 28.0f);
  EXPECT_NE(asSplinePath(path), nullptr);
  // This path was never appended to the game's list, so the test deletes it itself.
  delete path;
}

// Loop type 0, total time 4, speed 1: start on the first frame, end on the
// frame that passes 4, detached in that same frame after the event.
TEST_F(CameraPath, ANonLoopingPathFiresStartAndEndThenLetsGo) {
  CCameraPathActor* path = makePath(5, kSplineLoopNone);
  ASSERT_FLOAT_EQ(path->getTotalTime(), 4.0f);
  CActor* boat = addFollowerActor("Boat");
  boat->setPosition(CVector(50, 50, 50));
  // The priority is noted before attaching, since following replaces it with 41 and detaching has
  // to bring this value back.
  const int32_t priority = boat->getPriority();
  path->addFollower(boat);
  // The second call must change nothing: the count stays at 1 and the follower keeps its single
  // record.
  path->addFollower(boat);
  EXPECT_EQ(path->getFollowerCount(), 1);
  EXPECT_EQ(boat->getPriority(), kCameraPathFollowerPriority);
  EXPECT_NE(path->getFlags() & kActorFlagInActiveSet, 0u);

  std::vector<std::vector<std::string>> perFrame;
  // At the default speed of 1 the follower is placed at times 0, 1, 2 and 3 in frames 0 to 3. The
  // advance in frame 3 brings it to 4, the total time, so the end event and the detach fall in
  // that frame. Frame 4 runs with no follower and must stay silent.
  for (int32_t frame = 0; frame < 5; ++frame) {
    g_events.clear();
    path->process(1.0f);
    perFrame.push_back(g_events);
  }
  EXPECT_EQ(perFrame[0], std::vector<std::string>({"start Boat"}));
  EXPECT_TRUE(perFrame[1].empty());
  EXPECT_TRUE(perFrame[2].empty());
  EXPECT_EQ(perFrame[3], std::vector<std::string>({"end Boat"}));
  EXPECT_TRUE(perFrame[4].empty());
  EXPECT_FALSE(path->hasFollower(boat));
  EXPECT_EQ(path->getFollowerCount(), 0);
  EXPECT_EQ(boat->getPriority(), priority);
  // Losing its last follower also takes the path out of the active set, which it had entered when
  // the boat was attached.
  EXPECT_EQ(path->getFlags() & kActorFlagInActiveSet, 0u);
  // The last placement was the pose for time 3 (before the advance).
  EXPECT_EQ(boat->getPosition(), CVector(30, 0, 0));
}

// Loop types 1 and 2 over a path of total time 2 at speed 0.75 per frame.
TEST_F(CameraPath, LoopingPathsMarkWrapsAndTurns) {
  struct SCase {
    int32_t loop;
    std::vector<std::string> expected;  // frame number: event
  };
  // The expected lists also fix two finer points. Unlike loop type 0, neither looping type fires a
  // start in frame 0, although the follower begins at time 0. On a wrap both events come in the
  // same frame, with start recorded before end.
  const SCase cases[] = {
      // Times 0.75, 1.5, 2.25 (wraps: end and start), 3.0, 3.75, 4.5 (wraps).
      {kSplineLoopWrap, {"2:start Boat", "2:end Boat", "5:start Boat", "5:end Boat"}},
      // Above 2 every frame: floor(t / 2) odd is the end, even the start.
      {kSplineLoopPingPong, {"2:end Boat", "3:end Boat", "4:end Boat", "5:start Boat"}},
  };
  for (const SCase& c : cases) {
    CCameraPathActor* path = makePath(3, c.loop);
    ASSERT_FLOAT_EQ(path->getTotalTime(), 2.0f);
    CTestProp* boat = addProp("Boat", CVector(0, 0, 0), 0, 1.0f, 0);
    path->addFollower(boat);
    // At 0.75 a frame the times step past the total time of 2 without landing on it, so the test
    // covers an overshoot and not just an exact hit.
    path->getFollower(boat)->speed = 0.75f;
    std::vector<std::string> seen;
    for (int32_t frame = 0; frame < 6; ++frame) {
      g_events.clear();
      path->process(1.0f);
      for (const std::string& e : g_events) seen.push_back(std::to_string(frame) + ":" + e);
    }
    EXPECT_EQ(seen, c.expected) << c.loop;
    // Passing the end of a looping path must not detach the follower, in contrast to loop type 0.
    EXPECT_TRUE(path->hasFollower(boat));
  }
}

TEST_F(CameraPath, UnboundEventsFireNothing) {
  CCameraPathActor* path = makePath(3, kSplineLoopNone);
  path->onFollowerReachedStart.setFunctionName("");
  path->onFollowerReachedEnd.setFunctionName("");
  String error;
  // Setup runs again because that is where bindings are resolved; changing the function names
  // alone is not enough. The follower is attached only afterwards, since setup also clears the
  // followers.
  ASSERT_TRUE(path->setup(error, nullptr));
  CTestProp* boat = addProp("Boat", CVector(0, 0, 0), 0, 1.0f, 0);
  path->addFollower(boat);
  for (int32_t frame = 0; frame < 3; ++frame) path->process(1.0f);
  EXPECT_TRUE(g_events.empty());
  // Detaching at the end does not depend on an event being bound: the total time is 2, so three
  // frames at speed 1 are enough to let the boat go.
  EXPECT_FALSE(path->hasFollower(boat));
}

TEST_F(CameraPath, RecordsFollowTheAttachList) {
  CCameraPathActor* path = makePath(5, kSplineLoopWrap);
  CActor* a = addFollowerActor("A");
  CActor* b = addFollowerActor("B");
  CActor* c = addFollowerActor("C");
  // This is set before attaching, so 7 is the value the record saves and the one that must return
  // when A is removed.
  a->setPriority(7);
  path->addFollower(a);
  path->addFollower(b);
  path->addFollower(c);
  // The three different times show which record belongs to whom. They are set after the last
  // attach because records are kept in attach-list order, newest first: C is at 0, B at 1 and A at
  // 2.
  path->getFollower(a)->time = 1.0f;
  path->getFollower(b)->time = 2.0f;
  path->getFollower(c)->time = 3.0f;
  EXPECT_EQ(path->findFollower(c), 0);  // the newest is first
  // Removing the middle follower moves A from index 2 to 1, and its record has to move with it. If
  // the array were not closed up in step with the list, A would now show B's time of 2.
  path->removeFollower(b);
  EXPECT_EQ(path->getFollowerCount(), 2);
  EXPECT_EQ(path->getFollower(a)->time, 1.0f);
  EXPECT_EQ(path->getFollower(c)->time, 3.0f);
  path->removeFollower(a);
  EXPECT_EQ(a->getPriority(), 7);
  EXPECT_EQ(path->getFollower(a), nullptr);
}

TEST_F(CameraPath, PauseResumeAndTimes) {
  CCameraPathActor* path = makePath(5, kSplineLoopNone);
  CTestProp* boat = addProp("Boat", CVector(0, 0, 0), 0, 1.0f, 0);
  path->addFollower(boat);
  // The pointer is kept for the whole test, which works because no follower is attached or removed
  // meanwhile; either could move the records.
  SCameraPathFollower* follower = path->getFollower(boat);
  follower->speed = 2.0f;
  follower->time = 1.5f;
  // Speed 0 is what pausing means. The one-second frame would have taken the time from 1.5 to 3.5
  // at speed 2, but must now leave it alone and fire nothing.
  follower->speed = 0.0f;
  path->process(1.0f);
  EXPECT_EQ(follower->time, 1.5f);
  EXPECT_TRUE(g_events.empty());

  // The limits are 0 and the total time of 4, so -3 becomes 0 and 99 becomes 4.
  path->setFollowerTime(boat, -3.0f);
  EXPECT_EQ(follower->time, 0.0f);
  path->setFollowerTime(boat, 99.0f);
  EXPECT_EQ(follower->time, 4.0f);

  // From key 2 the next key is 3; from between 2 and 3 it is 4.
  follower->time = 2.0f;
  path->moveFollowerToNextKey(boat);
  EXPECT_NEAR(follower->time, 3.0f, 1e-5f);
  follower->time = 2.5f;
  path->moveFollowerToNextKey(boat);
  EXPECT_NEAR(follower->time, 4.0f, 1e-5f);
  follower->time = 2.0f;
  path->moveFollowerToPrevKey(boat);
  EXPECT_NEAR(follower->time, 1.0f, 1e-5f);
  follower->time = 2.5f;
  // Stepping back counts from the key at or before the time: 2.5 has key 2 behind it and lands on
  // key 1. At 0.5 that key is key 0, which has none before it, so the time stops at 0.
  path->moveFollowerToPrevKey(boat);
  EXPECT_NEAR(follower->time, 1.0f, 1e-5f);
  follower->time = 0.5f;
  path->moveFollowerToPrevKey(boat);
  EXPECT_EQ(follower->time, 0.0f);

  // positionAttachedActors places without advancing.
  follower->time = 2.0f;
  path->positionAttachedActors();
  EXPECT_EQ(boat->getPosition(), CVector(20, 0, 0));
  EXPECT_EQ(follower->time, 2.0f);
}

TEST_F(CameraPath, ScriptMethodsPauseAndResume) {
  CCameraPathActor* path = makePath(5, kSplineLoopNone);
  CTestProp* boat = addProp("Boat", CVector(0, 0, 0), 0, 1.0f, 0);
  CTestProp* stranger = addProp("Stranger", CVector(0, 0, 0), 0, 1.0f, 0);
  const uint32_t p = getActorScriptRef(path);
  const uint32_t f = getActorScriptRef(boat);
  // The block holds the call's words in order. A method that returns a value has a result slot
  // first, passed as 0, then the object, then the arguments; a void method starts directly with
  // the object.
  auto call = [](const char* declaration, std::vector<uint32_t> block) {
    bool called = false;
    return callNativeWords("CCameraPathActor", declaration, std::move(block), &called);
  };
  call("void addFollower(@CActor child)", {p, f});
  // A bool fills only the low byte of the result word, so the other bits are masked off before
  // comparing.
  EXPECT_EQ(call("bool hasFollower(@CActor a)", {0, p, f}) & 0xFF, 1u);
  path->getFollower(boat)->speed = 2.0f;
  call("void pauseFollower(@CActor child)", {p, f});
  EXPECT_EQ(call("bool isFollowerPaused(@CActor child)", {0, p, f}) & 0xFF, 1u);
  call("void resumeFollower(@CActor child)", {p, f});
  // Resuming sets speed 1 and does not bring back the 2 that was in force before the pause.
  EXPECT_EQ(path->getFollower(boat)->speed, 1.0f);
  // An actor that does not follow the path yields -1, which no clamped time can equal. The result
  // arrives as a raw word, so its bits are copied into a float, not converted.
  const uint32_t none = call("float getFollowerTime(@CActor child)", {0, p, getActorScriptRef(stranger)});
  float value;
  memcpy(&value, &none, 4);
  EXPECT_EQ(value, -1.0f);
  // A null object must not crash the native. It leaves an error text naming the method, which
  // takeNativeError then fetches.
  call("void addFollower(@CActor child)", {0, f});
  String text;
  MirtoVirtualMachine::takeNativeError(text);
  EXPECT_STREQ(text.c_str(), "CCameraPathActor::addFollower - called on NULL object");
}

// Halfway between focal lengths 20 and 80 is their geometric mean.
TEST_F(CameraPath, FocalLengthIsInterpolatedInLogSpace) {
  CCameraPathActor* path = makePath(2, kSplineLoopNone);
  path->getCameraKey(0)->focalLength = 20.0f;
  path->getCameraKey(1)->focalLength = 80.0f;
  // The spline is built again because makePath built it with the default focal lengths, and the
  // logs used for interpolation are computed only in the build.
  path->buildSpline();
  float focal = 0.0f;
  path->getPoseAtTime(0.5f, nullptr, nullptr, &focal);
  // The square root of 20 * 80 is 40; linear interpolation would give 50.
  EXPECT_NEAR(focal, 40.0f, 1e-3f);
  path->getPoseAtTime(0.0f, nullptr, nullptr, &focal);
  // The ends are compared exactly, so a key's own focal length has to come back without rounding
  // from the log and exponential. Time 5 lies beyond the total time of 1 and holds the last key.
  EXPECT_EQ(focal, 20.0f);
  path->getPoseAtTime(5.0f, nullptr, nullptr, &focal);
  EXPECT_EQ(focal, 80.0f);
}

TEST_F(CameraPath, TheNinthFollowerIsFatal) {
  CCameraPathActor* path = makePath(2, kSplineLoopWrap);
  for (int32_t i = 0; i < kCameraPathMaxFollowers; ++i) {
    path->addFollower(addProp(("F" + std::to_string(i)).c_str(), CVector(0, 0, 0), 0, 1.0f, 0));
  }
  CTestProp* ninth = addProp("Ninth", CVector(0, 0, 0), 0, 1.0f, 0);
  // The death test runs its statement in a child process, so the fatal error ends that process and
  // this test carries on.
  EXPECT_DEATH(path->addFollower(ninth), "Too many actors attached to the same spline");
}

}  // namespace

namespace {

// Reports each actor as visible in each view, so that the label test does not depend on where a
// camera stands.
class SeeEverything : public CDoNothingOverlayDrawing {
 public:
  bool isActorVisible(int32_t view, CActorBase* actor) override { return true; }
};

// A camera path written by the level writer opens with its keys, builds at
// set-up, and its debug label takes its line colour.
TEST_F(CameraPath, ALevelsCameraPathReadsItsKeysAndLabelsInItsColour) {
  SLevelDescription level;
  level.setName = "lake";
  std::vector<SLevelSplineKey> keys;
  const float xs[] = {5, 15, 35};
  for (int32_t i = 0; i < 3; ++i) {
    SLevelSplineKey key;
    key.keyName = "K" + std::to_string(i);
    key.position[0] = xs[i];
    key.duration = 2.0f;
    key.focalLength = 20.0f * static_cast<float>(i + 1);
    keys.push_back(key);
  }
  level.actors = {{"Flyby", "CCameraPathActor", {{"pos", "5, 0, 0"}}}, {"Bass1", "CTestProp", {}}};
  level.splineKeys = {{"Flyby", keys}};
  writeWorldFile("lake.lvl", level);
  FastString error;
  ASSERT_TRUE(game->openWorld("lake.lvl", error)) << error.c_str() << "\n" << levelText(level);
  CCameraPathActor* path = asCameraPath(game->findActorByName("Flyby"));
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->getKeyCount(), 3);
  EXPECT_STREQ(path->getKey(2)->keyName.c_str(), "K2");
  EXPECT_EQ(path->getCameraKey(1)->focalLength, 40.0f);
  path->buildSpline();
  // Three keys of 2 seconds give 4 and not 6, because the last key's duration has no segment after
  // it.
  EXPECT_FLOAT_EQ(path->getTotalTime(), 4.0f);
  // Keys lie in the path's frame: the path stands on the first key.
  EXPECT_EQ(path->getPosition(), CVector(10, 0, 0));
  EXPECT_EQ(path->getWorldPosAtTime(2.0f), CVector(20, 0, 0));

  SeeEverything drawing;
  setOverlayDrawing(&drawing);
  // buildActorLabels receives a bare pointer without a size, so the array has room for the maximum
  // number of labels.
  std::vector<SActorLabel> labels(kMaxActorLabels);
  ASSERT_EQ(buildActorLabels(0, labels.data()), 2);
  EXPECT_EQ(labels[0].colour, path->splineColor);
  EXPECT_EQ(labels[1].colour, 0xFF00FF00u);
  // The drawing object is a local of this test, so the global pointer to it is cleared before it
  // goes out of scope.
  setOverlayDrawing(nullptr);
}

}  // namespace
