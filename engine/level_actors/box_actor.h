#pragma once

// CBoxActor: the engine's general rigid-body prop. A rigid model simulated
// as one body in the physics manager's main world, with collision geoms
// built from the model (box, sphere, capsule or cylinder around its bounds,
// one geom per collision part, a hull or the collision mesh). It can float
// (a spring-damper lift on its centre of mass, optionally one per top corner
// to keep it upright), plays impact, scrape and tumble sounds and effects,
// can be anchored to the world or another actor and carry three more joints
// (box_actor_joints.cpp), can be carried, saves its body with checkpoints and
// replicates warps over a session (box_actor_class.cpp).
//
// The game's buoys, drifters and the casting power indicator derive from it
// and use onImpact, the non-impact timer, the contact count,
// addCollideFlags and the time channel.
//
// Threads. Everything runs on the main thread except the two body callbacks
// the physics step calls on its jobs: the force callback reads only this
// actor's buoyancy inputs and pending impulses (changed by the main thread
// only between steps), and the contact callback only counts contacts
// atomically and keeps the first qualifying impact of the frame; process
// plays that impact on the main thread.
//
// Units: feet, seconds, radians, pounds for weightLBS.

#include <atomic>
#include <cstdint>

#include "base/core/engine_string.h"
#include "base/math/vector.h"
#include "entity/entity_handle.h"
#include "entity/property_members.h"
#include "gamebase/game_actor.h"
#include "base/core/time_scale.h"
#include "physics/actor_physics.h"
#include "physobj/joint_data.h"
#include "scene/model_actor.h"
#include "scene/model_instance.h"
#include "sound/sound_handle.h"

struct rbxBody;
struct rbxGeom;
struct rbxJoint;
class CGeomContainer;

/// Collide bits every geom of a box actor gets besides odeCollideFlags.
constexpr uint32_t kBoxActorExtraCollideBits = 0x45000;
/// Geom category of box actors.
constexpr uint32_t kBoxActorCategory = 4;
/// Joint table: entry 0 the anchor, 1 to 3 script joints.
constexpr int32_t kBoxActorJointSlots = 4;
/// Bytes the box actor adds to the saved state.
constexpr int32_t kBoxActorStateSize = 96;
/// |u|^2 a contact needs to be an impact (5 feet per second).
constexpr float kBoxActorImpactSpeedSquared = 25.0f;
/// Quiet time between two impact effects, and the tumble hysteresis.
constexpr float kBoxActorEffectInterval = 0.25f;
/// Rolling rate above which the tumble timer runs (30 degrees per second).
constexpr float kBoxActorRollRate = 0.5235988f;

/// One contact handed to onImpact.
struct SBoxImpact {
  CVector position;
  float speedSquared = 0.0f;  ///< |u|^2 of the relative velocity at the contact
  int32_t material = 0;
  CVector otherVelocity;         ///< the other body's linear velocity, zero without one
  CVector otherAngularVelocity;  ///< its angular velocity
  CVector normal;
  SEntityHandle otherActor;  ///< none for the level's geometry
};

class CBoxActor : public CActor {
 public:
  /// The replicated warp: position (3 floats) and rotation (9 floats, row by
  /// row). A received warp with a value that is not finite is dropped.
  class CRPC_warpTo : public CRPC {
   public:
    static constexpr int32_t kArgumentSize = 48;
    explicit CRPC_warpTo(CBoxActor* owner) : CRPC(m_arguments, kArgumentSize), m_owner(owner) {}
    CRPC_warpTo(const CRPC_warpTo&) = delete;
    CRPC_warpTo& operator=(const CRPC_warpTo&) = delete;
    bool execute(const uint8_t* payload) override;
    void record(const CVector& position, const CMatrix& rotation);
    /// False when a value is not finite.
    bool getTarget(CVector& position, CMatrix& rotation) const;

   private:
    CBoxActor* m_owner;
    uint8_t m_arguments[kArgumentSize] = {};
  };

