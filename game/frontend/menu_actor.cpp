/*
 * Draws a flat menu panel, an image or text, that stands at one of five stored placements and
 * blends between them. Each state keeps a world position and angles, a matrix built from the
 * angles and a transform relative to the parent. moveTo writes the new placement back into the
 * current state and refreshes those copies, so a move that must leave the states alone goes
 * through CActor::moveTo. setState only records a blend, and updateBlend carries it out as time is
 * passed to it. setup fits the bounds to the content, and drawing fills them.
 */
#include "frontend/menu_actor.h"

#include <cmath>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "render/bit_font.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "scene/display_list.h"
#include "script/script_vm.h"
#include "ui/menu_text.h"

namespace {

CEntity* makeMenuActor() { return new MenuActor(); }

/// The menu font the text is measured in unless another is set.
constexpr int32_t kMeasureMenuFont = 1;
constexpr float kPi = 3.14159265358979f;
/// Blended text and image, lit by nothing but their colour.
constexpr uint32_t kPanelPrimitiveFlags = kEntryTranslucent | kEntryNoDynamicLights;

// Wraps a copy, so the caller's angles stay as they were.
CMatrix matrixOf(const CEulerAngles& angles) {
  CEulerAngles wrapped = angles;
  wrapped.wrapToPi();
  CMatrix m;
  m.setEulerAngles(wrapped);
  return m;
}

MenuActor* asMenuActor(CActorBase* actor) {
  return actor != nullptr ? static_cast<MenuActor*>(entityDynamicCast(actor, MenuActor::s_classType.getNameHash()))
                          : nullptr;
}

}  // namespace

CEntityClassType& MenuActor::s_classType = g_entityClass_MenuActor;

// Builds the matrices from the default angles, so that they agree before setup has run.
MenuActor::MenuActor() { recomputeStateMatrices(); }

// Gives back the material reference; the parent is only pointed at, so it is merely forgotten.
MenuActor::~MenuActor() {
  releaseMaterial();
  imageMaterialName.clear();
  parentActor = nullptr;
  parentActorHandle.clear();
}

CEntityClassType* MenuActor::getClassType() const { return &s_classType; }

// Maps an index to the separately named members that registerClass binds. There is no range check:
// n must be 0 to 4, which setup, setState and setStatePlacement test before they use an index.
CVector* MenuActor::statePos(int32_t n) {
  CVector* table[kMenuActorStates] = {&pos0, &pos1, &pos2, &pos3, &pos4};
  return table[n];
}
const CVector* MenuActor::statePos(int32_t n) const { return const_cast<MenuActor*>(this)->statePos(n); }
CEulerAngles* MenuActor::stateDir(int32_t n) {
  CEulerAngles* table[kMenuActorStates] = {&dir0, &dir1, &dir2, &dir3, &dir4};
  return table[n];
}
const CEulerAngles* MenuActor::stateDir(int32_t n) const { return const_cast<MenuActor*>(this)->stateDir(n); }
uint8_t* MenuActor::copyFlag(int32_t n) {
  uint8_t* table[kMenuActorStates] = {&cpyState0, &cpyState1, &cpyState2, &cpyState3, &cpyState4};
  return table[n];
}

// Also wraps the stored angles in place, so a stored angle can change its number while the
// direction stays the same.
void MenuActor::recomputeStateMatrices() {
  for (int32_t i = 0; i < kMenuActorStates; ++i) {
    stateDir(i)->wrapToPi();
    stateMatrix[i] = matrixOf(*stateDir(i));
  }
}

// Works on copies, because moveTo writes to the current state's placement. It writes there even
// when n is another state, so callers make n the current state first.
void MenuActor::moveToState(int32_t n) {
  const CMatrix rotation = matrixOf(*stateDir(n));
  const CVector position = *statePos(n);
  moveTo(&position, &rotation);
}

// Takes the parent's transform out of each state's world placement; positionAttached puts it back
// in. With an unrotated parent at x 10, a state at x 12 is stored as 2, and when the parent moves
// to 15 the state comes out at 17.
void MenuActor::storeRelativeToParent(CActorBase* parent) {
  if (parent == nullptr) return;
  CXform parentTransform;
  CXform parentInverse;
  parent->getTransform(parentTransform);
  CXform::inverse(parentInverse, parentTransform);
  for (int32_t i = 0; i < kMenuActorStates; ++i) {
    CXform world;
    world.setPosEuler(*statePos(i), *stateDir(i));
    CXform::concatenate(stateRelative[i], world, parentInverse);
  }
}

