/*
 * Scatters copies of one model over a rectangle, drops each onto the ground with a collision probe
 * and draws the visible ones as a single primitive. setup draws random places and yaws, builds
 * geoms if the pieces collide, and calls placePieces; scatter repeats the draw and the placing.
 * Piece positions and rotations are kept relative to the actor, while probes and geoms work in
 * world space. placePieces also sets visibleCount, which addToDisplayList uses to size its arrays.
 * The functions at the end create patches at an angler's position and regrow them elsewhere
 * through a list of handles.
 */
#include "level_actors/grass.h"

#include <cmath>
#include <cstring>
#include <new>

#include "actors/actor_host.h"
#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/math/quaternion.h"
#include "base/math/random.h"
#include "base/math/xform.h"
#include "collision/collision_query.h"
#include "entity/startup_registrations.h"
#include "physobj/geom_container.h"
#include "render/material.h"
#include "scene/display_list.h"
#include "scene/model.h"
#include "scene/model_actor.h"
#include "script/script_vm.h"
#include "world/portal_set.h"
#include "world/water.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
/// The probe starts this far above a piece when the patch has no probe height.
constexpr float kFlatProbeRise = 50.0f;
/// The probe reaches this many probe heights below a piece.
constexpr float kProbeDepthFactor = 100.0f;
/// A placed piece stands this far above its hit point.
constexpr float kPieceRaise = 0.5f;

CEntity* makeGrass() { return new CGrass(); }

// Rows of a rotation as the geoms take them.
void rotationRows(const CMatrix& m, float out[9]) {
  // Row by row: m[1][2] lands in out[5].
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) out[r * 3 + c] = m.m[r][c];
}

// The piece's 4 x 4 row-vector matrix: piece frame to actor frame.
void pieceTransform(const SGrassPiece& piece, CXform& out) { out.setPosMatrix(piece.position, piece.rotation); }

}  // namespace

CEntityClassType& CGrass::s_classType = g_entityClass_CGrass;

CGrass::CGrass() { modelInstance.setModelName(kGrassDefaultModel); }

CGrass::~CGrass() {
  // The pieces hold raw owning pointers, so the geoms must go before the array that leads to them.
  destroyGeoms();
  pieces.reset();
  modelInstance.releaseModel();
}

CEntityClassType* CGrass::getClassType() const { return &s_classType; }

// Counts the piece array as well, which lives outside the object; geoms are not included.
uint32_t CGrass::getClassSize() const {
  return CActor::getClassSize() + static_cast<uint32_t>(sizeof(CGrass) - sizeof(CActor)) +
         static_cast<uint32_t>(pieces.count()) * static_cast<uint32_t>(sizeof(SGrassPiece));
}

// Nulling each pointer lets setup and the destructor both call this without a double delete.
void CGrass::destroyGeoms() {
  for (SGrassPiece& piece : pieces) {
    delete piece.geoms;
    piece.geoms = nullptr;
  }
}

// A width of 200 gives x from -100 to 100 about the actor. Height 0 is only a starting point for
// the probe in placePieces, and the fresh yaw discards any tilt from an earlier placing, so tilts
// do not add up over regrowths.
void CGrass::randomisePiece(SGrassPiece& piece) const {
  const float x = fRand(-size.x * 0.5f, size.x * 0.5f);
  const float z = fRand(-size.z * 0.5f, size.z * 0.5f);
  const float yaw = fRand(0.0f, kTwoPi);
  piece.position = CVector(x, 0.0f, z);
  piece.rotation.setEulerAngles(CEulerAngles(0.0f, yaw, 0.0f));
}

