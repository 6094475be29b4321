#pragma once

// CCastReelController: the physics-and-rules core of one fishing rod. It
// moves the lure while it flies after a cast, while it is retrieved through
// the water, while a snagged lure is worked free and while a hooked fish is
// fought. It owns no actor: the rod creates one when it is set up, feeds it
// the angler's input every frame, calls update and relays its queries
// (tension, retrieve state, loss) to the angler, the fish and the HUD.
//
// The retrieve frame: forward is the horizontal unit vector from the angler
// to the lure, side = (forward.z, 0, -forward.x); the rod target point lies
// 6.5 ft along the angler's facing from its position. The steering gain, the
// glide angular velocity and the lure position of the previous retrieve step
// belong to each controller (a second rod never reads the first's lure).
//
// The fight (state 4) is the fish-on model (fish_on.h) the controller owns:
// it hands the model one frame record per step and reads its tension, loss
// and landing answers.
//
// Feet, seconds, feet per second; main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "fishing/fish_on.h"
#include "fishing/point_mass.h"
#include "fishing/tug_filter.h"

class CLine;
class CLure;
class CItemLure;

/// What the tackle reads of the angler holding the rod. The angler actor
/// fills it when it lands; tests use a small stand-in.
class ICastHolder {
 public:
  virtual ~ICastHolder() = default;
  /// Feet, world space.
  virtual CVector getHolderPosition() const = 0;
  /// Horizontal unit facing direction.
  virtual CVector getHolderFacing() const = 0;
  /// The holder is a hero (player) angler: rumbles go to its pad.
  virtual bool isHeroHolder() const = 0;
  /// Controller slot 0-3 of the hero's pad.
  virtual int32_t getPadSlot() const { return 0; }
  /// The hero's drag setting, 1 to 5.
  virtual int32_t getDragSetting() const { return 1; }
  /// The angler is in its claiming state (lifting a landed fish).
  virtual bool isClaiming() const { return false; }
  /// The cast just released was a perfect one.
  virtual bool hasPerfectCast() const { return false; }
  /// Where the cast just released was aimed: the point on the water it was
  /// launched at. False for a holder that aims no casts.
  virtual bool getCastAim(CVector& aim) const = 0;
};

/// The equipped lure item's motion values 0-9 and its four special flags,
/// copied at each cast. 44 bytes.
struct SLureMotion {
  float floatForce = 0.0f;       ///< > 0 floats; <= 0 constant vertical speed unreeled
  float floatLevel = 0.0f;       ///< height to the surface a floater settles at
  float diveSpeed = 0.0f;        ///< ft/s toward the dive target while reeled
  float diveDepthSlow = 0.0f;    ///< height to the surface at the slowest reel
  float diveDepthFast = 0.0f;    ///< height to the surface at the fastest reel
  float directPullRange = 0.0f;  ///< feet beyond the 7-ft reach of the straight pull
  float sideTugSpeed = 0.0f;
  float tugPull = 0.0f;
  float actionDecay = 0.0f;  ///< ft/s lost per second
  float motion9 = 0.0f;      ///< the base animation rate (not read here)
  uint8_t flags[4] = {0, 0, 0, 0};  ///< drop-shot, glide, hop, no direct pull

  bool dropShot() const { return flags[0] != 0; }
  bool glide() const { return flags[1] != 0; }
  bool hop() const { return flags[2] != 0; }
  bool noDirectPull() const { return flags[3] != 0; }
  /// Copies the item's motion values and flags.
  void copyFrom(const CItemLure& item);
};
static_assert(sizeof(SLureMotion) == 44, "eleven 32-bit words");

class CCastReelController {
 public:
  enum : int32_t { kIdle = 0, kFlight = 2, kRetrieve = 3, kFishOn = 4, kSnagged = 5 };

  static constexpr float kReach = 7.0f;           ///< feet the angler reaches
  static constexpr float kRodTargetAhead = 6.5f;  ///< rod target along the facing
  static constexpr float kGravity = 32.0f;
  static constexpr float kTensionRate = 0.5f;  ///< tension change per second at most
  static constexpr float kSnagWait = 0.4f;
  static constexpr int32_t kSnagReversals = 8;
  static constexpr float kSnagPushSpeed = 0.25f;
  static constexpr float kHangLength = 1.05f;
  static constexpr float kRetrieveGrace = 0.5f;
  /// The steering gain of most lures and the one of the lure named below.
  static constexpr float kSteeringGain = 4.0f;
  static constexpr float kSlowSteeringGain = 2.0f;
  static constexpr const char* kSlowSteeringLure = "Orrinbrook ZQN Yarv Hardbait";

  /// The lure node is the one its CLure embeds (owner set); the tip node
  /// (mass 10) is the rod's. Idle, no fish, creates the tug filter.
  CCastReelController(LureNode* lure, PhysicsNode* tip, CLine* rodLine);
  ~CCastReelController();
  CCastReelController(const CCastReelController&) = delete;
  CCastReelController& operator=(const CCastReelController&) = delete;

