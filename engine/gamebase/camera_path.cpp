/*
 * Moves attached actors along a camera spline, interpolating position, orientation and focal
 * length. Each follower has a record with its time, speed and former priority; record n belongs to
 * the n-th child of the attach list, and attachActor and detachNotify keep the two in step.
 * process() poses and advances the followers, fires the script events and lets go of those that
 * reach the end of a path that does not loop. buildSpline must have run before a focal length
 * between two keys is asked for. The native functions near the end give scripts control of the
 * followers.
 */
#include "gamebase/camera_path.h"

#include <cmath>
#include <new>

#include "actors/actor_script.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "base/text/property_reader.h"
#include "base/text/property_writer.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "script/script_vm.h"

CEntityClassType& CCameraPathActor::s_classType = g_entityClass_CCameraPathActor;

// The base gets the size of the larger key type, so that its key storage has room for the focal
// length fields that initKey constructs in place.
CCameraPathActor::CCameraPathActor()
    : CSplinePath(static_cast<int32_t>(sizeof(SCameraPathKey))),
      onFollowerReachedStart("void <actor>_onFollowerReachedStart(@CCameraPathActor thisPtr, @CActor followerPtr)"),
      onFollowerReachedEnd("void <actor>_onFollowerReachedEnd(@CCameraPathActor thisPtr, @CActor followerPtr)") {
  setPriority(kCameraPathPriority);
}

CEntityClassType* CCameraPathActor::getClassType() const { return &s_classType; }

void CCameraPathActor::initKey(SSplineKey* key) { new (static_cast<SCameraPathKey*>(key)) SCameraPathKey(); }

void CCameraPathActor::buildSpline() {
  CSplinePath::buildSpline();
  for (int32_t i = 0; i < getKeyCount(); ++i) {
    SCameraPathKey* key = getCameraKey(i);
    // evaluateCamera blends these stored logarithms, so the spline has to be built again after a
    // focalLength changes. The length must be above 0: the logarithm of 0 is minus infinity and
    // that of a negative number is NaN.
    key->logFocalLength = std::log(key->focalLength);
  }
}

bool CCameraPathActor::readKeyProperty(int32_t index, const char* name, CReader* reader, String& error) {
  if (strcmpNoCase(name, "focalLength") == 0) return reader->readFloat(nullptr, getCameraKey(index)->focalLength, error);
  return CSplinePath::readKeyProperty(index, name, reader, error);
}

bool CCameraPathActor::writeKeyProperties(int32_t index, CWriter* writer, String& error) {
  if (!CSplinePath::writeKeyProperties(index, writer, error)) return false;
  const SCameraPathKey* key = getCameraKey(index);
  return key == nullptr || writer->writeFloat("focalLength", key->focalLength, error);
}

bool CCameraPathActor::setup(String& error, CStrList* warnings) {
  if (!CSplinePath::setup(error, warnings)) return false;
  for (SCameraPathFollower& follower : m_followers) follower = {};
  m_followerCount = 0;
  String startError;
  String endError;
  // Both events are resolved before either result is looked at, so a bad start event does not keep
  // the end event from resolving. When both fail, the start event's message is the one reported.
  const bool start = onFollowerReachedStart.resolve(startError);
  const bool end = onFollowerReachedEnd.resolve(endError);
  if (!start) error = startError;
  if (start && !end) error = endError;
  return start && end;
}

// ---------------------------------------------------------------- evaluation

void CCameraPathActor::evaluateCamera(float time, SCameraPathKey& out) const {
  out = SCameraPathKey();
  SSplineSegmentInfo info;
  evaluate(time, out, &info);
  if (getKeyCount() == 0) return;
  // info.t weighs the second key, 1 - t the first. From 20 to 80 with t = 0.25 the result is 20 *
  // 4^0.25, about 28.3, where a linear blend would give 35.
  const SCameraPathKey* first = getCameraKey(info.firstKey);
  const SCameraPathKey* second = getCameraKey(info.secondKey);
  if (info.firstKey == info.secondKey) {
    out.focalLength = first->focalLength;
  } else {
    // Zoom feels even in log space: halfway between 20 and 80 is 40.
    out.focalLength = std::exp(info.t * second->logFocalLength + (1.0f - info.t) * first->logFocalLength);
  }
}

void CCameraPathActor::evaluateWorld(float time, SCameraPathKey& out) const {
  evaluateCamera(time, out);
  keyToWorld(out);
}

