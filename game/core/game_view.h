#pragma once

// CGameView: the game camera. Each frame it decides where the camera is and
// where it looks from the gameplay mode, an optional scripted camera on top,
// the player's look input, shakes and impacts. Two player views exist for
// the whole run; gMainView (the first) is the one gameplay addresses.
//
// What each mode computes per frame lives in game_view_modes.cpp; the
// camera reads the person it follows through ICameraSubject and the level
// through SCameraWorld (core/game_view_modes.h). Units: feet, seconds,
// radians; degrees for the field of view. Main thread only.

#include <cstdint>

#include "base/math/matrix.h"
#include "core/camera_ambient_sounds.h"
#include "view/base_view.h"

class CCameraPathActor;
class CCollisionInfo;
class ICameraSubject;

enum ECameraMode : int32_t {
  eCameraStandard = 2,
  eCameraFishing = 10,
  eCameraCastOverhead = 11,
  eCameraCastUnderhand = 12,
  eCameraCastSide = 13,
  eCameraPath = 14,
  eCameraFixedPath = 15,
  eCameraOrbit = 17,
  eCameraMenuObject = 25,
};

struct SCameraShake {
  float strength;
  float duration;
  float timeLeft;
  float rampUp;
  float rampDown;
  CVector offset;
};

struct SCameraWobble {
  float minPeriod, maxPeriod;
  float minAmplitude, maxAmplitude;
  float time, value, stopThreshold, period, amplitude;
  bool active;
  float minDelay, maxDelay, delayLeft;
};

/// The camera's tunables (group "Camera"), at the values the game ships with.
struct SCameraTunables {
  float impactBlurAmount = 5.0f;
  float standardDistance = 5.0f;
  float standardPitch = 0.0f;  ///< degrees
  float standardPivotHeight = 5.5f;
  float standardPivotOffset = 1.0f;
  float standardPitchLag = 2.0f;
  float standardDistLag = 6.0f;
  float standardPivotHeightLag = 3.0f;
  float standardPivotOffsetLag = 3.0f;
  float aimPivotOffset = 1.45f;
  float aimPivotHeight = 5.45f;
  float aimDistance = 0.0f;            ///< saved and tunable; no camera mode reads it
  float aimPivotHeadingOffset = 0.0f;  ///< saved and tunable; no camera mode reads it
};
extern SCameraTunables g_cameraTunables;

/// The unsaved group "Camera - Other": the hurt, rappel and rail cameras'
/// numbers. This game has none of those cameras, so nothing reads them; the
/// developer menu still lists them.
struct SCameraOtherTunables {
  float bigHurtDist = 0.0f;
  float bigHurtPitch = 0.0f;
  float bigHurtPivotHeight = 0.0f;
  float rappelPivotDist = 0.0f;
  float rappelPivotHeight = 0.0f;
  float rappelAimPivotDist = 0.0f;
  float rappelAimPivotHeight = 0.0f;
  float railPivotDist = 0.0f;
  float railPivotXOffset = 0.0f;
  float railPivotZOffset = 0.0f;
  float railPivotHeight = 0.0f;
  float railPitchExtent = 0.0f;
  float railHeadingExtent = 0.0f;
};
extern SCameraOtherTunables g_cameraOtherTunables;

constexpr float kCameraDefaultFov = 23.0f;

class CGameView : public CBaseView {
 public:
  CGameView();
  ~CGameView() override = default;

  /// setDefaults; resetState := 1 (no target).
  void reset() override;
  /// reset, then the target.
  void reset(CActorBase* newTarget);
  /// The base's defaults, then the camera's.
  void setDefaults() override;
  /// As the base, except while a cinematic drives the view without the
  /// game's override.
  void setCamera(const CVector& newPosition, const CEulerAngles& newOrientation) override;
  /// The base's scene, then the developer drawing.
  void collectScene(CDisplayList& list) override;
  /// The base's frame, then the callbacks the drawables queued.
  void render(CDisplayList& list) override;

  // The refraction pass (game_view_passes.cpp).
  /// The base's passes, then the refraction pass while the post-processing
  /// asks for it.
  void buildPasses(CDisplayList& list) override;
  /// The base's, then the refraction pass's visible rooms.
  void computePassVisibility(CDisplayList& list) override;
  /// The refraction pass draws its refracting items into its texture; every
  /// other pass as the base draws it.
  void renderPass(CDisplayList& list, SViewPass& pass) override;
  void beginRenderRTTScene(CDisplayList& list, SViewPass& pass) override;
  void endRenderRTTScene(CDisplayList& list, SViewPass& pass) override;
  /// Appends the refraction pass (a copy of the main pass into the
  /// post-processing's texture); false when the list is full or the pass
  /// sees no room.
  bool addRefractionPass(CDisplayList& list);
  /// The refraction pass's sky colour (opaque ARGB), taken from the portal
  /// set when the pass is added: its texture is cleared to it, so that where
  /// no refracting item draws it holds the sky rather than an older frame.
  uint32_t refractionSkyColour = 0xFF000000u;
  /// The frame's blur: 0.5 while the camera is under water in a level that
  /// is not a front-end level.
  void applyUnderwaterBlur();