bool MenuActor::moveTo(const CVector* position, const CMatrix* rotation) {
  if (!CActor::moveTo(position, rotation)) return false;
  // The state can come from a level file, so it may be out of range until setup has checked it.
  if (state >= 0 && state < kMenuActorStates) {
    *statePos(state) = getPosition();
    *stateDir(state) = getOrient();
    stateMatrix[state] = dirMat;
  }
  // Without this the next positionAttached would rebuild the states from the old offsets and undo
  // the move.
  if (parented && getAttachParent() != nullptr) storeRelativeToParent(getAttachParent());
  recomputeStateMatrices();
  return true;
}

bool MenuActor::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // A level file that indexed past the five states would read outside them.
  if (state < 0 || state >= kMenuActorStates) {
    error = String::makeFormatted("MenuActor '%s': State %d is outside 0-4", getName(), state);
    return false;
  }
  // On a repeated setup the stored state places the panel before the copy flags read its position.
  // On the first one the flags must read the placement the actor came with, so the move to the
  // state waits until the end.
  if (setUpOnce) moveToState(state);
  // Each flag works once: its state takes the panel's present placement and the flag is cleared,
  // so a later setup leaves that state alone.
  for (int32_t i = 0; i < kMenuActorStates; ++i) {
    if (!*copyFlag(i)) continue;
    *statePos(i) = getPosition();
    *stateDir(i) = getOrient();
    *copyFlag(i) = 0;
  }
  CActorBase* parent = dynamic_cast<CActorBase*>(parentActorHandle.get());
  // A panel cannot be its own parent, and one already attached to this parent is not attached
  // again.
  if (parent != nullptr && parent != this && parent != parentActor) {
    // A parent gained after the first setup pulls the panel to its own placement, which moveTo
    // also stores in the current state. On the first setup the panel keeps its distance from the
    // parent.
    if (setUpOnce) {
      const CVector parentPosition = parent->getPosition();
      const CMatrix parentRotation = parent->dirMat;
      moveTo(&parentPosition, &parentRotation);
    }
    parent->attachActor(this);
    // MenuActor::attachActor does this for its menu children already; the call here covers parents
    // of other classes.
    storeRelativeToParent(parent);
    parentActor = parent;
    if (g_game != nullptr) g_game->buildSetActorList();
    parented = 1;
  }
  setMenuBounds();
  cacheImage(warnings);
  if (!setUpOnce) moveToState(state);
  recomputeStateMatrices();
  setUpOnce = true;
  return true;
}

int32_t MenuActor::addToDisplayList(IDisplayList* list) {
  // Not the actor's own flag word: its bits mean other things to the list
  // (a placed actor's carry "identity" and "own transform", and the passes
  // then drew the panel under whatever transform was current).
  return addBoundsToDisplayList(list, kPanelPrimitiveFlags, 0, nullptr, false);
}

// Setting the pointer to null keeps the one reference from being given back twice when a later
// call or the destructor comes through here.
void MenuActor::releaseMaterial() {
  if (imageMaterial != nullptr) CMaterialCache::removeReference(imageMaterial);
  imageMaterial = nullptr;
}

// The old reference goes first, so repeated setups hold at most one. A material that cannot be had
// is only a warning: setup goes on, and cacheImage tries the texture instead.
void MenuActor::cacheMaterial(CStrList* warnings) {
  releaseMaterial();
  if (!imageEnabled || imageMaterialName.c_str()[0] == '\0') return;
  String error;
  imageMaterial = CMaterialCache::getMaterial(imageMaterialName.c_str(), 0, &error);
  if (imageMaterial != nullptr) {
    imageMaterial->cacheOrReport();
    return;
  }
  if (warnings != nullptr) {
    warnings->add(String::makeFormatted("MenuActor '%s': material '%s' not loaded: %s", getName(),
                                        imageMaterialName.c_str(), error.c_str())
                      .c_str());
  }
}

// The material comes first because a loaded one makes the texture needless. Slot -1 is what
// drawImage takes as having no texture.
void MenuActor::cacheImage(CStrList* warnings) {
  cacheMaterial(warnings);
  imageRef.slot = -1;
  if (!imageEnabled || imageTex[0] == '\0' || imageMaterial != nullptr) return;
  // The length is bounded because a name may fill the whole array without a final zero; the zeroed
  // buffer below supplies one.
  const size_t length = strnlen(imageTex, sizeof imageTex);
  String error;
  if (length > static_cast<size_t>(kTextureNameMax)) {
    error = String::makeFormatted("MenuActor '%s': texture name too long", getName());
  } else {
    char name[kTextureNameMax + 1] = {};
    std::memcpy(name, imageTex, length);
    imageRef.setName(name);
    if (CMini3D::cacheTexture(&imageRef, &error, warnings)) return;
    imageRef.slot = -1;
  }
  if (warnings != nullptr) warnings->add(error.c_str());
}