void CCameraPathActor::getPoseAtTime(float time, CVector* position, CEulerAngles* orient, float* focalLength) const {
  SCameraPathKey key;
  evaluateWorld(time, key);
  if (position != nullptr) *position = key.position;
  if (orient != nullptr) *orient = key.orient;
  if (focalLength != nullptr) *focalLength = key.focalLength;
}

// ---------------------------------------------------------------- followers

int32_t CCameraPathActor::findFollower(const CActorBase* child) const {
  // The position in the attach list is the index of the record. The walk stops at the shorter of
  // the two, so a child without a record, or null, answers -1.
  int32_t index = 0;
  for (CActorBase* a = getFirstAttachedChild(); a != nullptr && index < m_followerCount;
       a = a->getNextAttachedSibling(), ++index) {
    if (a == child) return index;
  }
  return -1;
}

bool CCameraPathActor::hasFollower(const CActorBase* child) const {
  return child != nullptr && child->getAttachParent() == this;
}

// The pointer leads into m_followers and is good only until the next attach or detach, which
// shifts the records.
SCameraPathFollower* CCameraPathActor::getFollower(const CActorBase* child) {
  const int32_t index = findFollower(child);
  return index >= 0 ? &m_followers[index] : nullptr;
}

void CCameraPathActor::addFollower(CActorBase* child) {
  // Attaching a child twice would give it a second record and save the follower priority as if it
  // were the child's own; hence the test.
  if (child != nullptr && !hasFollower(child)) attachActor(child);
}

void CCameraPathActor::removeFollower(CActorBase* child) {
  if (m_followerCount > 0 && findFollower(child) >= 0) child->detachMe();
}

void CCameraPathActor::attachActor(CActorBase* child) {
  CSplinePath::attachActor(child);
  if (child == nullptr) return;
  // Checked before the records move up: with the array full, the loop below would write one place
  // past its end.
  if (m_followerCount >= kCameraPathMaxFollowers) fatalError("Too many actors attached to the same spline");
  // The new child is expected at the head of the attach list, so its record goes to index 0: with
  // records A, B, attaching C gives C, A, B. The loop runs downwards, or the first record would be
  // copied over the others.
  for (int32_t i = m_followerCount; i > 0; --i) m_followers[i] = m_followers[i - 1];
  // A follower starts at time 0 with speed 1. Its priority is read before the next line replaces
  // it, so that detachNotify can give it back.
  m_followers[0] = {0.0f, 1.0f, child->getPriority()};
  child->setPriority(kCameraPathFollowerPriority);
  ++m_followerCount;
  setFlags(getFlags() | kActorFlagInActiveSet);
}

void CCameraPathActor::detachNotify(CActorBase* child) {
  CSplinePath::detachNotify(child);
  // The child is still in the attach list: the records of the others close
  // up in list order.
  SCameraPathFollower kept[kCameraPathMaxFollowers];
  int32_t count = 0;
  int32_t index = 0;
  for (CActorBase* a = getFirstAttachedChild(); a != nullptr && index < m_followerCount;
       a = a->getNextAttachedSibling(), ++index) {
    // The leaving child gets its own priority back and its record is left out: removing B from A,
    // B, C keeps A, C. If no record matches, all are kept.
    if (a == child) {
      child->setPriority(m_followers[index].savedPriority);
    } else {
      kept[count++] = m_followers[index];
    }
  }
  for (int32_t i = 0; i < count; ++i) m_followers[i] = kept[i];
  if (count < kCameraPathMaxFollowers) m_followers[count] = {0.0f, 0.0f, 100};
  m_followerCount = count;
  if (count == 0) setFlags(getFlags() & ~kActorFlagInActiveSet);
}

void CCameraPathActor::setFollowerTime(CActorBase* child, float time) {
  SCameraPathFollower* follower = getFollower(child);
  if (follower == nullptr) return;
  const float total = getTotalTime();
  // Holds the time within the path: with a total of 5, -1 becomes 0 and 9 becomes 5. process()
  // does not fold times back on looping paths, so a follower there may be beyond the total before
  // this call.
  follower->time = time < 0.0f ? 0.0f : (time > total ? total : time);
}

void CCameraPathActor::moveFollowerToPrevKey(CActorBase* child) {
  SCameraPathFollower* follower = getFollower(child);
  if (follower == nullptr) return;
  const float key = std::floor(timeToParam(follower->time));
  // Rounding down comes first, then one whole key back: 2.4 and 2.0 both go to key 1, and anything
  // below 1 goes to the start.
  follower->time = key >= 1.0f ? paramToTime(key - 1.0f) : paramToTime(0.0f);
}