  /// The per-frame update with the frame step in seconds.
  void update(float step);
  /// Every smoothed value snaps on the next update.
  void resetCamera() { resetState = 1; }
  /// Field of view back to 23; 1 is taken as 2; a new mode sets time back
  /// to normal speed and clears the look offset.
  void setCameraMode(int32_t newMode);
  /// Starts the fishing camera (from any other mode, for views 3, 4 or 5).
  void enterFishingCamera(CActorBase* subject, int32_t view, float transition);
  /// A fishing-view request (mode 10 only, a different view only).
  void requestSubMode(int32_t view, CActorBase* actor, float value, int32_t arg);
  void setFishingSubMode(int32_t view, CActorBase* actor, float value);
  void toggleAnglerView();
  void leaveAnglerView();
  void setMenuCameraObject(CActorBase* menuActor);
  void setLureGoalFocus(float x, float y, float z, float value);
  void requestHookSetCloseUp() { hookSetCloseUp = true; }
  /// The fishing camera's view that stands before the angler and looks back
  /// at him: the hook set and the catch held up.
  static constexpr int32_t kViewFacingTheAngler = 15;
  /// The camera faces the angler it follows from before him (that view).
  bool facesTheAngler() const { return mode == eCameraFishing && fishingView == kViewFacingTheAngler; }

  void setCameraModeNormal(float transitionDistance, float transition);
  void setCameraModeOrbit(CActorBase* followTarget, float radius, float rps, float targetHeightPct,
                          float cameraHeightPct, float initialAngle);
  void setCameraModeFixed(CCameraPathActor* path, CActorBase* followTarget, float transition);
  void setCameraPathActor(CCameraPathActor* path, float transition, float startTime, bool quickLook,
                          float speed = 1.0f);
  void shakeCamera(float strength, float duration, float rampUpTime, float rampDownTime);
  void impactCamera(const CVector& dirMag, float hitDuration, float recoveryDuration);
  /// The animation event's shake: strength clamped to 0..1, 1 s, ramping down.
  void startAnimationShake(float strength);

  /// The impact's factor for elapsed seconds of an impact (0 outside it).
  static float impactFactor(float hitTime, float recoveryTime, float timeLeft);

  float baseBlur = 0.0f;
  CActorBase* target = nullptr;
  CEulerAngles lookOffset = {0, 0, 0};
  bool pushedByCollision = false;
  CActorBase* lookTarget = nullptr;
  CActorBase* fishingSubject = nullptr;
  CActorBase* fishOfInterest = nullptr;
  bool okPressed = false;
  int32_t mode = eCameraStandard;
  int32_t scriptedCamera = 0;
  int32_t fishingView = 0;
  int32_t previousFishingView = 0;
  int32_t fishingViewArg = 0;
  float slowMotionTime = 0.0f;
  float slowMotionStep = 0.0f;
  float timeScaleFactor = 1.0f;
  CVector pivot = {0, 0, 0};
  float distance = 0.0f;
  CMatrix referenceFrame;
  CEulerAngles localOrientation = {0, 0, 0};
  CVector pivotOffset = {0, 0, 0};
  CVector previousPosition = {0, 0, 0};
  CVector velocity = {0, 0, 0};
  CEulerAngles previousOrientation = {0, 0, 0};
  CVector previousListener = {0, 0, 0};
  CEulerAngles baseOrientation = {0, 0, 0};
  CEulerAngles desiredOrientation = {0, 0, 0};
  CVector desiredPivotOffset = {0, 0, 0};
  float desiredDistance = 0.0f;
  float desiredFov = 0.0f;
  CEulerAngles desiredLookOffset = {0, 0, 0};
  int32_t resetState = 1;
  float transitionTime = 0.0f;
  float transitionTotal = 0.0f;
  CActorBase* menuCameraActor = nullptr;
  CCameraPathActor* pathActor = nullptr;
  /// Where a path camera's transition starts (the camera when the path was
  /// set) and its length in seconds; the path pose is blended in over it.
  CVector pathBlendPosition = {0, 0, 0};
  CEulerAngles pathBlendAngles = {0, 0, 0};
  float pathBlendTotal = 0.0f;
  float pathSpeed = 1.0f;
  float pathTime = 0.0f;
  bool allowQuickLook = false;
  float orbitRadius = 0.0f, orbitRevolutionsPerSecond = 0.0f, orbitTargetHeight = 0.0f;
  float orbitCameraHeight = 0.0f, orbitAngle = 0.0f, orbitTimeLeft = 0.0f;
  CVector impactVector = {0, 0, 0};
  float impactHitTime = 0.0f, impactRecoveryTime = 0.0f, impactTimeLeft = 0.0f;
  SCameraShake animationShake = {};
  SCameraShake scriptShake = {};
  bool cinematicControlOverride = false;
  /// Set while a cinemat's camera track gives the field of view: the
  /// camera's own field-of-view lag leaves it alone.
  int32_t fieldOfViewOverride = 0;
  SCameraWobble wobbles[3] = {};
  int32_t fishCamDirectionIndex = 0;
  float fishCamTimer = 0.0f;
  bool fishCamDirectionFixed = false;
  CVector fishCamDirection = {0, 0, 0};
  CVector lureGoalFishPosition = {0, 0, 0};
  float lureGoalFishValue = 0.0f;
  float lureGoalPreviousDistance = 0.0f;
  int32_t lureGoalFrames = 0;
  bool hookSetCloseUp = false;
  /// The post-processing blur amount the last update asked for, and whether
  /// that switches the blur on (an amount above 0).
  float blurAmount = 0.0f;
  bool blurEnabled = false;
  /// The ambient sounds around the listener; their scheduler is the last
  /// step of each update.
  CCameraAmbientSounds ambient;