// Needs the model cached, since it reads its bounds and parts. If no geoms come out, the piece
// stays without them: it is still drawn, but collidesWith passes over it. Only a failed allocation
// is fatal.
void CGrass::buildGeoms(SGrassPiece& piece) {
  CGeomContainer* geoms = new (std::nothrow) CGeomContainer();
  if (geoms == nullptr) FATAL_ERROR("CProp::setup - Out of memory");
  const CBoundingBox& box = modelInstance.getBounds();
  const float corners[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
  String message;
  if (!geoms->setupFromModelInstance(modelInstance, nullptr, 0.0f, kGeomModeParts, corners, kGrassGeomCategory,
                                     kGrassGeomCollide, comOffset, message) ||
      geoms->getGeomCount() == 0) {
    delete geoms;
    return;
  }
  geoms->setActor(this);
  geoms->enable();
  piece.geoms = geoms;
  setFlags(getFlags() | kActorFlagCollidable);
}

bool CGrass::setup(String& error, CStrList* warnings) {
  setFlags(kGrassActorFlags);
  // Must run before setCount changes the array below, or geoms from an earlier setup would lose
  // their owner.
  destroyGeoms();
  if (pieceCount < 0 || pieceCount > kGrassMaxPieces) {
    // The count sizes the piece array: a level asking for millions must not
    // reach the allocator.
    error.sprintf("CGrass::setup - Piece count %d is outside 0 to %d", pieceCount, kGrassMaxPieces);
    return false;
  }
  if (!CActor::setup(error, warnings)) return false;
  if (!modelInstance.cache(&error, warnings, 0)) return false;

  pieces.setCount(pieceCount);
  for (SGrassPiece& piece : pieces) {
    // A default record first, so nothing depends on what setCount leaves in the slot.
    piece = SGrassPiece{};
    randomisePiece(piece);
    if (collidablePieces) buildGeoms(piece);
  }
  // The margin of 0.1 keeps the box from being flat when size.y is 0: it then runs from -0.1 to
  // 0.1.
  setBounds(CBoundingBox(CVector(-size.x * 0.5f, -0.1f, -size.z * 0.5f),
                         CVector(size.x * 0.5f, size.y + 0.1f, size.z * 0.5f)));
  // Comes last because it needs the finished pieces and their geoms, and it may remove pieces or
  // disable the actor.
  placePieces();
  return true;
}

void CGrass::process(float) {}

// Draws new places only for the pieces that are left. Pieces removed by an earlier placing do not
// come back: if 5 of 40 found no ground, later scatters work with 35 until setup runs again.
void CGrass::scatter() {
  if (pieces.count() == 0) return;
  for (SGrassPiece& piece : pieces) randomisePiece(piece);
  placePieces();
}

void CGrass::removePiece(int32_t index) {
  delete pieces[index].geoms;
  pieces[index].geoms = nullptr;
  pieces.removeAt(index);
}

// Grounds every piece and recounts the visible ones. The index moves on only when a piece is kept,
// as a removal shifts the rest down.
void CGrass::placePieces() {
  visibleCount = 0;
  int32_t i = 0;
  while (i < pieces.count()) {
    SGrassPiece& piece = pieces[i];
    const CVector w = bodyToWorld(piece.position);
    CVector from;
    CVector to;
    // With size.y 2 and a piece at height 10, the probe runs from 12 down to -190. With size.y 0
    // it runs from 60 to 10 and finds no ground below the piece.
    if (size.y == 0.0f) {
      from = CVector(w.x, w.y + kFlatProbeRise, w.z);
      to = w;
    } else {
      from = CVector(w.x, w.y + size.y, w.z);
      to = CVector(w.x, w.y - kProbeDepthFactor * size.y, w.z);
    }
    CCollisionInfo probe;
    probe.setSegment(from, to);
    probe.collisionClass = kGrassProbePurpose;
    // Otherwise the probe could land on the patch's own collidable pieces.
    probe.ignoreActor(this);
    const bool hit = gPortalSet->collide(probe);
    if (!hit) {
      if (placementMode != kGrassKeepUngrounded) {
        removePiece(i);  // the next piece takes this index
        continue;
      }
      piece.visible = 0;  // kept where it was drawn, but no ground judged it
    } else {
      const SCollisionResult& result = *probe.lastResult();
      const CVector placed(result.point.x, result.point.y + kPieceRaise, result.point.z);
      // Stored relative to the actor again, while the height test below uses the world height.
      // Both limits are included: with maxHeight 10, ground at 9.5 places the piece at 10.0 and
      // shows it, ground at 9.6 hides it.
      piece.position = worldToBody(placed);
      const float y = placed.y;
      piece.visible = (static_cast<float>(minHeight) <= y && y <= static_cast<float>(maxHeight)) ? 1 : 0;
      if (piece.visible) ++visibleCount;
      // The normal is turned into the actor's frame first, because the piece's rotation is
      // relative to the actor.
      if (pivotGrassNormal) piece.rotation = pivotToNormal(piece.rotation, inertialToBody(result.normal));
    }
    // Hidden pieces have their geoms moved too; visibility affects drawing only.
    if (piece.geoms != nullptr) {
      CMatrix world;
      multiplyMatrix3(world, dirMat, piece.rotation);
      float rows[9];
      rotationRows(world, rows);
      // The builder centres the geoms on the model's collision parts: that
      // centre (comOffset, model space) turns with the piece.
      CVector centre;
      world.multiplyVector(centre, comOffset);
      piece.geoms->setPosition(bodyToWorld(piece.position) + centre);
      piece.geoms->setRotation(rows);
    }
    ++i;
  }
  // Reached when every probe missed or pieceCount was 0. Nothing in this class enables the actor
  // again.
  if (pieces.count() == 0) actorHost().enableActor(this, false);
}

int32_t CGrass::addToDisplayList(IDisplayList* list) {
  // With drawAboveWater set, the patch is skipped while the camera is under water; with it clear,
  // while the camera is above. Returning before pushMatrix leaves no depth to restore.
  if (gWater->isCameraBelowSurface() == drawAboveWater) return 0;
  if (!modelInstance.hasModel()) return 0;
  CDisplayList& dl = g_displayList;
  const uint32_t depth = dl.depth;
  dl.pushMatrix(getPosition(), dirMat);
  int32_t added = 0;
  const CModel* model = modelInstance.getModel();
  if ((getFlags() & kActorFlagListedForView) != 0 && model->parts.count() > 0 && visibleCount > 0) {
    markVisible();
    // One part list in the frame's arena: a count, then one mesh, material
    // and matrix per visible piece.
    const int32_t count = visibleCount;
    // Sizes are rounded up to a multiple of 8 so that the pointer arrays behind them stay aligned:
    // 20 becomes 24, and 24 stays 24.
    const int32_t head = (static_cast<int32_t>(sizeof(SModelPartList)) + 7) & ~7;
    const int32_t meshBytes = (count * static_cast<int32_t>(sizeof(CMesh*)) + 7) & ~7;
    const int32_t materialBytes = (count * static_cast<int32_t>(sizeof(CMaterialGen3*)) + 7) & ~7;
    const int32_t matrixBytes = count * 16 * static_cast<int32_t>(sizeof(float));
    const int32_t total = head + meshBytes + materialBytes + matrixBytes;
    // If the block does not fit in what is left of the arena, the patch is not drawn this frame.
    if (dl.userDataUsed + static_cast<uint32_t>(total) <= kDisplayListArenaBytes) {
      uint8_t* block = static_cast<uint8_t*>(dl.allocUserData(total));
      auto* parts = reinterpret_cast<SModelPartList*>(block);
      parts->count = static_cast<uint32_t>(count);
      parts->meshes = reinterpret_cast<CMesh**>(block + head);
      parts->materials = reinterpret_cast<CMaterialGen3**>(block + head + meshBytes);
      parts->transforms = reinterpret_cast<float*>(block + head + meshBytes + materialBytes);
      parts->word = 0;
      // Every piece shares the first part's mesh and material; further parts of the model are not
      // drawn.
      CMesh* mesh = model->parts[0].mesh;
      CMaterialGen3* material = model->getPaletteMaterial(model->parts[0].materialIndex);
      int32_t at = 0;
      for (const SGrassPiece& piece : pieces) {
        // The arrays hold exactly visibleCount entries, so the second test stops writes past their
        // end should flags and count ever disagree. The count stored after the loop is what was
        // really written.
        if (!piece.visible || at == count) continue;
        parts->meshes[at] = mesh;
        parts->materials[at] = material;
        CXform xf;
        // Goes only as far as the actor's frame; the matrix pushed above covers the step to the
        // world.
        pieceTransform(piece, xf);
        std::memcpy(parts->transforms + 16 * at, &xf.m[0][0], 16 * sizeof(float));
        ++at;
      }
      parts->count = static_cast<uint32_t>(at);
      if (dl.addPrimitive(getBounds(), renderModelPartsCallback, getFlags(), 0, parts) != nullptr) added = 1;
    }
  }
  dl.depth = depth;
  return added;
}

// Without collidable pieces the base answers. Otherwise each piece with geoms is tested in world
// space, hidden ones included, and the loop ends early when the query wants just the first hit.
bool CGrass::collidesWith(ICollisionQuery* query) {
  if (!collidablePieces) return CActor::collidesWith(query);
  if (query == nullptr || !modelInstance.hasModel()) return false;
  // The weed's collision boxes at every piece that carries geoms.
  CRigidActorModel model(modelInstance);
  CXform actorTransform;
  actorTransform.setPosMatrix(getPosition(), dirMat);
  bool anyHit = false;
  for (const SGrassPiece& piece : pieces) {
    if (piece.geoms == nullptr) continue;
    CXform pieceToActor;
    pieceTransform(piece, pieceToActor);
    CXform pieceToWorld;
    CXform::concatenate(pieceToWorld, pieceToActor, actorTransform);
    if (!collidesWithModelPartBoxes(query, &model, pieceToWorld)) continue;
    anyHit = true;
    if (query->wantsFirstHitOnly()) return true;
  }
  return anyHit;
}

CMatrix pivotToNormal(const CMatrix& rotation, const CVector& normal) {
  CVector n = normal;
  const float length = n.length();
  // Written as a negated comparison so that a NaN length is caught too; zero, tiny or infinite
  // normals leave the rotation as it is.
  if (!(length > 1e-6f) || !std::isfinite(length)) return rotation;
  n = n * (1.0f / length);
  // The shortest turn taking the up axis onto the normal, applied after the
  // piece's own yaw so that the yaw is kept about the new up axis.
  const CVector up(0.0f, 1.0f, 0.0f);
  // For the normal (1, 0, 0) the axis is (0, 0, -1) with sine 1 and cosine 0, a quarter turn,
  // giving the quaternion (0.707, 0, 0, -0.707).
  CVector axis = up.crossProduct(n);
  const float sine = axis.length();
  const float cosine = up.dot(n);
  CMatrix tilt;
  // A normal along the up axis gives no usable turning axis, and dividing by this sine would blow
  // it up. The sign of the cosine tells upright from upside down.
  if (sine < 1e-6f) {
    if (cosine > 0.0f) return rotation;
    // Upside down: half a turn about x.
    tilt.identity();
    tilt.m[1][1] = -1.0f;
    tilt.m[2][2] = -1.0f;
  } else {
    axis = axis * (1.0f / sine);
    const float angle = std::atan2(sine, cosine);
    const float h = std::sin(angle * 0.5f);
    tilt.setQuaternion(CQuaternion(std::cos(angle * 0.5f), axis.x * h, axis.y * h, axis.z * h));
  }
  CMatrix out;
  multiplyMatrix3(out, tilt, rotation);
  return out;
}

void CGrass::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeGrass);
  setStartupEntityClassSize(s_classType, sizeof(CGrass));
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CGrass prototype;
    TEntityMemberBinder<CGrass> binder(s_classType, prototype);
    binder.add<eEntityMember_Vector>("size", "size", &CGrass::size);
    binder.add<eEntityMember_Int>("Piece count", "pieceCount", &CGrass::pieceCount);
    binder.add<eEntityMember_Float>("View Distance", "viewDistance", &CGrass::viewDistance);
    binder.add<eEntityMember_Bool>("Pivot Grass to Collision Normal", "pivotGrassNormal", &CGrass::pivotGrassNormal);
    binder.add<eEntityMember_ModelInstance>("Grass model", "modelInstance", &CGrass::modelInstance);
  }
  MirtoVirtualMachine::declareClass("CGrass", "CActor", 0);
}

