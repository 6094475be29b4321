#pragma once

// CActorBase: the base of every object placed in a level (fish, anglers,
// boats, props, triggers, menu stations, camera paths).
//
// It adds to CEntity a name, a create status (enabled or not), a position
// and orientation kept in step with a rotation matrix, local bounds with a
// world bounds centre and sphere radius, the attach tree (an actor may follow
// a parent actor, optionally at a tag of the parent's model), resting (an
// actor lying on another is carried when the other moves), a damage filter
// event, replicated position, orientation and warp call, and a 128-byte
// saved state. The game base creates actors by class name, links them into
// its actor list, sets them up (runSetup) and calls think / processMembers
// and process each frame while they are active.
//
// The virtual operations keep a fixed slot order (derived classes in every
// subsystem override them by slot): the ten of CEntity, then those declared
// below in order, 82 in all.
//
// Units: positions in feet, angles in radians, times in seconds.
// Threads: main thread only.

#include <cstdint>

#include "base/math/angles.h"
#include "base/math/bounding_box.h"
#include "base/core/engine_string.h"
#include "base/core/render_stats.h"
#include "base/math/matrix.h"
#include "base/text/property_value.h"
#include "base/math/vector.h"
#include "base/math/xform.h"
#include "entity/entity.h"
#include "entity/property_members.h"
#include "script/event_command.h"

class CStrList;
class ICollisionQuery;
class IActorBody;
class IActorModel;
class IContactSet;
class IDisplayList;
struct SDamageInfo;
struct SHitInfo;

/// Bits of the actor flags.
constexpr uint32_t kActorFlagListedForView = 0x1;
/// Collision queries test the actor (and may list it to ignore).
constexpr uint32_t kActorFlagCollidable = 0x4;
constexpr uint32_t kActorFlagInActiveSet = 0x8;
constexpr uint32_t kActorFlagActive = 0x10;
constexpr uint32_t kActorFlagAlwaysNear = 0x20;
constexpr uint32_t kActorFlagNetworkMade = 0x40;
constexpr uint32_t kActorFlagFrozen = 0x80;
constexpr uint32_t kActorFlagDeleteRequested = 0x100;

/// Values of createStatus.
constexpr int32_t kActorCreated = 0x78A123;
constexpr int32_t kActorNotCreated = 0x6F3874E;
constexpr int32_t kActorDestroyed = 0x495FD67;

/// Indexes of CActorBase's property records (every actor class inherits
/// them first).
constexpr int32_t kActorPropertyName = 0;
constexpr int32_t kActorPropertyPos = 3;
constexpr int32_t kActorPropertyOrient = 4;
constexpr int32_t kActorPropertyWarp = 5;

/// Setup states.
constexpr int32_t kActorSetupFailed = -1;
constexpr int32_t kActorNotSetUp = 0;
constexpr int32_t kActorInSetup = 1;
constexpr int32_t kActorSetUp = 2;

/// Longest actor name is kActorNameSize - 1 characters.
/// False for a position with a component outside the world's limits
/// (+-99999.9 feet) or not a number.
bool isValidWorldPosition(const CVector& p);

constexpr int32_t kActorNameSize = 32;
/// Bytes of CActorBase's saved state.
constexpr int32_t kActorBaseStateSize = 128;
/// Capacity of an actor's room list.
constexpr int32_t kActorMaxRooms = 8;
/// Most tag positions getTagCount may write.
constexpr int32_t kActorMaxTags = 64;


/// A move handed to CActorBase::applyMoveCommand.
struct SMoveCommand {
  static constexpr uint32_t kStopResting = 0;
  static constexpr uint32_t kWarp = 1;

  uint32_t kind = kStopResting;
  CVector moverNewPosition = {0, 0, 0};  ///< the supporting actor's new position
  CVector resultPosition = {0, 0, 0};    ///< where the moved actor goes
  CMatrix resultRotation;                ///< and its new rotation
};