  /// Unless raw, the tug filter normalises the stick and writes the tug
  /// flags; the record is then this frame's input.
  void setInput(const SCastInput& in);
  /// The per-frame step by state; lureHome and the published lure depth and
  /// distance follow.
  void update(float dt);
  /// Back to idle: nodes, action, inputs, fish and lureHome cleared.
  void reset();
  /// 3 retrieve, 4 fish on, 5 snagged; anything else answers false and
  /// changes nothing.
  bool setState(int32_t s);
  int32_t getState() const { return state; }
  /// Starts a cast: the lure at the tip node with launchVelocity (ft/s),
  /// motion values copied, the line's cast restarted, the lure placed.
  void startCast(ICastHolder* holder, const CVector& launchVelocity);

  /// -1 (slack) to 1 (breaking): the tension in states 3 and 4 (halved and
  /// limited to 0.5 for an exhausted fish), the snag position in state 5.
  float getTension() const;
  /// State 4: the fight's loss (-1 spat, +1 broke); state 5: the snag's
  /// (+1 freed, -1 lost); otherwise 0.
  int32_t getLossResult() const;
  bool isLureHome() const { return lureHome; }
  /// Feet beyond the 7-ft reach: along forward, or horizontally in state 4;
  /// never below 0.
  float getLureDistance() const;
  /// getLureDistance rounded half away from zero.
  int32_t getLureDistanceFeet() const;
  /// The surface is at most 2.5 ft above the bottom under the lure.
  bool isLureInShallowWater() const;
  /// State 4 with an unlanded fish that is exhausted within a foot, or
  /// liftable.
  bool canLandFish() const;
  /// Cast timing grades by the profile's difficulty: side 0, 1 or 2;
  /// distance -2 to 2. A value on a bound counts as inside.
  static int32_t gradeSideError(float t);
  static int32_t gradeDistanceError(float t);
  /// The eight edges of the two grade windows at the profile's difficulty:
  /// the side window's four, then the distance window's (the cast meter
  /// draws its bands between them).
  static void timingWindowEdges(float edges[8]);

  /// Binds the hooked fish (null clears it) to the fight model; the fish
  /// at once feels the drag toward the rod target.
  void setFish(IHookedFish* hooked);
  /// The fight's frame: retrieve frame recomputed, the model stepped with
  /// this frame's input, then the line's retrieve step and the lure placed.
  void updateFishOn(float dt);

  // ------------------------------------------------ steps and helpers
  void updateFlight(float dt);
  void updateRetrieve(float dt);
  void updateSnagWiggle(float dt);
  /// The tug action of the retrieve, by the first set tug flag.
  void updateTugAction(float dt);
  void updateGlideAction(float dt);
  /// Raises the lure to its floor and lowers it to the surface.
  void clampToWaterAndBottom();
  /// tension moves toward target by at most 0.5 per second.
  void approachTension(float target, float dt);
  /// forward and side from the angler toward the lure.
  void updateRetrieveFrame();
  CVector getRodTarget() const;
  /// Unit vector from the point to the rod target (zero when they meet).
  CVector directionToRod(const CVector& from) const;
  /// Room for steering toward sign(s): 1 at the angler's line, 0 two feet out.
  float steeringRoom(float s) const;
  /// Bottom rise per foot one foot to the lure's left (dir -1) or right.
  float getBottomSlope(float dir) const;
  /// Places the lure model on the node (move check unless skipChecks).
  void placeLure(bool skipChecks);
  /// reel / reel factor while reeling (reel above 0.1), else 0; 0 for a
  /// reel factor of 0 or less.
  float getReelRatio() const;
  /// Rumbles the holder's pad when it is the hero.
  void rumble(float left, float right, float seconds) const;

  ICastHolder* angler = nullptr;
  LureNode* lureNode;
  PhysicsNode* tipNode;
  CVector forward{0, 0, 0};
  CVector side{0, 0, 0};
  int32_t state = kIdle;
  SCastInput input;
  SCastInput previousInput;
  TugFilter* tugFilter;
  SLureMotion motion;
  CVector action{0, 0, 0};
  bool onBottom = false;
  /// The fight: fish, fishPull, lossTimer, lossResult, isSlack, slackLine,
  /// lineForce, lastFishPos and hookedTime live in the model.
  CFishOnModel fishOn;
  int32_t snagResult = 0;
  float snagWait = 0.0f;
  float snagPosition = 0.0f;
  float snagSpeed = 0.0f;
  int32_t snagReversals = 0;
  float tension = 0.0f;  ///< the retrieve's; the fight's is the model's
  CLine* line;
  float retrieveGrace = 0.0f;
  CVector hangOffset{0, 0, 0};
  bool lureHome = false;

  /// The equipped reel's factor (set by the rod from its reel item).
  float reelFactor = 1.0f;
  float steeringGain = kSteeringGain;
  float glideAngularVelocity = 0.0f;
  CVector lastLurePosition{0, 0, 0};
  bool lastLurePositionSet = false;
  /// Sweeps the lure's moves made (for the benchmark).
  int32_t sweepCount = 0;
};

/// Rounds half away from zero.
int32_t roundHalfAway(float v);
