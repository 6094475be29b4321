#pragma once

// CPhysicsObjectBase: an actor whose shape, mass, collision, sounds and
// breakage come from one object definition of a ".phys2b" definition set.
// It owns one rigid body in the physics manager's main world, one geom per
// geom description of the definition (null once destroyed) and up to four
// joints. The object is divided into chunks with health, damage stages and
// neighbours; damaged chunks change stage, destroyed chunks vanish or turn
// into debris, and groups of chunks cut off from the rest become physics
// objects of their own (physics_object_damage.cpp). Damage, death and
// debris are mirrored to the other machines of a session by three packets
// (physics_object_net.cpp).
//
// Definition records as this class reads them: a chunk's anchor kind is its
// value N, its whole-object index value D, its stage count value F; a body
// record is a chunk part (its kind the part type, kBodyKindNoChunk = 5 no
// chunk, its third value the stage shown); of a definition, value A is the
// full health, a mass above 1.0 keeps geom category 16384 out of the collide
// bits, and value B non-negative lets a broken-off chunk turn into debris.
// Of a property record, sounds 1 to 4 are the break, slide, roll and bump
// sounds, effect 1 the break effect, value I the impact threshold and the
// contact value the impact damage scale.
//
// CPhysicsObject is the game's concrete class: it adds the chunk-created
// script event and the script method "addVelocity"
// (physics_object_script.cpp).
//
// Units: feet, seconds, radians. Main thread only; postStep and the force
// callback run inside the physics step, which never overlaps the frame's
// actor updates.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/core/qx_array.h"
#include "base/math/vector.h"
#include "gamebase/game_actor.h"
#include "physics/actor_physics.h"
#include "physobj/joint_data.h"
#include "base/text/property_value.h"
#include "script/event_command.h"

struct rbxBody;
struct rbxGeom;
struct rbxJoint;
struct SPhysicsObjectDef;
class CPhysicsObjectDefSet;
class CPhysicsObjectProperties;
class IPhysicsPartDisplayList;
class CPacketRegistry;

/// Part flag values besides a part's own flag word.
constexpr uint32_t kPartFlagAbsent = 0;
constexpr uint32_t kPartFlagRemoved = 4;
constexpr uint32_t kPartFlagHidden = 8;
constexpr uint32_t kPartFlagDrawn = 1;
constexpr uint32_t kPartFlagColliding = 2;

/// Chunk marks of the damage and split walks.
constexpr uint32_t kChunkMarkCandidate = 0;
constexpr uint32_t kChunkMarkOut = 1;
constexpr uint32_t kChunkMarkStays = 2;
constexpr uint32_t kChunkMarkLeaves = 4;
constexpr uint32_t kChunkMarkQueued = 8;

/// Actor flag bits the object uses.
constexpr uint32_t kPhysicsObjectFlagHasDefinition = 0x4;
constexpr uint32_t kPhysicsObjectFlagProcess = 0x8;

/// Geom category of physics objects; the collide bit some definitions drop.
constexpr uint32_t kPhysicsObjectCategory = 4;
constexpr uint32_t kPhysicsObjectHeavyBit = 16384;

/// Most joints one object holds.
constexpr int32_t kPhysicsObjectMaxJoints = 4;
/// Most chunks a damage flood queues.
constexpr int32_t kDamageFloodQueueSize = 100;

struct SPhysicsChunkState {
  uint16_t alive = 0;
  uint16_t stage = 0;
  float health = 0.0f;
};

class CPhysicsObjectBase : public CActor {
 public:
  CPhysicsObjectBase();
  ~CPhysicsObjectBase() override;

  // ------------------------------------------------ operations of the actor
  CEntityClassType* getClassType() const override;
  void setEnabled(bool enable) override;
  bool moveTo(const CVector* position, const CMatrix* rotation) override;
  bool warpTo(const CVector& position, const CMatrix& rotation) override;
  /// Base set-up, the definition by name when one is named, flag 4, the
  /// physics, the break event and the processing flag; the body starts
  /// disabled.
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  void deactivate(int32_t reason) override;
  /// With a set flag, asks the material of every model part the definition
  /// references to load its textures; a clear flag changes nothing.
  void precacheTextures(uint8_t flag) override;
  /// Passes the value to the material of every referenced model part.
  void setTextureCacheState(int32_t value) override;
  int32_t addToDisplayList(IDisplayList* list) override;
  bool collidesWith(ICollisionQuery* query) override;
  /// Damage to the chunks (physics_object_damage.cpp); false only when the
  /// base refuses it.
  bool getHurt(SDamageInfo* damage) override;
  /// Contact damage and contact sounds.
  bool onContacts(int32_t count, SHitInfo* records) override;
  IActorBody* getBody(int32_t part) override;
  /// The centre of mass in the object's frame.
  void getCenterOfMass(CVector& out) override;
  /// Adds the impulse (and its torque about the centre of mass) for the next
  /// physics sub-step and wakes the object.
  void addImpulse(const CVector& impulse, const CVector& point) override;
  void addImpulseNoPoint(const CVector& impulse);
  /// Level geometry changed within radius of centre: an object whose local
  /// bounds the sphere touches wakes, so it does not hang asleep where a
  /// piece of the level it rested on has gone.
  void onWorldChanged(const CVector& centre, float radius) override;

