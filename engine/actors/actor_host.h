#pragma once

// What actors need from the game base, the portal set, the effects and sound
// systems and the network session, kept narrow so that the actor layer builds
// and tests on its own: the game base derives from CActorHost, overrides what
// it provides and installs itself at start-up (setActorHost). Without a host
// installed, the defaults below stand in: there is no level (lookups find
// nothing), no BSP, and effects and sounds do not
// start.
//
// Main thread only.

#include <cstdint>

class CActorBase;
class CMatrix;
class CVector;
struct SDamageInfo;
struct SHitInfo;

class CActorHost {
 public:
  CActorHost() = default;
  CActorHost(const CActorHost&) = delete;
  CActorHost& operator=(const CActorHost&) = delete;

  // ------------------------------------------------ game base

  /// Number of the frame being run (visibility stamps compare against it).
  virtual int32_t getFrameNumber();
  /// Whether a level is loaded and running.
  virtual bool isLevelRunning();
  /// The level's actor with that name (case ignored); null when none.
  virtual CActorBase* findActorByName(const char* name);
  /// Gives a new actor its default name (the class name and a number).
  virtual void nameActorDefault(CActorBase* actor);
  /// Enters the actor into the game's lists.
  virtual void registerActor(CActorBase* actor);
  /// Drops the actor from the game's lists and groups.
  virtual void unregisterActor(CActorBase* actor);
  /// Removes the actor from the game's array of actors (the entries after it
  /// move down by one); the actor's destructor calls it.
  virtual void removeFromActorArray(CActorBase* actor);
  /// Enables or disables an actor as the game does (the script enable());
  /// the default calls the actor's setEnabled.
  virtual void enableActor(CActorBase* actor, bool enable);
  /// An actor asked to be deleted; the game deletes it at its next cleanup.
  virtual void setDeletionsPending();
  /// Queues a contact for the actor it names, handed over after the physics step.
  /// The queued copy carries the other actor's body velocity at the contact
  /// point as it was before the step (zero without a body).
  virtual void queueContact(const SHitInfo& hit);
  /// Gives a damage record a new damage id.
  virtual void newDamageId(SDamageInfo* damage);
  /// The script reference of a damage record (for the damage filter event),
  /// and the record behind a script reference (null for none). The defaults
  /// register the record as an opaque object of type "SDamageInfo".
  virtual uint32_t getDamageInfoRef(SDamageInfo* damage);
  virtual SDamageInfo* resolveDamageInfo(uint32_t ref);

  // ------------------------------------------------ portal set

  /// Links the actor into the level's BSP (the portal set stores the node
  /// and the room list into the actor); relink moves a linked actor after
  /// its bounds changed; unlink takes it out.
  virtual void linkIntoBsp(CActorBase* actor);
  virtual void relinkInBsp(CActorBase* actor);
  virtual void unlinkFromBsp(CActorBase* actor);
  /// The script reference of the portal-set room with that index; 0 for none.
  virtual uint32_t getRoomRef(int32_t roomIndex);
  /// A segment query against the level (portal set and water), from start
  /// along delta, ignoring one actor; the query's option word as given. True
  /// with the hit's fraction of delta when something is hit.
  virtual bool querySegment(const CVector& start, const CVector& delta, const CActorBase* ignore, uint32_t optionWord,
                            float& fraction);

  // ------------------------------------------------ effects, sound, debug views

  /// Starts the named effect at the position and rotation and makes it
  /// follow both (the pointers stay valid while the actor lives); the
  /// effect's handle, 0 when none started.
  virtual int32_t startTrackedEffect(const char* effectName, const CVector* position, const CMatrix* rotation);
  /// Starts the named sound following the position (kept alive by the owner
  /// while the sound plays); the owner's entity handle becomes the sound's
  /// data word. Its handle, 0 when none started.
  virtual int32_t startSfxTracked(const char* sampleName, const CVector* position, const CActorBase* owner);
  /// Pushes a placement on the immediate-mode renderer's matrix stack
  /// (camera-relative).
  virtual void pushMini3DTransform(const CVector& position, const CMatrix& rotation);
  /// Marks a world position on the screen with a cross of radius pixels.
  virtual void drawDebugCross(const CVector& position, float radiusPixels, uint32_t colour);

 protected:
  ~CActorHost() = default;
};

/// What the level's set offers actors, installed by the portal set: the
/// defaults of CActorHost's portal-set operations call these while they are
/// installed (a game host that does not override them thus reaches the set).
struct SActorWorldLinks {
  void (*link)(CActorBase* actor);
  void (*relink)(CActorBase* actor);
  void (*unlink)(CActorBase* actor);
  bool (*querySegment)(const CVector& start, const CVector& delta, const CActorBase* ignore, uint32_t optionWord,
                       float& fraction);
};
/// Installs the set's links (copied; null removes them). Main thread.
void setActorWorldLinks(const SActorWorldLinks* links);

/// The installed host (never null: a do-nothing host stands in).
CActorHost& actorHost();
/// Installs the host (not owned); null restores the do-nothing host.
void setActorHost(CActorHost* host);
