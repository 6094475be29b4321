#pragma once

// CGrass: a patch of underwater plants. It scatters copies ("pieces") of one
// small rigid model over a rectangle of size.x by size.z around the actor,
// drops each piece onto the level below it with a ground probe, keeps as
// visible only the pieces whose world height lies within [minHeight,
// maxHeight], and draws every visible piece through one display-list
// primitive, normally only while the camera is under water. Pieces may carry
// collision geoms so that lines and lures catch on the weeds.
//
// The game moves a patch and calls scatter to place its pieces again around
// the player. A patch does no per-frame work.
//
// Piece positions are in the actor's frame. Units: feet, radians.
// Main thread only.

#include <cstdint>

#include "base/core/qx_array.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "entity/entity_handle.h"
#include "gamebase/game_actor.h"
#include "scene/model_instance.h"

class CGeomContainer;
class CModel;

/// The piece model of a patch nobody configured.
constexpr const char* kGrassDefaultModel = "TREES\\HYDRILLA.smf";
/// Most pieces a patch may ask for; more (or fewer than 0) refuses the patch.
constexpr int32_t kGrassMaxPieces = 10000;
/// Placement mode that keeps pieces without ground below them.
constexpr int32_t kGrassKeepUngrounded = 3;
/// Collision bits of the pieces' geoms.
constexpr uint32_t kGrassGeomCategory = 4;
constexpr uint32_t kGrassGeomCollide = 0x50D6;
/// Query purpose of the ground probe (the floor class).
constexpr int32_t kGrassProbePurpose = 8;
/// The actor flag word a patch takes at set-up: drawable plus 0x400.
constexpr uint32_t kGrassActorFlags = 0x401;

/// One piece of a patch.
struct SGrassPiece {
  CVector position{0, 0, 0};  ///< in the actor's frame, feet
  CMatrix rotation;           ///< piece to actor frame (world = M local)
  uint8_t visible = 0;
  CGeomContainer* geoms = nullptr;  ///< owned; null without collision
};

class CGrass : public CActor {
 public:
  CGrass();
  /// Destroys the pieces' geoms and releases the model.
  ~CGrass() override;
  CGrass(const CGrass&) = delete;
  CGrass& operator=(const CGrass&) = delete;

  CEntityClassType* getClassType() const override;
  uint32_t getClassSize() const override;
  /// Flags 0x401, old geoms destroyed, the base's set-up, the model cached,
  /// pieceCount pieces scattered and placed. Fails on a piece count outside
  /// 0 .. 10000 or a model that cannot be cached.
  bool setup(String& error, CStrList* warnings) override;
  /// Nothing: a patch does no per-frame work.
  void process(float frameTime) override;
  /// One primitive over the bounds drawing every visible piece, only below
  /// the water surface (above it with drawAboveWater).
  int32_t addToDisplayList(IDisplayList* list) override;
  /// With collidablePieces, the query against the model's collision parts
  /// placed at each visible piece; otherwise the base's answer.
  bool collidesWith(ICollisionQuery* query) override;

  /// Gives every piece a new random position and rotation and places them
  /// again (after the game moved the patch). Nothing without pieces.
  void scatter();
  /// Probes the ground under every piece, drops pieces without ground
  /// (unless placementMode is 3), sets visibility and visibleCount, moves
  /// geoms; a patch left without pieces is disabled.
  void placePieces();

  int32_t getPieceCount() const { return pieces.count(); }
  const SGrassPiece& getPiece(int32_t i) const { return pieces[i]; }

  /// Enters the class entry with its factory, size and editable properties
  /// and declares the script class "CGrass" (no methods).
  static void registerClass();
  static CEntityClassType& s_classType;

  int32_t placementMode = 0;
  CVector size{40.0f, 10.0f, 40.0f};  ///< x, z: extent; y: ground-probe height
  int32_t pieceCount = 50;
  float viewDistance = 200.0f;  ///< kept for the game; the patch never reads it
  bool pivotGrassNormal = false;
  CModelInstance modelInstance;
  bool pinned = false;  ///< the game leaves pinned patches where they are
  bool collidablePieces = false;
  int32_t maxHeight = -1;
  int32_t minHeight = -10;
  CVector comOffset{0, 0, 0};  ///< answered by the pieces' geom builder
  QXArray<SGrassPiece> pieces;
  int32_t visibleCount = 0;
  bool drawAboveWater = false;

 private:
  void randomisePiece(SGrassPiece& piece) const;
  void buildGeoms(SGrassPiece& piece);
  void destroyGeoms();
  void removePiece(int32_t index);
};

/// What the angler's setupGrass gives the patch it places around the
/// player: 1.5 times the asked piece count over 400 by 400 feet with a
/// 400-foot probe, a process radius of 80 feet; a patch it moves back to the
/// angler stands 10 feet up.
constexpr float kAnglerGrassCountFactor = 1.5f;
constexpr float kAnglerGrassSize = 400.0f;
constexpr float kAnglerGrassRadius = 80.0f;
constexpr float kAnglerGrassHeight = 10.0f;

/// The angler's setupGrass: a patch of the named model at the angler's
/// position with the depth band and collision asked for, named, registered
/// with the game and set up; a failed set-up is fatal. The angler keeps the
/// patch in its actor list.
CGrass* createAnglerGrass(const CVector& anglerPosition, const char* modelName, int32_t pieceCount,
                          int32_t minHeight, int32_t maxHeight, bool collision);
/// The angler took up its rod again: an unpinned patch moves to the angler
/// (its x and z, 10 feet up) and scatters its pieces again.
void regrowGrassAt(CGrass* patch, const CVector& anglerPosition);

/// The patches the angler placed with setupGrass, kept by handle (the game
/// destroys them with the level) so that it can move them back to itself.
/// The angler owns one; its setupGrass and its return to casting come here.
class CAnglerGrassList {
 public:
  /// setupGrass for the player's angler: on a level that is not the front
  /// end and when the patch is not to follow the angler, a patch from
  /// createAnglerGrass kept in the list; otherwise nothing (null).
  CGrass* setupGrass(const CVector& anglerPosition, int32_t pieceCount, const char* modelName, int32_t minHeight,
                     int32_t maxHeight, bool follow, bool collision, bool frontEndLevel);
  /// regrowGrassAt for every listed patch that still exists.
  void regrowAt(const CVector& anglerPosition);
  /// Forgets every patch (the level ended).
  void clear() { m_patches.reset(); }
  /// Listed patches, gone ones included.
  int32_t count() const { return m_patches.count(); }
  /// The patch at index i, null once it is gone.
  CGrass* get(int32_t i) const;

 private:
  QXArray<SEntityHandle> m_patches;
};

/// The patch as a CGrass when its class derives from "CGrass"; null otherwise.
CGrass* asGrass(CActorBase* actor);

/// The rotation pivotGrassNormal gives a piece: its up axis turned onto the
/// ground normal, its yaw about that axis kept. A normal that is not a
/// usable direction keeps the rotation.
CMatrix pivotToNormal(const CMatrix& rotation, const CVector& normal);