 private:
  void runShake(SCameraShake& shake, float step);

  // The modes, views and scripted cameras (game_view_modes.cpp).
  ICameraSubject* subject() const;
  void runMode(float step);
  /// False for a scripted camera value this game does not know.
  bool runScriptedCamera(float step);
  void updateStandard(float step);
  void updateCastAiming(float step);
  void updateFishing(float step);
  /// Runs the fishing view's own step; the fish-on view answers the hooked
  /// fish's length, the others -1.
  float updateFishingView(float step);
  void viewBehindAngler(float step);
  void viewLureChase(float step);
  void viewLureApproach(float step);
  void viewUnderwater(float step);
  void viewSurface(float step);
  float viewFishOn(float step);
  /// The fishing views' collision step (once no transition runs): the
  /// view's probe, and in the fish-on view the stand-off when pushed in.
  void collideFishingView(int32_t view, float fishLength);
  /// A fishing camera under the water stays its radius over the bottom.
  void keepOffTheBottom();
  void viewHookSet(float step);
  void viewFishJump(float step);
  void viewFromHead(float step);
  void updateOrbit(float step);
  void updatePath(float step);
  void updateFixedPath(float step);
  /// Position, orientation and field of view from the path at a parameter,
  /// blended from the transition's start while a path transition runs.
  void takePathPose(float at);
  /// Camera 25: the menu actor's camera point.
  void updateMenuObject();
  /// Starts a path camera's transition of the given seconds (a snap when 0).
  void startPathTransition(float transition);
  /// The mode-2 extra distance for a vehicle speed (feet per second); turned
  /// is set when the camera faces the other way (reversing).
  static float standardExtraDistance(float speed, bool& turned);

  // The steps the modes share.
  float smooth(float goal, float rate, float current, float step) const;
  float smoothAngle(float goal, float rate, float current, float step) const;
  CVector frameApply(const CVector& v) const;
  CVector intoFrame(const CVector& v) const;
  bool waterSurface(const CVector& at, float& height) const;
  void alignFrame();
  void stepPivotOffset(float offsetRate, float heightRate, float step);
  void stepOrientation(float headingFactor, float pitchFactor);
  void stepLookOffset(float step);
  void stepDistance(float rate, float step);
  void stepFov(float step);
  void applyLookInput();
  void followPoint(const CVector& point, const CVector& rates, float step);
  void turnTowards(const CEulerAngles& goal, float headingFactor, float pitchFactor);
  void prepareQuery(CCollisionInfo& query, bool countLookTarget) const;
  bool segmentHit(const CVector& from, const CVector& to, bool countLookTarget, float& fraction) const;
  bool collideWithoutProbe(const CVector& start);
  bool collideWithProbe(const CVector& probe);
  /// The collision step: true when the camera moved. probe null or zero for
  /// the test without a probe from start.
  bool collisionStep(const CVector& start, const CVector* probe);
  void occludeCastTarget(const CVector& castTarget);
  /// The fishing camera's collision counts its look target.
  bool collisionCountsLookTarget = false;
  /// The lure views' collision counts the angler's boat: the camera behind
  /// a lure near the boat would otherwise sit in the hull.
  bool collisionCountsBoat = false;

  // What the last update's shakes and impact added to the position and took
  // from the pitch. While the camera stays where it is, the next update takes
  // them back first, so a shake or impact leaves no lasting offset; a new
  // placement (setCamera) starts from none.
  CVector appliedOffset = {0, 0, 0};
  float appliedPitch = 0.0f;
  /// Puts the camera at once at spot and turns it to look at the subject.
  void placeLookingAtSubject(const CVector& spot);
};

constexpr int32_t kGameViewCount = 2;
/// The two player views.
extern CGameView g_gameViews[kGameViewCount];
/// Declares the CGameView script class, its methods and "@CGameView gMainView".
void registerGameViewScriptTypes();