class CActorBase : public CEntity {
 public:
  /// Ring of the last four replicated positions.
  class Cpos_NetHistory : public TNetworkHistory<CVector> {};
  /// Ring of the last four replicated orientations (Euler angles).
  class Corient_NetHistory : public TNetworkHistory<CEulerAngles> {};
  /// The replicated warp: its 48 argument bytes are the position (three
  /// f32) and the rotation matrix (nine f32, row by row).
  class CRPC_warpTo : public CRPC {
   public:
    static constexpr int32_t kArgumentSize = 48;
    explicit CRPC_warpTo(CActorBase* owner) : CRPC(m_arguments, kArgumentSize), m_owner(owner) {}
    CRPC_warpTo(const CRPC_warpTo&) = delete;
    CRPC_warpTo& operator=(const CRPC_warpTo&) = delete;
    /// Copies the arguments, raises the replication counter, warps the
    /// owner there and lowers the counter; answers warpTo's result.
    bool execute(const uint8_t* payload) override;
    /// Copies a warp's target into the arguments.
    void record(const CVector& position, const CMatrix& rotation);
    void getTarget(CVector& position, CMatrix& rotation) const;

   private:
    CActorBase* m_owner;
    uint8_t m_arguments[kArgumentSize] = {};
  };
  /// The damage filter event as a property (type code 9) sees it.
  class CDamageFilterEvent : public CEventCommand, public IPropertyEventBinding {
   public:
    CDamageFilterEvent() : CEventCommand(kPrototype, 8) {}
    void setFunctionName(const char* declaration) override { CEventBase::setFunctionName(declaration); }
    const char* getFunctionName() const override { return CEventBase::getFunctionName(); }
    static constexpr const char* kPrototype = "void <actor>_preGetHurt(@CActor actor, @SDamageInfo damage)";
  };

  // ------------------------------------------------ virtual operations, slot order

  CEntityClassType* getClassType() const override;
  bool writeProperties(CWriter* writer, String& error) override;
  /// createStatus: an integer, below 1 not created, else created.
  bool parseProperty(const char* key, CInStream* value, String& error) override;
  /// createStatus: "1" when created, else "0".
  bool formatProperty(const char* key, COutStream* output, String& error) override;
  /// Unlinks from the BSP, the attach tree, resting and the game's lists;
  /// createStatus := destroyed.
  ~CActorBase() override;

