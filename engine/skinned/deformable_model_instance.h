#pragma once

// CDeformableModelInstance: one actor's use of a shared skinned model.
//
// The model (CDeformableModel) and its skeleton are shared through their
// caches; the instance owns everything that differs per actor: bone states
// and bone matrices, part visibility, its own material references, up to
// four animation layers with their running and blending-out animations, the
// accumulated root motion of layer 0, overlays, and the owner's posing
// interface (IDeformableModelPoser).
//
// The owner drives it each frame: advance (dt), then updateBones, then reads
// tags, bounds and root motion.
//
// Conventions: bone states are local to the parent bone; bone matrices are
// model-space CXform (row vectors, a bone's matrix = local . parent). Frames
// are animation frames, times seconds, lengths feet. Main thread only.
//
// Files: binding, layers, requests and the advance in
// deformable_model_instance.cpp; posing, bone evaluation and tags in
// deformable_pose.cpp; bounds, parts and hit tests in deformable_bounds.cpp;
// drawing in deformable_model_draw.cpp.

#include <cstdint>

#include "actors/actor_collision.h"
#include "anim/anim_blend.h"
#include "anim/skeleton.h"
#include "base/math/bounding_box.h"
#include "base/math/quaternion.h"
#include "base/math/vector.h"
#include "base/math/xform.h"
#include "base/text/property_value.h"
#include "anim/skinned_model_access.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_pose.h"

class CDeformableModel;
class CDeformableModelInstance;
class CDisplayList;
class CMaterialGen3;

constexpr int32_t kMaxAnimLayers = 4;
constexpr int32_t kMaxModelOverlays = 10;
constexpr int32_t kMaxInstanceParts = 200;

/// A request to play an animation on a layer.
struct SAnimRequest {
  int32_t animation = -1;        ///< index into the skeleton's records
  float startFrame = 0.0f;
  float blendTime = -1.0f;       ///< seconds; negative: the animation's own
  float spare = -1.0f;           ///< carried, never read
  float weight = 1.0f;
  int32_t layer = 0;
  uint32_t clearMask = 0;        ///< animation flags switched off for this play
  int32_t secondAnimation = -1;  ///< additive reference; -1: the animation itself
  float secondFrame = 0.0f;
  int32_t mirrorMode = 0;        ///< 0 keep, 1 toggle, 2 on, 3 off
  int32_t captureMode = 0;       ///< 0 while blending, 1 always, 2 never
};

/// Layer kinds.
enum EAnimLayerKind : int32_t { kLayerFull = 0, kLayerAdditive = 1 };

/// One animation layer.
struct SAnimLayer {
  char name[64] = {};
  float priority = 0.0f;
  int32_t eventIndex = 0;
  int32_t animation = 0;  ///< below 1: none (0 is the home animation)
  float frame = 0.0f;
  uint8_t mirror = 0;
  int32_t secondAnimation = -1;
  float secondFrame = 0.0f;
  float weight = 1.0f;
  float previousWeight = 0.0f;
  float blendFactor = 0.0f;  ///< share of the previous state: 1 at a blend's start, falling to 0
  float blendRate = 0.0f;    ///< 1 / blend time
  float previousFrame = -1.0f;
  int32_t previousAnimation = -1;
  uint8_t previousMirror = 0;
  int32_t previousSecondAnimation = -1;
  float previousSecondFrame = 0.0f;
  SBones* savedPose = nullptr;
  int32_t kind = kLayerFull;
  CBoneSet boneSet;
  uint32_t flags = 0;
  uint32_t previousFlags = 0;
  SAnimVariables variables;
  SAnimVariables previousVariables;
};

/// The instance's view for the actor layer: tags through getTagMatrix,
/// tag parts as the model's parts, bounds, segments through intersectSegment.
class CDeformableActorModel : public IActorModel {
 public:
  explicit CDeformableActorModel(CDeformableModelInstance& instance) : m_instance(instance) {}
  virtual ~CDeformableActorModel() = default;

  bool findTag(const char* tagName, CXform& out) const override;
  int32_t getTagPartCount() const override;
  bool isTagPartVisible(int32_t part) const override;
  /// The part's box in its own frame.
  void getTagPartBox(int32_t part, CBoundingBox& out) const override;
  /// The part's frame: the bone's rest orientation times its matrix.
  void getTagPartTransform(int32_t part, CXform& out) const override;
  /// Parts have no collision trees: the part's box is offered to the query.
  bool collidePartTree(int32_t part, ICollisionQuery& query, CActorBase* actor,
                       const CXform& partToWorld) const override;
  void getBounds(CBoundingBox& out) const override;
  bool collideSegment(const CVector& start, const CVector& delta, float& fraction,
                      int32_t& part) const override;
  /// The instance behind the view (effects reach bones through it).
  CDeformableModelInstance& getInstance() const { return m_instance; }

