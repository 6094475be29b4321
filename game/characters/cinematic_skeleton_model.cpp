/*
 * Runs an animated model actor that can take its model and look from a character info variant and
 * can carry simulated cloth. setup() chooses the variant, loads the model, prepares the cloth and
 * starts an animation; process() then advances the pose each frame and steps the cloth from it.
 * moveTo() records the position that the cloth step compares with the current one. Drawing, bounds
 * and collision all work from the same model instance, and most of them do nothing while it has no
 * model.
 */
#include "characters/cinematic_skeleton_model.h"

#include <new>

#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "anim/skeleton.h"
#include "base/io/stream.h"
#include "base/text/property_writer.h"
#include "characters/character.h"
#include "characters/character_info.h"
#include "characters/character_variant.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "level_actors/bone_sim_actor_base.h"
#include "softbody/cloth_sim.h"
#include "scene/display_list.h"
#include "script/script_vm.h"

CEntityClassType& CCinematicSkeletonModel::s_classType = g_entityClass_CCinematicSkeletonModel;

namespace {

CEntity* makeCinematicSkeletonModel() { return new CCinematicSkeletonModel(); }

/// The cloth feels the prop's motion only from a foot a frame on.
constexpr float kClothStillMove = 1.0f;

}  // namespace

CCinematicSkeletonModel* asCinematicSkeletonModel(CActorBase* actor) {
  return static_cast<CCinematicSkeletonModel*>(
      entityDynamicCast(actor, CCinematicSkeletonModel::s_classType.getNameHash()));
}

CCinematicSkeletonModel::CCinematicSkeletonModel() = default;

// The actor owns the cloth sim. It goes first, while the model instance it was set up with still
// exists.
CCinematicSkeletonModel::~CCinematicSkeletonModel() {
  delete clothSim;
  clothSim = nullptr;
  modelInstance.release();
}

CEntityClassType* CCinematicSkeletonModel::getClassType() const { return &s_classType; }

// The registered object size already includes the embedded model instance, so its fixed part is
// taken out and its measured memory use added. The comparison keeps the unsigned subtraction from
// wrapping.
uint32_t CCinematicSkeletonModel::getClassSize() const {
  const CEntityClassType* entry = getClassType();
  const uint32_t base = entry != nullptr ? entry->getObjectSize() : 0u;
  const uint32_t fixed = static_cast<uint32_t>(sizeof(CDeformableModelInstance));
  uint32_t size = (base > fixed ? base - fixed : 0u) + static_cast<uint32_t>(modelInstance.getMemoryUsage());
  if (clothSim != nullptr) size += 52;
  return size;
}

// The variant name is not among the members bound in registerClass(), so it is written by hand
// here after the base properties and read back under the same key in parseProperty().
bool CCinematicSkeletonModel::writeProperties(CWriter* writer, String& error) {
  if (!CActor::writeProperties(writer, error)) return false;
  COutStream* value = writer->beginProperty("charInfoVariantName", error);
  if (value == nullptr) return false;
  if (!writeStringValue(value, charInfoVariantName.c_str(), error)) return false;
  return writer->endProperty(error);
}

// A null key goes straight to the base class, since the comparison needs a string.
bool CCinematicSkeletonModel::parseProperty(const char* key, CInStream* value, String& error) {
  if (key != nullptr && strcmpNoCase(key, "charInfoVariantName") == 0) {
    return readStringValue(value, charInfoVariantName, error);
  }
  return CActor::parseProperty(key, value, error);
}

bool CCinematicSkeletonModel::moveTo(const CVector* position, const CMatrix* rotation) {
  // Must be saved before the base call changes the position; stepCloth() takes the difference as
  // the prop's motion.
  previousPosition = getPosition();
  return CActor::moveTo(position, rotation);
}