  /// Enables (created) or disables (not created, inactive, unlinked, no
  /// resting) the actor.
  virtual void setEnabled(bool enable);
  /// Moves to position and / or rotation (either may be null). A position
  /// outside +-99999.9 is fatal for an actor without a body and diverted
  /// below the world for one with a body.
  virtual bool moveTo(const CVector* position, const CMatrix* rotation);
  /// Moves as moveTo, recording the warp for the network and leaving any
  /// actor it rested on. True also when nothing needed to move.
  virtual bool warpTo(const CVector& position, const CMatrix& rotation);
  /// Runs once after the properties have been read; false with a reason.
  virtual bool setup(String& error, CStrList* warnings);
  virtual void process(float frameTime);
  virtual void think(float frameTime);
  /// Applies the replicated values on a network copy.
  virtual void processMembers(float frameTime);
  virtual void activate();
  virtual void deactivate(int32_t reason);
  virtual int32_t getPriority();
  virtual void freeze();
  virtual void unfreeze();
  virtual void updateBounds();
  virtual int32_t getPlayerIndex();
  virtual void setPlayerIndex(int32_t index);
  virtual void precacheTextures(uint8_t flag);
  virtual void setTextureCacheState(int32_t value);
  /// Adds the actor's primitives; answers how many (0 here).
  virtual int32_t addToDisplayList(IDisplayList* list);
  /// Called back when the actor's display-list primitive is drawn.
  virtual void drawGizmo(void* renderContext, void* userData);
  /// Height of the floor below the actor (a segment from 2 above straight
  /// down 100).
  virtual float findFloorHeight();
  /// Tests a query against the actor: only queries of shape kind 7.
  virtual bool collidesWith(ICollisionQuery* query);
  /// Applies the impulses of the records whose use flag is set, then tells
  /// onContacts.
  virtual void processContacts(int32_t count, SHitInfo* records);
  /// Calls the damage filter event when created; always true.
  virtual bool getHurt(SDamageInfo* damage);
  /// The impulse of a contact; false when there is none.
  virtual bool computeContactImpulse(const SHitInfo& record, CVector& impulse);
  /// Queues a record whose use flag is set with the game base.
  virtual bool reportContact(const SHitInfo& record);
  virtual bool onContacts(int32_t count, SHitInfo* records);
  virtual bool isCarryable();
  /// The level changed near the actor (a room part switched within radius of
  /// centre, feet): bodies resting there wake up. Nothing here.
  virtual void onWorldChanged(const CVector& centre, float radius);
  /// Carrying hooks of derived classes; nothing here.
  virtual void carryHookB(void* first, void* second);
  virtual void carryHookC(void* first, void* second);
  virtual void carryHookD(void* argument);
  /// The carrier took this actor into one of its carry slots.
  virtual void onPickedUp(CActorBase* carrier);
  /// The carrier let go; velocity (feet per second, world space) is null
  /// when the drop hands over none. Nothing here.
  virtual void onDropped(const CVector* velocity);
  virtual void carryHookE(void* first, void* second);
  /// The carrier's model tag this actor wants to sit on when carried in
  /// carry slot `slot`; "unknown" here.
  virtual const char* getCarryTagName(int32_t slot);
  /// Makes child follow this actor, keeping its present placement relative
  /// to it. Circular attachment is fatal.
  virtual void attachActor(CActorBase* child);
  virtual void attachNotify();
  virtual void detachNotify(CActorBase* child);
  /// Places this attached child for its parent's world transform.
  virtual void positionAttached(const CXform& parentTransform);
  virtual void restOn(CActorBase* actor, int32_t part);
  virtual void stopResting();
  virtual void applyMoveCommand(const SMoveCommand& command);
  /// Bytes saveState writes (128 here; derived classes add theirs).
  virtual int32_t getStateSize();
  virtual bool saveState(COutStream* output);
  /// Reads what saveState wrote; false with a reason on a short read.
  virtual bool loadState(CInStream* input, String& error);
  virtual IActorBody* getBody(int32_t part);
  virtual void getCenterOfMass(CVector& out);
  virtual void getAngularVelocity(CVector& out);
  virtual void getVelocityAt(CVector& out, const CVector& worldPoint);
  virtual float getMass();
  virtual void setVelocity(const CVector& velocity);
  virtual void addImpulse(const CVector& impulse, const CVector& point);
  virtual void getPos(CVector& out);
  /// Writes the world positions of the model's tags (at most capacity) and
  /// answers how many; 0 here.
  virtual int32_t getTagCount(CVector* positions, int32_t capacity);
  virtual bool isDynamic();
  virtual void getBoundsCenter(CVector& out);
  /// Marks the tag positions with red crosses for the debug views.
  virtual void debugDraw();
  /// Calls the event with the actor as its 4-byte argument block.
  virtual void fireEvent(CEventCommand* event);
  /// Calls the event with {actor, result word}; answers the result word,
  /// -1 when the call fails, 0 when the event is not bound.
  virtual int32_t fireEventWithArg(CEventCommand* event);
  /// Moves another actor onto one of this actor's tags.
  virtual void moveActorToTag(CActorBase* actor, const char* tagName, CXform transform);
  virtual IActorModel* getModelInstance();
  virtual IActorModel* getDeformableModelInstance();
  /// Deletes the actor.
  virtual void destroy();
  virtual int32_t startTrackedEffect(const char* effectName);
  /// Attaches to parent, or detaches for a null parent.
  virtual void attachToActor(CActorBase* parent);
  virtual void detachMe();
  virtual CActorBase* whoIsCarryingMe();
  virtual bool isHidden();
  virtual void getInertialVelocity(CVector& out);
  virtual void positionAttachedActors();
  virtual int32_t startSfxTracked(const char* sampleName);
  /// Stores the radius when it is not negative.
  virtual void setProcessRadius(float radius);