// Fills in every field before setupOrDie, since setup reads them and probes from the actor's
// position. Registration also comes first, because placePieces may already ask the host to disable
// the patch. A null model name counts as empty, and a name that is refused is fatal.
CGrass* createAnglerGrass(const CVector& anglerPosition, const char* modelName, int32_t pieceCount,
                          int32_t minHeight, int32_t maxHeight, bool collision) {
  CGrass* patch = new CGrass();
  String error;
  if (!patch->modelInstance.setModelName(modelName != nullptr ? modelName : "", error))
    FATAL_ERROR("CGrass::setup - %s", error.c_str());
  // The conversion drops the fraction, so 10.9 pieces become 10.
  patch->pieceCount = static_cast<int32_t>(static_cast<float>(pieceCount) * kAnglerGrassCountFactor);
  patch->size = CVector(kAnglerGrassSize, kAnglerGrassSize, kAnglerGrassSize);
  patch->minHeight = minHeight;
  patch->maxHeight = maxHeight;
  patch->collidablePieces = collision;
  patch->setProcessRadius(kAnglerGrassRadius);
  patch->setPosition(anglerPosition);
  CActorHost& host = actorHost();
  host.nameActorDefault(patch);
  host.registerActor(patch);
  patch->setupOrDie();
  return patch;
}