// Bounds and drawing both take their font from here, so the text is measured and drawn with the
// same one. The result may be null, which both handle.
CBitFont* MenuActor::textFont() const {
  return measureFont != nullptr ? measureFont : getMenuFont(kMeasureMenuFont);
}

// With the image enabled the text is not drawn, even if the image has neither material nor
// texture.
void MenuActor::drawGizmo(void*, void*) {
  const CBoundingBox& box = getBounds();
  if (imageEnabled) {
    drawImage(box);
  } else {
    drawPanelText(box);
  }
}

void MenuActor::drawImage(const CBoundingBox& box) {
  // A named material takes the texture's place: its textures go to their
  // stages and the quad is drawn from stage 0 as the texture would be.
  if (imageMaterial != nullptr) {
    imageMaterial->select();
  } else if (imageRef.slot >= 0) {
    CMini3D::selectTexture(&imageRef, 0);
  } else {
    return;
  }
  float tu0 = 0.0f, tu1 = 1.0f, tv0 = 0.0f, tv1 = 1.0f;
  // An offset of 0.25 with a repeat of 2 makes the coordinate run from 0.25 to 2.25, which shows
  // the image twice across the panel where the texture repeats.
  if (tilingEnabled) {
    tu0 = offsetU;
    tu1 = offsetU + repeatU;
    tv0 = offsetV;
    tv1 = offsetV + repeatV;
  }
  // One-sided panels show only their face (the side facing -z).
  const uint32_t cull = twoSided ? kMenuQuadCullNone : kMenuQuadCullBack;
  const uint32_t white = 0xFFFFFFFFu;
  drawQuadColoursCulled(box.min.x, box.min.y, 0.0f, box.max.x - box.min.x, box.max.y - box.min.y, tu0, tv0, tu1,
                        tv1, white, white, white, white, true, cull);
}

void MenuActor::drawPanelText(const CBoundingBox& box) {
  CBitFont* font = textFont();
  if (font == nullptr || menuText[0] == '\0') return;
  // The bounds come from the font's own widths; the menu text is scaled so
  // that its widest line spans them, its lines stacked up from their bottom
  // edge (half a unit each at scale 1).
  const float menuWidth = measureTextWidth(menuText, 0, font);
  const float width = box.max.x - box.min.x;
  // Written as negated tests so that NaN is turned away along with zero and negative widths,
  // before the division.
  if (!(menuWidth > 0.0f) || !(width > 0.0f)) return;
  const float scale = width / menuWidth;
  // For two lines of text 6 wide in a box 3 wide, the scale is 0.5 and the top lies (2 - 0.5) *
  // 0.5 = 0.75 above the bottom edge.
  const float top = box.min.y + (countTextLines(menuText) - 0.5f) * scale;
  drawText(box.min.x, top, 0.0f, scale, textColour, menuText, 0, font, 2);
}

// A menu child gets its offsets at once, so that positionAttached has them to work from when this
// parent moves.
void MenuActor::attachActor(CActorBase* child) {
  CActor::attachActor(child);
  MenuActor* menuChild = asMenuActor(child);
  if (menuChild != nullptr) menuChild->storeRelativeToParent(this);
}

// Carries all five states along with the parent, not just the current one, so that a later blend
// ends beside the parent's new place. The world placements are overwritten from the stored
// offsets.
void MenuActor::positionAttached(const CXform& parentTransform) {
  for (int32_t i = 0; i < kMenuActorStates; ++i) {
    CXform world;
    CXform::concatenate(world, stateRelative[i], parentTransform);
    CMatrix rotation;
    world.getPosition(*statePos(i));
    world.getMatrix(rotation);
    rotation.getEulerAngles(*stateDir(i));
  }
  moveToState(state);
}

// Moves nothing itself, and ignores an index outside 0 to 4. The current state stays the old one
// until updateBlend reports arrival.
void MenuActor::setState(int32_t newState, float time, int32_t mode) {
  if (newState < 0 || newState >= kMenuActorStates) return;
  // A blend cut short counts as finished: on the way from 0 to 1, a call for 2 starts from the
  // placement of 1, not from where the panel is at that moment.
  if (blending) {
    previousState = targetState;
    state = targetState;
  }
  targetState = newState;
  blendTime = time;
  elapsed = 0.0f;
  blendMode = mode;
  blending = true;
}