void CCameraPathActor::moveFollowerToNextKey(CActorBase* child) {
  SCameraPathFollower* follower = getFollower(child);
  if (follower == nullptr) return;
  // Rounds up, then adds one: 1.4 and 2.0 both go to 3. A parameter beyond the last key is left to
  // paramToTime.
  follower->time = paramToTime(std::ceil(timeToParam(follower->time)) + 1.0f);
}

void CCameraPathActor::positionAttachedActors() {
  int32_t index = 0;
  for (CActorBase* a = getFirstAttachedChild(); a != nullptr && index < m_followerCount;
       a = a->getNextAttachedSibling(), ++index) {
    SCameraPathKey key;
    evaluateWorld(m_followers[index].time, key);
    a->moveToEuler(&key.position, &key.orient);
  }
}

void CCameraPathActor::fireFollowerEvent(CFollowerEvent& event, CActorBase* follower) {
  // Bound: a name waiting to resolve, or a resolved state that does something.
  const int32_t state = event.getState();
  const bool bound = state == CEventBase::kUnresolved ? event.getFunctionName()[0] != '\0'
                                                      : state != CEventBase::kNothing && state != CEventBase::kConstantFalse;
  if (!bound) return;
  uint32_t block[2] = {getActorScriptRef(this), getActorScriptRef(follower)};
  event.call(block, sizeof block, nullptr);
}

void CCameraPathActor::process(float frameTime) {
  if (getFirstAttachedChild() == nullptr || m_followerCount == 0) {
    setFlags(getFlags() & ~kActorFlagInActiveSet);
    return;
  }
  const float total = getTotalTime();
  // Events are collected during the walk and fired after it, because a handler may call
  // removeFollower or addFollower and so change the list and the records. A follower enters each
  // array at most once, so follower count bounds them both.
  CActorBase* startMarks[kCameraPathMaxFollowers];
  CActorBase* endMarks[kCameraPathMaxFollowers];
  int32_t startCount = 0;
  int32_t endCount = 0;
  int32_t index = 0;
  for (CActorBase* a = getFirstAttachedChild(); a != nullptr && index < m_followerCount;
       a = a->getNextAttachedSibling(), ++index) {
    SCameraPathFollower& follower = m_followers[index];
    // Written as a negated test so that a NaN speed is skipped along with 0 and negative ones;
    // such followers are neither posed nor advanced.
    if (!(follower.speed > 0.0f)) continue;
    SCameraPathKey key;
    // The pose uses the time before the step, so a follower at time 0 is shown at the very start
    // of the path first.
    evaluateWorld(follower.time, key);
    a->moveToEuler(&key.position, &key.orient);
    const float before = follower.time;
    const float after = before + follower.speed * frameTime;
    follower.time = after;
    if (loopType == kSplineLoopWrap) {
      if (total > 0.0f) {
        // Both times are folded into one lap only for the comparison; follower.time itself keeps
        // growing. With a total of 10, a step from 9.5 to 10.5 compares 9.5 with 0.5, and the drop
        // tells that the follower passed the end and began again.
        const float a0 = before > total ? before - std::floor(before / total) * total : before;
        const float a1 = after > total ? after - std::floor(after / total) * total : after;
        if (a0 > a1) {
          endMarks[endCount++] = a;
          startMarks[startCount++] = a;
        }
      }
    } else if (loopType == kSplineLoopPingPong) {
      if (total > 0.0f && after > total) {
        if (std::fmod(std::floor(after / total), 2.0f) != 0.0f) {
          endMarks[endCount++] = a;
        } else {
          startMarks[startCount++] = a;
        }
      }
    } else {
      // Here the start counts while the time before the step is still 0, and the end only in the
      // step that reaches it: with a total of 5, going from 4.9 to 5.1 is reported.
      if (before > -1e-30f && before < 1e-30f) startMarks[startCount++] = a;
      if (after >= total && before < total) endMarks[endCount++] = a;
    }
  }
  for (int32_t i = 0; i < startCount; ++i) fireFollowerEvent(onFollowerReachedStart, startMarks[i]);
  for (int32_t i = 0; i < endCount; ++i) fireFollowerEvent(onFollowerReachedEnd, endMarks[i]);
  if (loopType != kSplineLoopWrap && loopType != kSplineLoopPingPong) {
    // Detaching closes the records up: walk from the list's start each time.
    bool detached = true;
    while (detached) {
      detached = false;
      index = 0;
      for (CActorBase* a = getFirstAttachedChild(); a != nullptr && index < m_followerCount;
           a = a->getNextAttachedSibling(), ++index) {
        // Only the time is tested, so a paused follower standing at the end is released too.
        if (m_followers[index].time >= total) {
          a->detachMe();
          detached = true;
          break;
        }
      }
    }
  }
  if (m_followerCount == 0) setFlags(getFlags() & ~kActorFlagInActiveSet);
}