  // ------------------------------------------------ operations it adds
  virtual bool needsProcessing();
  /// The tag's transform from the first model of the set that has it.
  virtual bool findTagTransform(const char* tagName, CXform& out);
  virtual void addFadeHook(IPhysicsPartDisplayList& list, void* record);
  /// Fills force and torque with the accumulated impulses over step and
  /// clears them.
  virtual void takeAccumulatedForces(CVector& force, CVector& torque, float step);
  virtual void onChunkCreated(CPhysicsObjectBase* created, const SDamageInfo* damage);
  virtual void die();
  virtual bool answersSegmentQueries();
  virtual void postStep();
  virtual void recomputeMass();
  /// A joint to another actor (or the world); null when all four slots are
  /// used, for a hinge-2 without another actor or another actor without a
  /// body. Fatal: a type outside 0..6, a failed creation.
  virtual rbxJoint* addJoint(const SJointData& data);
  virtual void removeJoint(rbxJoint* joint);
  virtual void removeAllJoints();

  // ------------------------------------------------ the rest
  /// Enables the body (and registers its geoms with the sweep space) unless
  /// it is locked or already enabled.
  void wakeUp();
  /// Hit points and stages from the chunk health, part flags, anchoring,
  /// bounds and the body state; fires the break event when health runs out.
  void refreshChunks();
  void computeMass();
  /// The geoms of the definition on a new body; false with the reason.
  bool buildPhysics(String& error);
  void releasePhysics();

  /// Uses def as it is: the object no longer loads a definition by name.
  void setDefinition(SPhysicsObjectDef* def) {
    m_def = def;
    m_definitionName = "";
  }
  SPhysicsObjectDef* getDefinition() const { return m_def; }
  void setDefinitionName(const char* name) { m_definitionName = name; }
  const CPhysicsObjectProperties* getProperties() const;

  rbxBody* getRigidBody() const { return m_body; }
  int32_t getGeomCount() const { return m_geoms.count(); }
  rbxGeom* getGeom(int32_t index) const { return m_geoms[index]; }
  int32_t getChunkCount() const { return m_chunkStates.count(); }
  SPhysicsChunkState& chunkState(int32_t index) { return m_chunkStates[index]; }
  int32_t getPartCount() const { return m_partFlags.count(); }
  uint32_t getPartFlag(int32_t index) const { return m_partFlags[index]; }
  float getHitPoints() const { return m_hitPoints; }
  float getAccumulatedDamage() const { return m_accumulatedDamage; }
  float getFadeTimer() const { return m_fadeTimer; }
  void setFadeTimer(float seconds) { m_fadeTimer = seconds; }
  float getFade() const { return m_fade; }
  void setFade(float fade) { m_fade = fade; }
  bool isAnchored() const { return m_anchored != 0; }
  int32_t getRollGeom() const { return m_rollGeom; }
  int32_t getContactState() const { return static_cast<int32_t>(m_contactState); }
  const CVector& getAccumulatedForce() const { return m_force; }
  const CVector& getAccumulatedTorque() const { return m_torque; }
  rbxJoint* getJoint(int32_t slot) const { return m_joints[slot]; }
  CEventCommand& getBreakEvent() { return m_breakEvent; }
  uint32_t getSlideSound() const { return m_slideSound; }
  uint32_t getRollSound() const { return m_rollSound; }
  uint32_t getBumpSound() const { return m_bumpSound; }
  float getRollTimer() const { return m_rollTimer; }

  /// Registers the class entries of CPhysicsObjectBase and CPhysicsObject
  /// with the CPhysicsObject factory, the packet classes and the factory
  /// hooks of the object-factory sync. Once at start-up.
  static void registerClass();

  static CEntityClassType& s_classType;

  // Damage (physics_object_damage.cpp).
  bool distributeDamage(SDamageInfo* damage);
  void splitOff(const SDamageInfo* damage);
  void breakOffChunk(int32_t chunk, const SDamageInfo* damage);
  void separateChunks();
  void gibAll(SPhysicsObjectDef* def, const SDamageInfo* damage);
  void gibChunk(SPhysicsObjectDef* def, int32_t chunk, const SDamageInfo* damage);

  // Replication (physics_object_net.cpp).
  void sendUpdate(bool recomputeMassFlag);
  void sendDie();
  void sendGibObject();
  /// Applies an update's first count entries (clamped to the chunk count).
  void applyUpdate(int32_t count, const uint16_t* alive, const float* health, bool recomputeMassFlag);

 protected:
  void updateBodyState();
  void updateBounds();
  void setupGeomCallbacks();
  void syncBodyToActor();
  void resetMotion();
  rbxJoint* createJoint(const SJointData& data);