  // ------------------------------------------------ set-up and the game's lists

  /// setup with the setup state around it: -1 and small bounds on failure,
  /// else 2 and setEnabled(created).
  bool runSetup(String& error, CStrList* warnings);
  /// runSetup; failure is fatal.
  void setupOrDie();
  /// Links the actor at the end of the list whose head is at head (after
  /// leaving any list it is in).
  void appendToGameList(CActorBase** head);
  void removeFromGameList();
  CActorBase* getGameListNext() const { return m_gameListNext; }
  /// Asks the game to delete the actor at its next cleanup.
  void requestDelete();

  // ------------------------------------------------ placement

  void moveToEuler(const CVector* position, const CEulerAngles* angles);
  bool warpToEuler(const CVector& position, const CEulerAngles& angles);
  /// Moves / warps to the position and rotation of a transform.
  bool moveToXform(const CXform& transform);
  bool warpToXform(const CXform& transform);
  void setPosition(const CVector& position);
  void setOrient(const CEulerAngles& angles);
  /// The warp call's record step (only in a session of 2 or more hosts and
  /// while replication is not suspended).
  void recordWarp(const CVector& position, const CMatrix& rotation);
  /// The actor's transform from its position and angles.
  void getTransform(CXform& out) const;

  // ------------------------------------------------ attach tree and resting

  static void attachActorToTag(CActorBase* parent, CActorBase* child, const char* tagName, bool keepRelativePosition);
  /// The world transform of one of this actor's model tags (orthonormalised);
  /// false without a model or such a tag.
  bool getTagWorldPos(const char* tagName, CXform& out);
  void dropRestingActors();
  void moveRestingActors(const CVector& oldPosition, const CMatrix& oldRotation);

  CActorBase* getAttachParent() const { return m_attachParent; }
  CActorBase* getFirstAttachedChild() const { return m_firstChild; }
  CActorBase* getNextAttachedSibling() const { return m_nextSibling; }
  const char* getAttachTagName() const { return m_attachTagName.c_str(); }
  const CXform& getAttachTransform() const { return m_attachTransform; }
  void setAttachPositioningOff(bool off) { m_attachPositioningOff = off ? 1 : 0; }
  CActorBase* getRestingOn() const { return m_restingOn; }
  int32_t getRestPart() const { return m_restPart; }
  CActorBase* getFirstRestingActor() const { return m_firstResting; }
  CActorBase* getNextRestingSibling() const { return m_nextResting; }
  bool isRestOnActorValid() const { return m_restOnActorValid; }
  void setRestOnActorValid(bool valid) { m_restOnActorValid = valid; }

  // ------------------------------------------------ bounds

  /// Stores the local box (axes thinner than 0.01 widened to 0.01 about
  /// their centre), the sphere radius, then the bounds centre.
  void setBounds(const CBoundingBox& box);
  /// Bounds centre := position + rotation x local box centre; relinks a
  /// linked actor.
  void updateBoundsCentre();
  const CBoundingBox& getBounds() const { return m_bounds; }
  float getBoundingSphereRadius() const { return m_boundingSphereRadius; }
  const CVector& getBoundsCentre() const { return m_boundsCentre; }
  /// World position of the first tag, else the bounds centre.
  void getAimPoint(CVector& out);

  // ------------------------------------------------ frames of reference

  /// Local to world, world to local, local to inertial (rotation only),
  /// inertial to local, inertial to world (add the position) and world to
  /// inertial. A point with a non-finite component gives the zero vector.
  CVector bodyToWorld(const CVector& point) const;
  CVector worldToBody(const CVector& point) const;
  CVector bodyToInertial(const CVector& point) const;
  CVector inertialToBody(const CVector& point) const;
  CVector inertialToWorld(const CVector& point) const;
  CVector worldToInertial(const CVector& point) const;
  /// The inertial velocity in the actor's local frame.
  void getVelocityFromTransform(CVector& out);

  // ------------------------------------------------ collision and drawing helpers