 private:
  CDeformableModelInstance& m_instance;
};

class CDeformableModelInstance : public IPropertySkinnedModel, public IDeformableModelAccess {
 public:
  CDeformableModelInstance();
  virtual ~CDeformableModelInstance();
  CDeformableModelInstance(const CDeformableModelInstance&) = delete;
  CDeformableModelInstance& operator=(const CDeformableModelInstance&) = delete;

  // ---------------------------------------------------------------- binding
  /// Stores the name (at most 79 characters), drops the model and skeleton,
  /// shows all parts, marks bounds and bones dirty. reloadModel fetches it.
  void loadModel(const char* name);
  /// Property text: loadModel, then reloadModel.
  bool loadModel(const char* fileName, String& error) override;
  /// Finds or loads the named model through the model cache and binds it;
  /// false with the error text when that or a material's textures fail.
  virtual bool reloadModel(uint32_t textureFlags, String& error, uint32_t cacheFlags);
  /// Binds a model (one reference taken) or, with null, unbinds.
  virtual void setModel(CDeformableModel* model);
  /// Frees the old bone arrays and allocates one state and matrix per bone;
  /// more than 256 bones is fatal.
  void allocBones();
  /// Takes the skeleton, empties the own variable set and rebuilds the
  /// layers with layer 0 "Full Model". Root motion is kept.
  void setSkeleton(CSkeleton* skeleton);
  /// The skeleton; none is fatal.
  CSkeleton* getSkeletonPtr() const;
  /// Frees bones, drops the model and skeleton; the instance stays usable.
  void release();
  /// Null restores the shared default poser.
  void setPoser(IDeformableModelPoser* poser);
  IDeformableModelPoser& getPoser() const { return *m_poser; }
  CDeformableModel* getModel() const { return m_model; }
  const char* getModelName() const override { return m_modelName; }

  // ----------------------------------------------------------------- layers
  /// The new layer's index, or -1 when four exist. Equal priorities keep the
  /// order of adding.
  int32_t addLayer(float priority, int32_t rootBone, const char* name, int32_t kind);
  void resetLayer(int32_t layer);
  void resetBaseLayer();
  void resetOtherLayers();
  bool isLayerActive(int32_t layer) const;
  int32_t getLayerCount() const { return m_layerCount; }
  SAnimLayer& getLayer(int32_t layer) { return m_layers[layer]; }
  const SAnimLayer& getLayer(int32_t layer) const { return m_layers[layer]; }
  /// Layer index at position i of the priority order (lowest first).
  int32_t getLayerOrder(int32_t i) const { return m_layerOrder[i]; }
  /// The own variable set (every layer's sets have it as parent).
  SAnimVariables& getVariables() { return m_variables; }

  // --------------------------------------------------------------- requests
  void playAnimation(int32_t animation, float startFrame, float blendTime, int32_t layer) override;
  void restartAnimation(const SAnimRequest& request);
  void startAnimation(const SAnimRequest& request);
  /// The skeleton's record (bad indices fatal through the skeleton check).
  const SAnimation* getAnimation(int32_t animation) const;
  /// The first range mark with that range index containing the layer's
  /// current frame; layer -1 searches layers 3 down to 0. Null when none.
  const SAnimRangeMark* findRangeMark(int32_t range, int32_t layer) const;
  const SAnimRangeMark* findRangeMark(const char* rangeName, int32_t layer) const;
  bool isInRange(int32_t animation, float frame, int32_t range) const;
  /// Moves the layer's event index to the first event at or after its frame.
  void positionEvents(int32_t layer);

  // -------------------------------------------------------------- advancing
  /// Advances every active layer by dt seconds (events, chains, loops, root
  /// motion of layer 0).
  void advance(float dt);
  /// Root motion of layer 0 accumulated since the owner last cleared it.
  const CVector& getRootTranslation() const { return m_rootTranslation; }
  const CQuaternion& getRootRotation() const { return m_rootRotation; }
  void clearRootMotion();
  /// Clears only the translation: an owner that has moved by it keeps the
  /// rotation for the turn it reads later in the frame.
  void clearRootTranslation() { m_rootTranslation.set(0.0f, 0.0f, 0.0f); }

