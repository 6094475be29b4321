#pragma once

// CTerritoryNode: a level actor that marks a fish territory on a lake: a
// centre, a horizontal size, a radius and the tree cover inside that radius.
// Fish take the nearest node as their home, spawners spawn fish inside its
// radius and the HUD reads the radius (all through the territory look-up of
// the fish AI, which this class fills when it registers). In the arcade
// difficulty a node can show a floating marker buoy ("manmade\buoy_round.smf")
// that bobs on the water, tied to the node's place by a soft spring.
//
// Threads: everything on the main thread except the marker body's force
// hook, which runs on the physics jobs and reads only the water and the
// marker's own body; the post-step hook runs inside the physics step, which
// never overlaps the frame's actor updates.
//
// Units: feet, seconds, radians, pounds for the marker's weight.

#include <cstdint>
#include <vector>

#include "base/math/bounding_box.h"
#include "base/math/pd_controller.h"
#include "base/math/vector.h"
#include "foliage/forest.h"
#include "gamebase/game_actor.h"
#include "physics/actor_physics.h"
#include "scene/model_actor.h"
#include "scene/model_instance.h"

struct rbxBody;
class CGeomContainer;

/// Merges tree-cover boxes in place: for every ordered pair of different
/// non-empty boxes, a corner of one within 3 ft of a corner of the other
/// grows the first to hold all the other's corners; a box holding a corner
/// of another takes all that box's corners and the other becomes empty.
/// Empty boxes are removed afterwards, the rest keep their order.
void mergeCoverBoxes(std::vector<CBoundingBox>& boxes);

/// The cover box of one tree: the square of the tree's largest dimension
/// (at least 1 ft) around its position, from its foot up as high as wide,
/// expanded by 1 ft on every side.
CBoundingBox treeCoverBox(const float position[3], const float dimensions[4]);

/// Where a node finds the trees within its radius: the game's foliage layer
/// unless replaced (tests, benchmarks); answers how many it wrote.
using TerritoryTreeLookup = int32_t (*)(const float centre[3], float radius,
                                        std::vector<STreeCollisionRecord>& out);
/// Replaces the lookup; null restores the foliage layer's.
void setTerritoryTreeLookup(TerritoryTreeLookup lookup);

class CTerritoryNode : public CActor {
 public:
  static constexpr float kMarkerWeight = 1500.0f;  ///< pounds
  static constexpr float kMarkerCeiling = 0.75f;   ///< highest the marker may float over the surface
  static constexpr float kFallOutHeight = -1000.0f;
  static constexpr float kSlack = 0.25f;           ///< squared distance of the weak pull
  static constexpr float kWeakPull = 0.05f;
  static constexpr float kDrag = -0.5f;
  static constexpr uint32_t kMarkerCollideBits = 0x450d7;
  static constexpr uint32_t kMarkerCategory = 4;

  CTerritoryNode();
  ~CTerritoryNode() override;

  CEntityClassType* getClassType() const override;
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  int32_t addToDisplayList(IDisplayList* list) override;
  bool collidesWith(ICollisionQuery* query) override;
  IActorBody* getBody(int32_t part) override;
  IActorModel* getModelInstance() override;

  // ------------------------------------------------ operations it adds
  /// Force and torque of one physics sub-step (physics jobs).
  virtual void markerForces(float* force, float* torque, float step);
  /// Creates the marker's body and geoms from the marker model; fatal
  /// without a collision mesh or memory.
  virtual void setupMarkerPhysics();
  virtual void releaseMarker();
  /// The actor follows the marker body, keeping the model's origin (inside
  /// the physics step).
  virtual void markerPostStep();

  /// The horizontal pull towards the anchor of a marker at body: within
  /// 0.5 ft only 0.05 x d, beyond that (|d|^2 - 0.25) along d.
  static CVector anchorPull(const CVector& anchor, const CVector& body);

  float getRadius() const { return radius; }
  rbxBody* getMarkerBody() const { return markerBody; }
  const std::vector<CBoundingBox>& getCoverBoxes() const { return coverBoxes; }
  /// Whether the marker shows: the flag and the arcade difficulty.
  bool wantsMarker() const;

  static CTerritoryNode* castFrom(CActorBase* entity);
  static void registerClass();
  static CEntityClassType& s_classType;

  // ------------------------------------------------ editable properties
  bool leftSide = true;
  CVector size{1, 1, 1};
  float radius = 5.0f;
  bool m_bSpawnMarker = false;

  // ------------------------------------------------ fields
  CModelInstance markerModel;
  rbxBody* markerBody = nullptr;
  CGeomContainer* markerGeoms = nullptr;
  CVector markerCentre{0, 0, 0};
  CVector anchor{0, 0, 0};
  CVector markerStart{0, 0, 0};
  float markerBoundsBottom = 0.0f;
  CVector markerExtent{0, 0, 0};
  std::vector<CBoundingBox> coverBoxes;
  /// The tree instances found within the radius at set-up.
  std::vector<STreeCollisionRecord> trees;
  /// The navigation polygons of the territory, filled by the fish goals;
  /// polygonCount keeps a copy of the count they last wrote.
  std::vector<int32_t> polygons;
  int32_t polygonCount = 0;

 private:
  static void forceHook(void* data, float* force, float* torque, float step);
  static void postStepHook(void* data);
  CRigidActorModel m_markerView{markerModel};
  CPhysicsBodyView m_bodyView;
};

/// Registers "CTerritoryNode" (properties, script class) and fills the fish
/// AI's territory look-up.
void registerTerritoryNode();