  /// Buoyancy settings.
  struct SBuoyData {
    int32_t enabled = 0;
    int32_t side = 0;  ///< 1: keep upright
    float waterline = 0.0f;
  };

  CBoxActor();
  ~CBoxActor() override;

  // ------------------------------------------------ actor operations
  CEntityClassType* getClassType() const override;
  uint32_t getClassSize() const override;
  /// The legacy keys "impactSfxFilename", "scrapeSfxFilename" and
  /// "tumbleSfxFilename" name the three sounds; "hAnchorActor" is resolved
  /// at once into the anchor record.
  bool parseProperty(const char* key, CInStream* value, String& error) override;
  bool moveTo(const CVector* position, const CMatrix* rotation) override;
  bool warpTo(const CVector& position, const CMatrix& rotation) override;
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  void activate() override;
  void deactivate(int32_t reason) override;
  int32_t addToDisplayList(IDisplayList* list) override;
  bool collidesWith(ICollisionQuery* query) override;
  bool getHurt(SDamageInfo* damage) override;
  bool isCarryable() override;
  /// Wakes the actor when the point lies within radius of its bounds.
  void onWorldChanged(const CVector& point, float radius) override;
  void onPickedUp(CActorBase* carrier) override;
  void onDropped(const CVector* velocity) override;
  const char* getCarryTagName(int32_t slot) override;
  void attachNotify() override;
  void positionAttached(const CXform& parentTransform) override;
  int32_t getStateSize() override;
  bool saveState(COutStream* output) override;
  bool loadState(CInStream* input, String& error) override;
  IActorBody* getBody(int32_t part) override;
  void getCenterOfMass(CVector& out) override;
  void setVelocity(const CVector& velocity) override;
  void addImpulse(const CVector& impulse, const CVector& point) override;
  IActorModel* getModelInstance() override;
  void detachMe() override;
  CActorBase* whoIsCarryingMe() override;
  void getInertialVelocity(CVector& out) override;

  // ------------------------------------------------ operations it adds
  /// A hook with no behaviour in the engine.
  virtual void boxHook(void* first, void* second, void* third);
  /// Plays the impact or scrape effect of a contact (main thread).
  virtual void onImpact(const SBoxImpact& record);
  virtual void addVelocity(const CVector& delta);
  virtual void createAnchorJoint();
  /// The joint in the first free entry of 1 to 3; null when all are used.
  virtual rbxJoint* addJoint(const SJointData& data);
  virtual void removeJoint(rbxJoint* joint);
  virtual void immobilize();
  virtual void mobilize();
  /// The body's post-step callback: the actor follows its body.
  virtual void syncFromBody();
  virtual void releasePhysics();
  virtual void getWorldCenterOfMass(CVector& out);
  virtual void setMyBoundingBox();
  virtual void setComToBoundsCenter();

  // ------------------------------------------------ reached from scripts
  void setPhysicsActive(bool active);
  bool removeAnchor();
  bool enableAnchor(bool enable);
  void addForceFromActor(float force, CActorBase* other);
  void addForceFromActorAtPos(float force, CActorBase* other);

  // ------------------------------------------------ for derived classes
  void addCollideFlags(uint32_t bits);
  void removeCollideFlags(uint32_t bits);
  void copyProperties(const CBoxActor& other);
  void setBuoyancy(bool enabled, int32_t side, float waterline);
  /// The force that brings the body to target within one step.
  void forceForVelocity(const CVector& target, CVector& out);
  void addVelocity(float x, float y, float z) { addVelocity(CVector(x, y, z)); }
  void setVelocity(float x, float y, float z) { setVelocity(CVector(x, y, z)); }

  /// The force and torque of one sub-step of h seconds (buoyancy, then the
  /// pending impulses over h, which are cleared). Physics jobs.
  void computeForces(float h, CVector& force, CVector& torque);
  /// Counts a contact and keeps the frame's first qualifying impact.
  /// Physics jobs.
  void onGeomContacts(rbxGeom* geom, rbxContactBlock* block);