// The order matters: the variant names the model, the model must be loaded before the look and
// cloth are applied to it, and animation, parts and bounds need the loaded model. A failing step
// returns false at once and leaves the earlier steps' results in place.
bool CCinematicSkeletonModel::setup(String& error, CStrList* warnings) {
  // 1. The variant and its model.
  if (!charInfoFilename.isEmpty()) {
    String infoError;
    characterInfo = CCharacterInfoManager::getCharacterInfo(charInfoFilename.c_str(), nullptr, 0, infoError);
    if (characterInfo == nullptr) {
      error = infoError;
      return false;
    }
    variant = chooseCharacterVariant(*characterInfo, charInfoVariantName.c_str(), charInfoFilename.c_str(), error);
    if (variant == nullptr) return false;
    if (!variant->precacheAssets(error, warnings)) return false;
    modelInstance.loadModel(variant->getModelName());
  }

  // 2. and 3. The actor base, then the model.
  if (!CActor::setup(error, warnings)) return false;
  if (!modelInstance.reloadModel(1, error, 1)) return false;

  // 4. The variant's look and its cloth.
  if (variant != nullptr) {
    if (!variant->applyTo(&modelInstance, error, warnings)) return false;
    // The variant's word selects the cloth mode; zero means no cloth is loaded.
    clothMode = static_cast<int32_t>(variant->getWord());
    if (clothMode != 0) {
      // A repeated setup reuses the existing sim and loads the cloth file into it again.
      if (clothSim == nullptr) {
        // The nothrow form returns null on failure, which lets the check below report it.
        clothSim = new (std::nothrow) CClothSim();
        if (clothSim == nullptr) fatalError("CCinematicSkeletonModel::setup - Out of memory allocating cloth sim");
      }
      const String jug = boneSimClothFileName(modelInstance.getModelName());
      if (!clothSim->loadJug(jug.c_str(), error)) return false;
      clothSim->setup(&modelInstance);
    }
  }

  // 5. Layer 0 plays animation 1 unless it already does. A skeleton with
  // only its home animation has none to play.
  const bool hasFirst = modelInstance.getSkeletonPtr()->getAnimationCount() > 1;
  if (hasFirst && modelInstance.getLayer(0).animation != 1) modelInstance.playAnimation(1, 0.0f, -1.0f, 0);

  // 6. Camera-only parts ("c_") never show in the scene.
  const CDeformableModel* model = modelInstance.getModel();
  for (int32_t p = 0; p < modelInstance.getPartCount(); ++p) {
    // The comparison ignores case, so a part named "C_lens" is hidden as well.
    if (strncmpNoCase(model->getPart(p).name, "c_", 2) == 0) modelInstance.setPartStatus(p, false);
  }

  // 7. Bounds and collision.
  setBounds(modelInstance.getBoundingBox());
  // Only ever adds the flag; a zero collisionFlag leaves the actor's flags as they were.
  if (collisionFlag != 0) setFlags(getFlags() | kActorFlagCollidable);

  // 8. The signal event.
  return signalEvent.resolve(error);
}

// A frozen actor keeps its last pose, bounds and cloth, since everything below is skipped.
void CCinematicSkeletonModel::process(float frameTime) {
  if ((getFlags() & kActorFlagFrozen) != 0) return;
  if (modelInstance.getModel() == nullptr) return;
  // Cleared before advancing, so root motion does not pile up from frame to frame. Nothing here
  // moves the actor by it.
  modelInstance.clearRootMotion();
  modelInstance.advance(frameTime);
  // Bones come before the attached actors and the cloth, so that both work from this frame's pose.
  modelInstance.updateBones();
  setBounds(modelInstance.getBoundingBox());
  positionAttachedActors();
  stepCloth(frameTime);
}