// ---------------------------------------------------------------- script methods

namespace {

// Argument blocks: the result slot when the method answers, the path, then
// the parameters.
CCameraPathActor* cameraPathOf(CMirtoArgs& args, int32_t offset, const char* method) {
  // The offset is 0 for methods without a result and 4 for those with one, since the result takes
  // the first slot; the child follows 4 bytes later. If the reference gives no camera path, a
  // script error is set and the caller leaves the followers alone.
  CCameraPathActor* path = asCameraPath(getActorFromScriptRef(args.getRaw(offset)));
  if (path == nullptr) setNullObjectError("CCameraPathActor", method);
  return path;
}

CActorBase* childOf(CMirtoArgs& args, int32_t offset) { return getActorFromScriptRef(args.getRaw(offset)); }

void nativeHasFollower(CMirtoArgs& args) {
  args.setBool(0, false);
  if (CCameraPathActor* path = cameraPathOf(args, 4, "hasFollower")) args.setBool(0, path->hasFollower(childOf(args, 8)));
}

void nativeAddFollower(CMirtoArgs& args) {
  if (CCameraPathActor* path = cameraPathOf(args, 0, "addFollower")) path->addFollower(childOf(args, 4));
}

void nativeRemoveFollower(CMirtoArgs& args) {
  if (CCameraPathActor* path = cameraPathOf(args, 0, "removeFollower")) path->removeFollower(childOf(args, 4));
}

void nativePauseFollower(CMirtoArgs& args) {
  if (CCameraPathActor* path = cameraPathOf(args, 0, "pauseFollower")) {
    // A pause is nothing but speed 0, and resuming sets 1: a follower running at 2.5 comes back at
    // 1.
    if (SCameraPathFollower* f = path->getFollower(childOf(args, 4))) f->speed = 0.0f;
  }
}

void nativeResumeFollower(CMirtoArgs& args) {
  if (CCameraPathActor* path = cameraPathOf(args, 0, "resumeFollower")) {
    if (SCameraPathFollower* f = path->getFollower(childOf(args, 4))) f->speed = 1.0f;
  }
}

void nativeIsFollowerPaused(CMirtoArgs& args) {
  args.setBool(0, false);
  if (CCameraPathActor* path = cameraPathOf(args, 4, "isFollowerPaused")) {
    if (SCameraPathFollower* f = path->getFollower(childOf(args, 8))) args.setBool(0, f->speed == 0.0f);
  }
}

void nativeSetFollowerTime(CMirtoArgs& args) {
  if (CCameraPathActor* path = cameraPathOf(args, 0, "setFollowerTime")) {
    path->setFollowerTime(childOf(args, 4), args.getFloat(8));
  }
}

void nativeGetFollowerTime(CMirtoArgs& args) {
  // -1 tells the script that there is no such path or follower; setFollowerTime cannot store it,
  // as it holds times at 0 or above.
  args.setFloat(0, -1.0f);
  if (CCameraPathActor* path = cameraPathOf(args, 4, "getFollowerTime")) {
    if (SCameraPathFollower* f = path->getFollower(childOf(args, 8))) args.setFloat(0, f->time);
  }
}

void nativeSetFollowerSpeed(CMirtoArgs& args) {
  if (CCameraPathActor* path = cameraPathOf(args, 0, "setFollowerSpeed")) {
    if (SCameraPathFollower* f = path->getFollower(childOf(args, 4))) f->speed = args.getFloat(8);
  }
}

void nativeGetFollowerSpeed(CMirtoArgs& args) {
  args.setFloat(0, -1.0f);
  if (CCameraPathActor* path = cameraPathOf(args, 4, "getFollowerSpeed")) {
    if (SCameraPathFollower* f = path->getFollower(childOf(args, 8))) args.setFloat(0, f->speed);
  }
}

void nativeMoveFollowerToStart(CMirtoArgs& args) {
  if (CCameraPathActor* path = cameraPathOf(args, 0, "moveFollowerToStart")) {
    if (SCameraPathFollower* f = path->getFollower(childOf(args, 4))) f->time = 0.0f;
  }
}

void nativeMoveFollowerToEnd(CMirtoArgs& args) {
  if (CCameraPathActor* path = cameraPathOf(args, 0, "moveFollowerToEnd")) {
    if (SCameraPathFollower* f = path->getFollower(childOf(args, 4))) f->time = path->getTotalTime();
  }
}

void nativeMoveFollowerToKey(CMirtoArgs& args) {
  if (CCameraPathActor* path = cameraPathOf(args, 0, "moveFollowerToKey")) {
    if (SCameraPathFollower* f = path->getFollower(childOf(args, 4))) f->time = path->paramToTime(args.getFloat(8));
  }
}

void nativeMoveFollowerToPrevKey(CMirtoArgs& args) {
  if (CCameraPathActor* path = cameraPathOf(args, 0, "moveFollowerToPrevKey")) {
    path->moveFollowerToPrevKey(childOf(args, 4));
  }
}

void nativeMoveFollowerToNextKey(CMirtoArgs& args) {
  if (CCameraPathActor* path = cameraPathOf(args, 0, "moveFollowerToNextKey")) {
    path->moveFollowerToNextKey(childOf(args, 4));
  }
}

void nativeGetFollowerKey(CMirtoArgs& args) {
  args.setFloat(0, -1.0f);
  if (CCameraPathActor* path = cameraPathOf(args, 4, "getFollowerKey")) {
    if (SCameraPathFollower* f = path->getFollower(childOf(args, 8))) args.setFloat(0, path->timeToParam(f->time));
  }
}

CEntity* makeCameraPath() { return new CCameraPathActor(); }

}  // namespace