  static void postStepCallback(void* data);
  static void forceCallback(void* data, float* force, float* torque, float step);

  String m_definitionName;
  QXArray<SPhysicsChunkState> m_chunkStates;
  QXArray<uint32_t> m_partFlags;
  SPhysicsObjectDef* m_def = nullptr;
  QXArray<rbxGeom*> m_geoms;
  float m_fade = 1.0f;
  bool m_goTransparent = true;
  float m_hitPoints = 0.0f;
  float m_accumulatedDamage = 0.0f;
  float m_fadeTimer = 0.0f;
  uint32_t m_bumpSound = 0;
  uint32_t m_slideSound = 0;
  uint32_t m_rollSound = 0;
  rbxBody* m_body = nullptr;
  rbxJoint* m_joints[kPhysicsObjectMaxJoints] = {};
  uint32_t m_anchored = 0;
  int32_t m_rollGeom = -1;
  float m_rollTimer = 0.0f;
  uint32_t m_contactState = 0;
  CEventCommand m_breakEvent;
  CVector m_force{0, 0, 0};
  CVector m_torque{0, 0, 0};
  CVector m_centerOfMass{0, 0, 0};
  CPhysicsBodyView m_bodyView;
  /// The geom the last hit record was given (valid while the geom lives).
  CPhysicsGeomView m_hitGeomView;
  bool m_postStepMoving = false;
};

class CPhysicsObject : public CPhysicsObjectBase {
 public:
  /// The chunk-created event as a property (type code 9) sees it.
  class CChunkCreatedEvent : public CEventCommand, public IPropertyEventBinding {
   public:
    CChunkCreatedEvent() : CEventCommand(kPrototype, 8) {}
    void setFunctionName(const char* declaration) override { CEventBase::setFunctionName(declaration); }
    const char* getFunctionName() const override { return CEventBase::getFunctionName(); }
    static constexpr const char* kPrototype =
        "void <actor>_chunkCreated(@CPhysicsObject physicsActor, @CPhysicsObject chunk)";
  };

  /// A placed object with no definition named is a green 50-gallon drum.
  CPhysicsObject() { setDefinitionName("50Gallondrumgreen.phys2"); }

  CEntityClassType* getClassType() const override;
  /// The base set-up, then the chunk-created event must resolve (its error
  /// text is the set-up's).
  bool setup(String& error, CStrList* warnings) override;
  /// Hands this object's handler to the chunk, runs the base handling and
  /// fires the event with (this object, the chunk).
  void onChunkCreated(CPhysicsObjectBase* created, const SDamageInfo* damage) override;
  /// While the object is undamaged and its properties' damage threshold
  /// (the first value the property record adds, valueJ) is above 0, hits are
  /// held back (one damage id counts once) until their sum passes the
  /// threshold; then one hit of the whole sum with a new id goes to the base.
  /// Otherwise the hit goes to the base unchanged.
  bool getHurt(SDamageInfo* damage) override;

  /// Velocity times the mass as an impulse (with its torque about the centre
  /// of mass when a world point is given), after waking the object.
  void addVelocity(const CVector& velocity, const CVector* worldImpactPos);

  CChunkCreatedEvent chunkCreatedEvent;
  /// Damage held back while the object is undamaged (only grows).
  float accumulatedDamage = 0.0f;

  /// The class entry's "chunkCreatedEvent" property, the script classes and
  /// the script method (physics_object_script.cpp).
  static void registerGameClass();
  static CEntityClassType& s_classType;
};

/// Creates an object of the definition at the placement: an actor of the
/// class (default "CPhysicsObject") named "TPO%d" by the counter, registered
/// with the game, moved there, set up (failure is fatal), flagged 0x40,
/// woken and handed to the object-factory sync with the split source. Null
/// when the class cannot be made or is no physics object.
CPhysicsObjectBase* createPhysicsObject(SPhysicsObjectDef* def, const CVector& position, const CMatrix& rotation,
                                        const char* className = "CPhysicsObject");
/// The counter behind the "TPO%d" names (the game resets it per level).
void resetPhysicsObjectCounter();
int32_t getPhysicsObjectCounter();

/// The object a split is taking geoms from (set around the creation of the
/// new object); null otherwise.
void setPhysicsObjectCreateOwner(CPhysicsObjectBase* owner);
CPhysicsObjectBase* getPhysicsObjectCreateOwner();

/// The word a collision query's classFlag holds to skip an actor's attached
/// objects: the actor's entity handle, slot in the low half, serial above.
uint32_t physicsQueryClassWord(const CActorBase* actor);

/// Enters the die, gibObject and update packet classes in a registry.
void registerPhysicsObjectPackets(CPacketRegistry& registry);
/// Installs the object-factory sync's hooks for physics objects.
void installPhysicsObjectFactoryHooks();

/// The object as a physics object when its class is one; null otherwise.
CPhysicsObjectBase* asPhysicsObject(CEntity* entity);