  /// The query, in the actor's frame, against the local bounding box.
  bool collidesWithModel(ICollisionQuery* query);
  /// The query against a skinned model: segments against its surface, other
  /// shapes against the boxes of its visible parts.
  bool collidesWithDeformableModel(ICollisionQuery* query, IActorModel* model);
  /// The query against each visible tag part's box (12 triangles).
  bool collidesWithModelPartBoxes(ICollisionQuery* query, IActorModel* model);
  /// The same with the model placed by modelToWorld instead of the actor's
  /// transform (a model drawn several times over, as grass pieces).
  bool collidesWithModelPartBoxes(ICollisionQuery* query, IActorModel* model, const CXform& modelToWorld);
  /// The query against each visible tag part's collision tree.
  bool collidesWithModelPartTrees(ICollisionQuery* query, IActorModel* model);
  /// Turns a physics contact set into hit records for the game base.
  void queueGeomContacts(CActorBase* actor, const IContactSet& contacts);
  void pushDisplayListMatrix(IDisplayList* list);
  /// Adds the local bounds as a primitive drawn by drawGizmo. The list keeps
  /// a copy of data when dataSize is above 0, else the pointer.
  int32_t addBoundsToDisplayList(IDisplayList* list, uint32_t flags, int32_t dataSize, void* data,
                                 bool onlyWhenVisible);
  void addBoundsMeshToDisplayList(IDisplayList* list, uint32_t value);
  /// Pushes the actor's placement on the immediate-mode renderer's stack.
  void pushMini3DTransform();

  // ------------------------------------------------ state

  const char* getName() const { return m_name; }
  /// Copies at most 31 characters.
  void setName(const char* name);
  uint32_t getFlags() const { return m_flags; }
  void setFlags(uint32_t flags) { m_flags = flags; }
  uint32_t getCreateStatus() const { return static_cast<uint32_t>(m_createStatus); }
  bool isCreated() const { return m_createStatus == kActorCreated; }
  int32_t getSetupState() const { return m_setupState; }
  int32_t getLevelSection() const { return m_levelSection; }
  /// The level file that created the actor: 0 the main file, n the n-th section.
  void setLevelSection(int32_t section) { m_levelSection = section; }
  const CVector& getPosition() const { return m_pos; }
  const CEulerAngles& getOrient() const { return m_orient; }
  float getProcessRadius() const { return m_processRadius; }
  /// The processing priority getPriority answers (100 unless set): lower
  /// runs first.
  void setPriority(int32_t priority) { m_priority = priority; }
  /// The last value the view's scene collection passed to precacheTextures
  /// (the collection stores it; streaming cinemats read it).
  uint8_t getTextureCacheByte() const { return m_textureCacheByte; }
  void setTextureCacheByte(uint8_t value) { m_textureCacheByte = value; }
  SRenderStats& getRenderStats() { return m_renderStats; }
  CEventCommand& getDamageFilterEvent() { return m_damageFilterEvent; }

  /// 1: the actor stays out of the portal set's BSP (linking unlinks it).
  uint8_t getWorldLinkMode() const { return m_worldLinkMode; }
  void setWorldLinkMode(uint8_t mode) { m_worldLinkMode = mode; }
  /// The portal set's bookkeeping: BSP node (-1 unlinked), room, room list.
  int32_t getBspNode() const { return m_bspNode; }
  void setBspNode(int32_t node) { m_bspNode = node; }
  /// The node's list of entities: the address of the link that points at
  /// this actor, and the next entity.
  void*& bspPrevLink() { return m_bspPrevLink; }
  CEntity*& bspNext() { return m_bspNext; }
  int32_t getRoom() const { return m_room; }
  void setRoom(int32_t room) { m_room = room; }
  int32_t getRoomCount() const { return m_roomCount; }
  const int32_t* getRoomList() const { return m_roomList; }
  /// Stores up to kActorMaxRooms rooms; more is fatal.
  void setRoomList(const int32_t* rooms, int32_t count);