// Passes the cloth the prop's displacement since the last moveTo(), turned into the prop's own
// space. It is feet moved, not feet per second: no division by frameTime takes place here.
void CCinematicSkeletonModel::stepCloth(float frameTime) {
  if (clothSim == nullptr) return;
  clothSim->resetBlend();
  CXform world;
  getTransform(world);
  CXform toLocal;
  CXform::inverse(toLocal, world);
  CVector velocity;
  toLocal.rotateVector(velocity, getPosition() - previousPosition);
  // Rotation keeps the length, so the threshold applies to the real distance: a move of 0.9 feet
  // becomes zero, while one of 1.5 feet is passed on whole.
  if (velocity.length() < kClothStillMove) velocity = CVector(0, 0, 0);
  CMatrix orientation;
  world.getMatrix(orientation);
  stepClothByMode(*clothSim, clothMode, frameTime, &modelInstance, velocity, orientation, getPosition());
}

void CCinematicSkeletonModel::updateBounds() {
  if (modelInstance.getModel() != nullptr) setBounds(modelInstance.getBoundingBox());
}

void CCinematicSkeletonModel::precacheTextures(uint8_t flag) {
  CActor::precacheTextures(flag);
  modelInstance.releaseTextures(flag != 0);
}

void CCinematicSkeletonModel::setTextureCacheState(int32_t value) {
  CActor::setTextureCacheState(value);
  modelInstance.releaseTextures(value != 0);
}

// Draws into g_displayList whatever list is passed in, and returns the number of models added, 0
// or 1.
int32_t CCinematicSkeletonModel::addToDisplayList(IDisplayList*) {
  if (modelInstance.getModel() == nullptr) return 0;
  CDisplayList& list = g_displayList;
  // Restoring this depth at the end undoes the pushed matrix on both the visible and the culled
  // path.
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), dirMat);
  uint32_t lightFlags = modelInstance.getLightFlags();
  // Only removes the shadow bit; castShadows set to true does not add it to a model that lacks it.
  if (!castShadows) lightFlags &= ~static_cast<uint32_t>(kEntryCastsShadows);
  const uint32_t visible = list.classifyBounds(modelInstance.getBoundingBox(), lightFlags);
  int32_t added = 0;
  // Other flags may remain set in the result, so only the visibility bits decide whether to draw.
  if ((visible & kEntryVisibleMask) != 0) {
    modelInstance.addPrimitive(&list, visible, SModelDrawParams{});
    added = 1;
  }
  list.depth = depth;
  return added;
}

bool CCinematicSkeletonModel::collidesWith(ICollisionQuery* query) {
  if (query == nullptr || modelInstance.getModel() == nullptr) return false;
  return collidesWithDeformableModel(query, modelInstance.getActorModel());
}

IActorModel* CCinematicSkeletonModel::getDeformableModelInstance() { return modelInstance.getActorModel(); }

void CCinematicSkeletonModel::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeCinematicSkeletonModel);
  setStartupEntityClassSize(s_classType, sizeof(CCinematicSkeletonModel));
  // The first bound member serves as the mark that binding is done, so a repeated call does not
  // add the members twice.
  if (s_classType.findMember("charInfoFilename") == nullptr) {
    // Parent members are inherited only into an empty table, and before the class adds its own.
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    // A default-constructed instance for the binder to work with; it lives only until the end of
    // this block.
    CCinematicSkeletonModel prototype;
    TEntityMemberBinder<CCinematicSkeletonModel> b(s_classType, prototype);
    b.add<eEntityMember_String>("Character info file", "charInfoFilename", &CCinematicSkeletonModel::charInfoFilename);
    b.add<eEntityMember_SkinnedModelInstance>("Model file", "modelInstance", &CCinematicSkeletonModel::modelInstance);
    b.add<eEntityMember_Int>("Collides ?", "collisionFlag", &CCinematicSkeletonModel::collisionFlag);
    b.add<eEntityMember_EventCommand>("Signal event", "signalEvent", &CCinematicSkeletonModel::signalEvent);
    b.add<eEntityMember_Bool>("Casts shadows ?", "castShadows", &CCinematicSkeletonModel::castShadows);
  }
  // Stands outside the guard, so the script class is declared on every call.
  MirtoVirtualMachine::declareClass("CCinematicSkeletonModel", "CActor", 0);
}