// Makes n the current state for the length of one moveTo, which then stores the placement there
// and refreshes the matrices and offsets. The panel itself is moved to that placement too, even
// when n is not its current state.
void MenuActor::setStatePlacement(int32_t n, const CVector& position, const CMatrix& rotation) {
  if (n < 0 || n >= kMenuActorStates) return;
  const int32_t current = state;
  state = n;
  moveTo(&position, &rotation);
  state = current;
}

// Every curve gives 0 at 0 and 1 at 1, so only the pace between differs. At t 0.25 the cosine
// gives about 0.146, the ease-in 0.0625, the ease-out 0.4375 and any other mode 0.25.
float MenuActor::shapeBlend(int32_t mode, float t) {
  switch (mode) {
    case kMenuBlendCosine:
      return (1.0f - std::cos(kPi * t)) * 0.5f;
    case kMenuBlendEaseIn:
      return t * t;
    case kMenuBlendEaseOut:
      return 1.0f - (t - 1.0f) * (t - 1.0f);
    default:
      return t;
  }
}

// Places the panel for the elapsed time and only then adds dt, so the first call shows the start
// placement. With a blend time of 1 and steps of 0.25, calls one to five use 0 to 1.0, and the
// sixth, at 1.25, ends the blend.
void MenuActor::updateBlend(float dt) {
  if (!blending) return;
  // A blend time of 0 or less arrives at once (0/0 would place the panel
  // at NaN).
  if (!(blendTime > 0.0f) || elapsed > blendTime) {
    blending = false;
    elapsed = 0.0f;
    // The state has to change before the move, since moveTo stores into the current state;
    // otherwise the target's placement would overwrite that of the state being left.
    state = previousState = targetState;
    moveToState(targetState);
    return;
  }
  const float t = shapeBlend(blendMode, elapsed / blendTime);
  const CVector& from = *statePos(previousState);
  const CVector& to = *statePos(targetState);
  const CEulerAngles& a = *stateDir(previousState);
  const CEulerAngles& b = *stateDir(targetState);
  const CVector position = from + (to - from) * t;
  const CEulerAngles angles(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
  const CMatrix rotation = matrixOf(angles);
  // The in-between placement belongs to no state: the base's move keeps the
  // stored states as they are.
  CActor::moveTo(&position, &rotation);
  elapsed += dt;
}

// Sets the box around the panel's origin from the alignments: horizontally 0 puts it to the right,
// 1 to the left and 2 centres it. An image with another value is a fatal error, while text falls
// back to a box 2 by 2.
void MenuActor::setMenuBounds() {
  CBoundingBox box;
  if (imageEnabled) {
    const float w = imgWidth;
    const float h = imgHeight;
    switch (imgHAlign) {
      case 0:
        box.min.x = 0.0f, box.max.x = w;
        break;
      case 1:
        box.min.x = -w, box.max.x = 0.0f;
        break;
      case 2:
        box.min.x = -w * 0.5f, box.max.x = w * 0.5f;
        break;
      default:
        FATAL_ERROR("MenuActor - Invalid Horizontal Alignment");
    }
    // 0 hangs the image below the origin and 1 stands it on top; centred, a height of 4 runs from
    // -2 to 2.
    switch (imgVAlign) {
      case 0:
        box.min.y = -h, box.max.y = 0.0f;
        break;
      case 1:
        box.min.y = 0.0f, box.max.y = h;
        break;
      case 2:
        box.min.y = -h * 0.5f, box.max.y = h * 0.5f;
        break;
      default:
        FATAL_ERROR("MenuActor - Invalid Vertical Alignment");
    }
    box.min.z = -0.01f;
    box.max.z = 0.01f;
  } else {
    CBitFont* font = textFont();
    // Without a font the size is 0, which gives an empty box for the three known alignments.
    const float w = font != nullptr ? font->getStringWidth(menuText) : 0.0f;
    const float h = font != nullptr ? static_cast<float>(font->getStringHeight(menuText)) : 0.0f;
    const float s = textScale;
    // A unit of font width is 0.1 in the panel at scale 1. A string 40 wide at scale 2 spans 8,
    // and centring takes 0.05 to each side, from -4 to 4.
    switch (textHAlign) {
      case 0:
        box.min.x = 0.0f, box.max.x = 0.1f * w * s;
        break;
      case 1:
        box.min.x = -0.1f * w * s, box.max.x = 0.0f;
        break;
      case 2:
        box.min.x = -0.05f * w * s, box.max.x = 0.05f * w * s;
        break;
      default:
        box.min.x = -1.0f, box.max.x = 1.0f;
        break;
    }
    // Text has no vertical alignment: its box stands on the origin and grows upward. The test
    // repeats the cases above so that the fallback box gets both its sides.
    if (textHAlign >= 0 && textHAlign <= 2) {
      box.min.y = 0.0f, box.max.y = 0.1f * h * s;
    } else {
      box.min.y = -1.0f, box.max.y = 1.0f;
    }
    box.min.z = -0.02f;
    box.max.z = 0.02f;
  }
  setBounds(box);
}

void MenuActor::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeMenuActor);
  setStartupEntityClassSize(s_classType, sizeof(MenuActor));
  // Binds the members once; a repeated call finds them there and only sets the factory and size
  // again.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    MenuActor prototype;
    TEntityMemberBinder<MenuActor> b(s_classType, prototype);
    b.add<eEntityMember_Int>("State", "State", &MenuActor::state);
    b.add<eEntityMember_Bool>("Copy to 0", "CpyState0", &MenuActor::cpyState0);
    b.add<eEntityMember_Vector>("Pos0", "Pos0", &MenuActor::pos0);
    b.add<eEntityMember_EulerAngles>("Dir 0", "Dir0", &MenuActor::dir0);
    b.add<eEntityMember_Bool>("Copy to 1:", "CpyState1", &MenuActor::cpyState1);
    b.add<eEntityMember_Vector>("Pos 1", "Pos1", &MenuActor::pos1);
    b.add<eEntityMember_EulerAngles>("Dir 1", "Dir1", &MenuActor::dir1);
    b.add<eEntityMember_Bool>("Copy to 2:", "CpyState2", &MenuActor::cpyState2);
    b.add<eEntityMember_Vector>("Pos 2", "Pos2", &MenuActor::pos2);
    b.add<eEntityMember_EulerAngles>("Dir 2", "Dir2", &MenuActor::dir2);
    b.add<eEntityMember_Bool>("Copy to 3:", "CpyState3", &MenuActor::cpyState3);
    b.add<eEntityMember_Vector>("Pos 3", "Pos3", &MenuActor::pos3);
    b.add<eEntityMember_EulerAngles>("Dir 3", "Dir3", &MenuActor::dir3);
    b.add<eEntityMember_Bool>("Copy to 4:", "CpyState4", &MenuActor::cpyState4);
    b.add<eEntityMember_Vector>("Pos 4", "Pos4", &MenuActor::pos4);
    b.add<eEntityMember_EulerAngles>("Dir 4", "Dir4", &MenuActor::dir4);
    // Only the handle is bound; setup resolves it to the pointer, attaches the panel and sets the
    // flag bound next.
    b.add<eEntityMember_EntityHandle>("Parent Actor", "ParentActor", &MenuActor::parentActorHandle);
    b.add<eEntityMember_Bool>("Parented?", "Parented", &MenuActor::parented);
    b.add<eEntityMember_CharArray>("Text", "MenuText", &MenuActor::menuText);
    b.add<eEntityMember_Int>("Horizontal Alignment", "TextHAlign", &MenuActor::textHAlign);
    b.add<eEntityMember_Float>("Text Scale", "TextScale", &MenuActor::textScale);
    // This switch decides which of the two alignment and size groups setMenuBounds reads.
    b.add<eEntityMember_Bool>("Enabled? (Disables text)", "ImageEnabled", &MenuActor::imageEnabled);
    b.add<eEntityMember_Texture>("Texture", "ImageTex", &MenuActor::imageTex);
    // A material that loads takes precedence over the texture bound above.
    b.add<eEntityMember_String>("Material", "ImageMaterialName", &MenuActor::imageMaterialName);
    b.add<eEntityMember_Float>("Image Width", "ImgWidth", &MenuActor::imgWidth);
    b.add<eEntityMember_Float>("Image Height", "ImgHeight", &MenuActor::imgHeight);
    b.add<eEntityMember_Int>("Horizontal Alignment", "ImgHAlign", &MenuActor::imgHAlign);
    b.add<eEntityMember_Int>("Vertical Alignment", "ImgVAlign", &MenuActor::imgVAlign);
    b.add<eEntityMember_Bool>("Tiling?", "TilingEnabled", &MenuActor::tilingEnabled);
    b.add<eEntityMember_Float>("U Offset", "OffsetU", &MenuActor::offsetU);
    b.add<eEntityMember_Float>("V Offset", "OffsetV", &MenuActor::offsetV);
    b.add<eEntityMember_Float>("U Repeat", "RepeatU", &MenuActor::repeatU);
    b.add<eEntityMember_Float>("V Repeat", "RepeatV", &MenuActor::repeatV);
    b.add<eEntityMember_Bool>("Two Sided?", "TwoSided", &MenuActor::twoSided);
  }
  MirtoVirtualMachine::declareClass("MenuActor", "CActor", 0);
}