  /// Stamps / tests the frame in which the actor was drawn.
  void markVisible();
  bool wasVisibleWithin(int32_t frames) const;
  int32_t getVisibleFrame() const { return m_visibleFrame; }

  /// Registers the class entry, its properties and its script class; once
  /// at start-up.
  static void registerClass();
  /// Binds the script methods of CActor.
  static void registerMirtoNatives();

  /// The class entry (abstract, parent CEntity, current saved version 8),
  /// built with the start-up registrations; it holds the saved-version
  /// variable of the level being read.
  static CEntityClassType& s_classType;

  /// Rotation matrix, kept consistent with the orientation.
  CMatrix dirMat;

 protected:
  CActorBase();

 private:
  friend class CActorBaseTestAccess;

  /// wrapToPi of the angles, the matrix rebuilt from them, the bounds centre.
  void makeOrientConsistent();

  static bool posAdvance(CEntity* entity, SEntityMember* member, float frameTime);
  static bool orientAdvance(CEntity* entity, SEntityMember* member, float frameTime);
  static void posReset(CEntity* entity, SEntityMember* member, const uint8_t* payload);
  static void orientReset(CEntity* entity, SEntityMember* member, const uint8_t* payload);
  static void posUpdate(CEntity* entity, SEntityMember* member, float frameTime);
  static void orientUpdate(CEntity* entity, SEntityMember* member, float frameTime);

  uint8_t m_attachPositioningOff = 0;
  char m_name[kActorNameSize] = {};
  int32_t m_levelSection = 0;
  uint32_t m_flags = kActorFlagListedForView | kActorFlagInActiveSet;
  int32_t m_createStatus = kActorCreated;
  CVector m_pos = {0, 0, 0};
  Cpos_NetHistory m_posHistory;
  float m_posSendClock = 0.0f;
  CEulerAngles m_orient = {0, 0, 0};
  Corient_NetHistory m_orientHistory;
  float m_orientSendClock = 0.0f;
  CRPC_warpTo m_warpCall{this};
  int32_t m_setupState = kActorNotSetUp;
  int32_t m_priority = 100;
  float m_processRadius = 250.0f;
  uint8_t m_textureCacheByte = 0;
  SRenderStats m_renderStats;
  uint32_t m_word = 0;
  float m_boundingSphereRadius = 0.0f;
  CVector m_boundsCentre = {0, 0, 0};
  int32_t m_bspNode = -1;
  uint8_t m_worldLinkMode = 0;
  void* m_bspPrevLink = nullptr;
  CEntity* m_bspNext = nullptr;
  int32_t m_room = -1;
  int32_t m_roomCount = 0;
  int32_t m_roomList[kActorMaxRooms] = {};
  CDamageFilterEvent m_damageFilterEvent;
  CActorBase* m_firstChild = nullptr;
  CActorBase* m_nextSibling = nullptr;
  CActorBase* m_attachParent = nullptr;
  String m_attachTagName;
  CXform m_attachTransform;
  bool m_restOnActorValid = true;
  CActorBase* m_restingOn = nullptr;
  int32_t m_restPart = -1;
  CActorBase* m_firstResting = nullptr;
  CActorBase* m_nextResting = nullptr;
  CBoundingBox m_bounds = {CVector(-4, 0, -4), CVector(4, 8, 4)};
  CActorBase* m_gameListNext = nullptr;
  CActorBase** m_gameListBackLink = nullptr;
  int32_t m_visibleFrame = 0;
};

/// Creates an actor of the named class at a world position (script
/// createActorOfType): named, registered and set up by the game base, then
/// warped there with zero orientation. Null for an unknown or abstract
/// class or a failed setup (the actor is then dropped and destroyed).
CActorBase* spawnActorOfType(const char* className, const CVector& position);
/// Drops the actor from the game's lists when tellGame is true, then
/// destroys it.
void destroyActor(CActorBase* actor, bool tellGame);
/// True when address is a constructed actor that has not been destroyed
/// (checks pointers that came through memory scripts can write).
bool isLiveActor(const void* address);
