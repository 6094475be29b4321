#pragma once

// CCameraPathActor: a spline path that carries other actors along itself.
// Every actor attached to the path is a follower with its own time and
// speed; each frame the path puts its followers at the pose for their time,
// advances the times, tells scripts when a follower reaches the start or the
// end, and detaches followers that ran off the end of a path that does not
// loop. Its keys also carry a camera focal length, interpolated in log space,
// so that a path drives a camera's position, orientation and zoom.
//
// Followers are processed after their path: the path's priority is 40 and a
// follower's is 41 while it follows.
//
// Units: feet, radians, seconds; focal lengths in millimetres. Main thread only.

#include <cstdint>

#include "gamebase/spline_path.h"
#include "script/event_command.h"

constexpr int32_t kCameraPathMaxFollowers = 8;
constexpr int32_t kCameraPathPriority = 40;
constexpr int32_t kCameraPathFollowerPriority = 41;
constexpr float kCameraPathDefaultFocalLength = 28.0f;

/// A camera path's key: the spline key, then the focal length and its log.
struct SCameraPathKey : SSplineKey {
  float focalLength = kCameraPathDefaultFocalLength;
  float logFocalLength = 0.0f;  ///< computed by buildSpline
};

/// One follower's record, in attach-list order.
struct SCameraPathFollower {
  float time;
  float speed;
  int32_t savedPriority;
};

class CCameraPathActor : public CSplinePath {
 public:
  /// An event binding as a property (type code 9) sees it.
  class CFollowerEvent : public CEventCommand, public IPropertyEventBinding {
   public:
    explicit CFollowerEvent(const char* prototype) : CEventCommand(prototype, 8) {}
    void setFunctionName(const char* declaration) override { CEventBase::setFunctionName(declaration); }
    const char* getFunctionName() const override { return CEventBase::getFunctionName(); }
  };

  CCameraPathActor();
  ~CCameraPathActor() override = default;

  CEntityClassType* getClassType() const override;
  /// The actor's setup, the build, flags 0x1, 0x4, 0x8 cleared, the
  /// followers cleared, then both events resolved (both must).
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  /// Attaches child as the first follower; a ninth is the fatal error
  /// "Too many actors attached to the same spline".
  void attachActor(CActorBase* child) override;
  void detachNotify(CActorBase* child) override;
  /// Moves every follower to its pose without advancing or firing.
  void positionAttachedActors() override;
  void initKey(SSplineKey* key) override;
  void buildSpline() override;
  bool readKeyProperty(int32_t index, const char* name, CReader* reader, String& error) override;
  bool writeKeyProperties(int32_t index, CWriter* writer, String& error) override;
  bool isDrawnInDisplayList() override { return false; }

  /// The spline's evaluation into a key set to the defaults first, plus the
  /// focal length; in the path's frame / in world.
  void evaluateCamera(float time, SCameraPathKey& out) const;
  void evaluateWorld(float time, SCameraPathKey& out) const;
  /// World pose and focal length at a time; any output may be null.
  void getPoseAtTime(float time, CVector* position, CEulerAngles* orient, float* focalLength) const;

  // ------------------------------------------------ followers

  int32_t getFollowerCount() const { return m_followerCount; }
  /// The follower's index in attach-list order, or -1.
  int32_t findFollower(const CActorBase* child) const;
  bool hasFollower(const CActorBase* child) const;
  /// Attaches unless it already follows.
  void addFollower(CActorBase* child);
  void removeFollower(CActorBase* child);
  /// The record of a follower, or null for an actor that is not one.
  SCameraPathFollower* getFollower(const CActorBase* child);
  /// Time clamped to 0 .. the total time.
  void setFollowerTime(CActorBase* child, float time);
  void moveFollowerToPrevKey(CActorBase* child);
  void moveFollowerToNextKey(CActorBase* child);

  SCameraPathKey* getCameraKey(int32_t index) { return static_cast<SCameraPathKey*>(getKey(index)); }
  const SCameraPathKey* getCameraKey(int32_t index) const { return static_cast<const SCameraPathKey*>(getKey(index)); }

  CFollowerEvent onFollowerReachedStart;
  CFollowerEvent onFollowerReachedEnd;

  /// Enters the class entry (factory installed), its two event properties,
  /// the script class and its methods. Once at start-up, after CSplinePath.
  static void registerClass();
  static CEntityClassType& s_classType;

 private:
  void fireFollowerEvent(CFollowerEvent& event, CActorBase* follower);

  SCameraPathFollower m_followers[kCameraPathMaxFollowers] = {};
  int32_t m_followerCount = 0;
};

/// The actor as a CCameraPathActor when its class derives from it.
CCameraPathActor* asCameraPath(CActorBase* actor);