// Takes only x and z from the angler; the height is fixed. The move must precede scatter, whose
// probes start from the patch's new position. Null and pinned patches are left alone, so regrowAt
// can pass on whatever get returns.
void regrowGrassAt(CGrass* patch, const CVector& anglerPosition) {
  if (patch == nullptr || patch->pinned) return;
  const CVector at(anglerPosition.x, kAnglerGrassHeight, anglerPosition.z);
  patch->moveTo(&at, nullptr);
  patch->scatter();
}

CGrass* CAnglerGrassList::setupGrass(const CVector& anglerPosition, int32_t pieceCount, const char* modelName,
                                     int32_t minHeight, int32_t maxHeight, bool follow, bool collision,
                                     bool frontEndLevel) {
  // No patch is made in these cases, so callers must expect null.
  if (frontEndLevel || follow) return nullptr;
  CGrass* patch = createAnglerGrass(anglerPosition, modelName, pieceCount, minHeight, maxHeight, collision);
  // The list keeps a handle, not a pointer, and does not delete patches. get gives null once the
  // handle finds no entity or the entity is not grass.
  m_patches.add(SEntityHandle(patch));
  return patch;
}

void CAnglerGrassList::regrowAt(const CVector& anglerPosition) {
  for (int32_t i = 0; i < m_patches.count(); ++i) regrowGrassAt(get(i), anglerPosition);
}

CGrass* CAnglerGrassList::get(int32_t i) const {
  CEntity* entity = m_patches[i].get();
  return entity != nullptr ? asGrass(static_cast<CActorBase*>(entity)) : nullptr;
}

CGrass* asGrass(CActorBase* actor) {
  return static_cast<CGrass*>(entityDynamicCast(actor, CGrass::s_classType.getNameHash()));
}