  // ---------------------------------------------------------------- posing
  void getPoseFrame(const SPoseSample& sample);
  /// The sample into the bones; the sampled bones become dirty.
  void samplePose(const SPoseSample& sample) override;
  /// The model's sampler without the poser.
  void modelPoseFrame(const SPoseSample& sample);
  /// Evaluates all layers into the bones.
  void updateBones() override;
  /// Rest pose over the set (all bones when null).
  void resetBonesToDefault(const CBoneSet* boneSet);
  void copyPose(SBoneState* destination, const SBoneState* source, const CBoneSet* boneSet);
  void blendPose(SBoneState* destination, const SBoneState* source, float weight,
                 const CBoneSet* boneSet);
  void addWeightedPose(SBoneState* destination, const SBoneState* base, const SBoneState* delta,
                       float weight, const CBoneSet* boneSet);
  /// destination = the change from the reference sample to the animation's.
  void sampleAdditive(SBoneState* destination, int32_t referenceAnimation, float referenceFrame,
                      int32_t animation, float frame, const CBoneSet* boneSet, bool referenceMirror,
                      bool mirror, const SAnimVariables* variables);
  void blendSamplePose(const SPoseSample& sample, float weight);
  void blendIntoBones(const SBoneState* pose, float weight, const CBoneSet* boneSet);
  void applyAdditive(const SBoneState* pose, float weight, const CBoneSet* boneSet);
  /// Freezes the layer's outgoing pose into a saved pose (mode 0 only while
  /// blending, 1 always, 2 never); nothing when no block is free.
  void captureBlendPose(int32_t layer, int32_t mode);

  // ---------------------------------------------------------- bones, matrices
  int32_t getBoneCount() const override { return m_boneCount; }
  const SBoneState& getBoneState(int32_t bone) const { return m_boneStates[bone]; }
  SBoneState* getBones() { return m_boneStates; }
  const CQuaternion& getBoneRotation(int32_t bone) const { return m_boneStates[bone].rotation; }
  const CVector& getBoneTranslation(int32_t bone) const { return m_boneStates[bone].translation; }
  int32_t getBoneParent(int32_t bone) const override;
  void getBoneStates(SBoneState* out) override;
  void setBoneScale(int32_t bone, const CVector& scale);
  void setBoneRotation(int32_t bone, const CQuaternion& rotation) override;
  void setBonePosition(int32_t bone, const CVector& position) override;
  void setBoneModelPosition(int32_t bone, const CVector& point) override;
  void setBoneModelRotation(int32_t bone, const CQuaternion& rotation) override;
  void setBoneModelMatrix(int32_t bone, const CMatrix& rotation) override;
  void copyPoseToBones(const SBoneState* pose, const CBoneSet* boneSet);
  /// Marks the set's bones dirty (one block: partial; else all).
  void invalidateBones(const CBoneSet* boneSet);
  /// Recomputes every matrix unless all are clean.
  void updateBoneMatrices();
  const CXform& getBoneMatrix(int32_t bone) override;
  const CXform* getBoneMatrices() const { return m_boneMatrices; }
  CVector getBonePosition(int32_t bone) override;
  /// Rest orientation times the bone's matrix.
  void getBoneSkinMatrix(int32_t bone, CXform& out);
  CQuaternion getBoneModelRotation(int32_t bone) const;
  /// -1 all dirty, 0 partial, 1 all clean.
  int32_t getMatrixState() const { return m_matrixState; }

  // -------------------------------------------------------------------- tags
  /// The tag in the model's frame from layer 0's animations and the model's
  /// tags; outWeight (may be null) the share found.
  bool getTagMatrix(const char* name, CXform& matrix, float* outWeight);
  bool computeTagMatrix(const char* name, CXform& matrix, int32_t animation, float frame,
                        bool mirror);

  // --------------------------------------------------------- parts, bounds
  uint8_t getPartStatus(int32_t part) const;
  void setPartStatus(int32_t part, bool shown);
  int32_t getPartCount() const;
  const uint8_t* getPartVisibility() const { return m_partVisible; }
  int32_t getMemoryUsage() const;
  const CBoundingBox& getBoundingBox();
  bool isBoundsDirty() const { return m_boundsDirty; }
  const CBoundingBox& getBindBounds() const { return m_bindBounds; }
  /// Hit parameter in 0..1 of the nearest visible part, 1.01 for none.
  float intersectSegment(const CVector& start, const CVector& delta);
  /// Distance to the nearest visible part (1e15 when none); its nearest
  /// point in model space when outPoint is given.
  float closestPart(const CVector& point, CVector* outPoint);
  IActorModel* getActorModel() { return &m_actorModel; }