  rbxBody* getRigidBody() const { return body; }
  CGeomContainer* getGeoms() const { return geoms; }
  rbxJoint* getJoint(int32_t slot) const { return joints[slot]; }
  int32_t getContactCount() const { return contactCount.load(std::memory_order_relaxed); }
  CActorBase* getAnchorActor() const;
  bool hasPendingImpact() const { return m_impactPending.load(std::memory_order_acquire) == 2; }

  /// Class entry, properties, script class and methods; once at start-up,
  /// after CActor and the joint data types (box_actor_class.cpp).
  static void registerClass();
  static CEntityClassType& s_classType;

  // Fields, in the order the level data and saved state know them.
  CRPC_warpTo warpCall{this};
  CModelInstance modelInstance;
  int32_t mobile = 1;
  int32_t isHeavy = 0;
  int32_t castShadows = 1;
  float nonImpactTimer = 0.0f;
  float tumbleTimer = 0.0f;
  std::atomic<int32_t> contactCount{0};
  rbxJoint* joints[kBoxActorJointSlots] = {};
  rbxJoint* carryJoint = nullptr;
  rbxBody* body = nullptr;
  CGeomContainer* geoms = nullptr;
  int32_t simMaterial = 0;
  int32_t activeFlag = 1;
  SEntityHandle carrier;
  float weightLBS = 32.0f;
  int32_t groundType = 0;
  int32_t geomType = 1;
  int32_t anchorType = 0;
  CVector bAnchorPos{0, 0, 0};
  SJointData anchorJointData;
  SEntityHandle hAnchorActor;
  CVector comOffset{0, 0, 0};
  SBuoyData buoyData;
  STimeChannelRef timeChannel;
  int32_t anchorCreated = 0;
  HSound impactHandle;
  HSound scrapeHandle;
  HSound tumbleHandle;
  uint32_t tumbleInstance = 0;
  String impactSound;
  String scrapeSound;
  String tumbleSound;
  String impactPfxFilename;
  String scrapePfxFilename;
  int32_t obsType = 0;
  /// Collide mask of the geoms (set-up adds kBoxActorExtraCollideBits). The
  /// level's geometry is category 1, which the default 0x50D6 leaves out: a
  /// box meant to land on the level is authored with bit 1 set.
  uint32_t odeCollideFlags = 0x50D6;
  CVector pendingImpulse{0, 0, 0};
  CVector pendingAngularImpulse{0, 0, 0};

 protected:
  friend struct SBoxActorScript;
  bool enableBodyAndGeoms();
  void disableBodyAndGeoms();
  /// Enables a disabled body with its geoms, registers it with the sweep
  /// space again and keeps it awake.
  void wakeBody();
  void placeBody();
  void zeroMotion();
  rbxJoint* createJoint(const SJointData& data);
  /// The fatal-error texts of a request a box actor cannot build (a kind
  /// outside 0 to 4; anchor type 2 without an actor): false with the text.
  /// Level data ends in the fatal error, scripts get the text as their error.
  bool checkJointRequest(const SJointData& data, String& error) const;
  bool checkAnchorRequest(String& error) const;
  void destroyJoint(rbxJoint*& joint);
  rbxBody* bodyOfActor(CActorBase* actor) const;
  void addBuoyancy(float h, CVector& force, CVector& torque);
  void updateTumble(float dt);

  static void postStepCallback(void* data);
  static void forceCallback(void* data, float* force, float* torque, float step);
  static void contactCallback(void* data, rbxGeom* geom, void* block);

  CPhysicsBodyView m_bodyView;
  CRigidActorModel m_modelView{modelInstance};
  /// 0 none, 1 being written by a physics job, 2 ready for process.
  std::atomic<int32_t> m_impactPending{0};
  SBoxImpact m_pendingImpact;
};

/// The actor as a box actor when its class derives from "CBoxActor".
CBoxActor* asBoxActor(CEntity* entity);