void CCameraPathActor::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeCameraPath);
  setStartupEntityClassSize(s_classType, sizeof(CCameraPathActor));
  // The members are added only while the class has none, so a second call does not double them.
  // The parent's members come first, and the prototype serves the binder only within this block.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CCameraPathActor prototype;
    TEntityMemberBinder<CCameraPathActor> binder(s_classType, prototype);
    binder.add<eEntityMember_EventCommand>("OnReachedStart", "onReachedStart",
                                           &CCameraPathActor::onFollowerReachedStart);
    binder.add<eEntityMember_EventCommand>("OnReachedEnd", "onReachedEnd", &CCameraPathActor::onFollowerReachedEnd);
  }
  MirtoVirtualMachine::declareClass("CCameraPathActor", "CSplinePath", -1);
  using VM = MirtoVirtualMachine;
  const char* const kClass = "CCameraPathActor";
  // Order and types in a prototype must agree with the offsets its native function reads: for
  // setFollowerTime the path is at 0, the child at 4 and the time at 8.
  VM::declareNative(kClass, "bool hasFollower(@CActor a)", nativeHasFollower);
  VM::declareNative(kClass, "void addFollower(@CActor child)", nativeAddFollower);
  VM::declareNative(kClass, "void removeFollower(@CActor child)", nativeRemoveFollower);
  VM::declareNative(kClass, "void pauseFollower(@CActor child)", nativePauseFollower);
  VM::declareNative(kClass, "void resumeFollower(@CActor child)", nativeResumeFollower);
  VM::declareNative(kClass, "bool isFollowerPaused(@CActor child)", nativeIsFollowerPaused);
  VM::declareNative(kClass, "void setFollowerTime(@CActor child, float time)", nativeSetFollowerTime);
  VM::declareNative(kClass, "float getFollowerTime(@CActor child)", nativeGetFollowerTime);
  VM::declareNative(kClass, "void setFollowerSpeed(@CActor child, float speed)", nativeSetFollowerSpeed);
  VM::declareNative(kClass, "float getFollowerSpeed(@CActor child)", nativeGetFollowerSpeed);
  VM::declareNative(kClass, "void moveFollowerToStart(@CActor child)", nativeMoveFollowerToStart);
  VM::declareNative(kClass, "void moveFollowerToEnd(@CActor child)", nativeMoveFollowerToEnd);
  VM::declareNative(kClass, "void moveFollowerToKey(@CActor child, float key)", nativeMoveFollowerToKey);
  VM::declareNative(kClass, "void moveFollowerToPrevKey(@CActor child)", nativeMoveFollowerToPrevKey);
  VM::declareNative(kClass, "void moveFollowerToNextKey(@CActor child)", nativeMoveFollowerToNextKey);
  VM::declareNative(kClass, "float getFollowerKey(@CActor child)", nativeGetFollowerKey);
}

CCameraPathActor* asCameraPath(CActorBase* actor) {
  // entityDynamicCast decides by the class's name hash; the static_cast only gives its answer the
  // right pointer type.
  return static_cast<CCameraPathActor*>(entityDynamicCast(actor, CCameraPathActor::s_classType.getNameHash()));
}