  // --------------------------------------------------------------- materials
  int32_t getMaterialCount() const { return m_materialCount; }
  CMaterialGen3* const* getMaterials() const { return m_materials; }
  /// Puts the material newName (skinned geometry) in the place of the first
  /// instance material named oldName (case ignored), dropping the old
  /// reference; false when either is missing.
  bool replaceMaterialByName(const char* oldName, const char* newName);
  /// Puts the model's own materials back in every instance slot (one
  /// reference each), dropping the ones the instance held.
  void copyModelMaterials();
  /// Puts material in instance slot index, taking one reference and then
  /// dropping the one the slot held; nothing for an index outside the list.
  void setMaterial(int32_t index, CMaterialGen3* material);
  /// Passes the texture-cache state to every material of the model.
  void releaseTextures(bool flag);

  // ---------------------------------------------------- drawing, overlays
  SModelOverlay& getOverlay(int32_t i) { return m_overlays[i]; }
  void tickOverlays(float dt);
  uint32_t getLightFlags() const;
  void draw(void* renderContext, const SModelDrawParams& params);
  void drawWithParams(void* renderContext, const SModelDrawParams& params);
  void addToDisplayList(CDisplayList* displayList, const SModelDrawParams& params);
  void addPrimitive(CDisplayList* displayList, uint32_t flags, const SModelDrawParams& params);
  int32_t getLodInUse() const { return m_lodInUse; }

  uint32_t renderFlags = 7;
  float opacity = 1.0f;

  // -------------------------------------- IDeformableModelAccess (skeleton)
  const char* getBoneName(int32_t bone) const override;
  int32_t getBoneFirstChild(int32_t bone) const override;
  const CMatrix& getBoneRestRotation(int32_t bone) const override;
  const SBoneState& getBoneBindRecord(int32_t bone) const override;
  int32_t findBone(const char* name, char* errorBuffer) const override;
  int32_t findAnimation(const char* name, char* errorBuffer) const override;
  int32_t getAncestorDistance(int32_t bone, int32_t ancestor) const override;
  void copyPoseToBones(const SBoneState* pose, int32_t rootBone) override;
  void blendIntoBones(const SBoneState* pose, float weight) override;
  void resetBonesToDefault(int32_t firstBone) override;
  const char* getModelFileName() const override { return m_modelName; }

 private:
  friend class IDeformableModelPoser;
  void freeBones();
  void releaseMaterials();
  void clearPreviousState(SAnimLayer& layer);
  void advanceLayer(int32_t layer, float dt);
  void takeRootMotion(const SAnimLayer& layer, const SAnimation& animation, float frame0,
                      float frame1, bool mirror, const SAnimVariables& variables, float weight);
  const CXform& computeBoneMatrix(int32_t bone);
  void invalidateSubtree(int32_t bone);
  const CBoneSet& resolveSet(const CBoneSet* boneSet) const;

  char m_modelName[80] = {};
  CDeformableModel* m_model = nullptr;
  int32_t m_boneCount = 0;
  uint8_t m_partVisible[kMaxInstanceParts];
  CBoundingBox m_bounds;
  bool m_boundsDirty = true;
  CBoundingBox m_bindBounds;
  int32_t m_materialCount = 0;
  CMaterialGen3** m_materials = nullptr;
  SModelOverlay m_overlays[kMaxModelOverlays];
  SBoneState* m_boneStates = nullptr;
  CXform* m_boneMatrices = nullptr;
  SBoneState* m_bindRecords = nullptr;
  int32_t m_matrixState = -1;
  uint8_t m_boneDirty[kMaxBones] = {};
  int32_t m_lodInUse = 0;
  IDeformableModelPoser* m_poser;
  SAnimLayer m_layers[kMaxAnimLayers];
  uint8_t m_layerOrder[kMaxAnimLayers] = {};
  int32_t m_layerCount = 0;
  CVector m_rootTranslation{0.0f, 0.0f, 0.0f};
  CQuaternion m_rootRotation{1.0f, 0.0f, 0.0f, 0.0f};
  SAnimVariables m_variables;
  CSkeleton* m_skeleton = nullptr;
  CDeformableActorModel m_actorModel{*this};
};
