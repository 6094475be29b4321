/*
 * Moves a small model by adding sine offsets to its position each frame. setup zeroes the bob,
 * parks the bounce phase past its end and caches the model; process then advances the phases, and
 * bounce() sets both to 0, which lets the second sine run for one turn. Drawing uses the position
 * and matrix that process left.
 */
#include "frontend/indicator_arrow.h"

#include <cmath>

#include "base/core/str_list.h"
#include "base/math/angles.h"
#include "entity/startup_registrations.h"
#include "scene/display_list.h"
#include "script/script_vm.h"

namespace {

CEntity* makeIndicatorDownArrow() { return new CIndicatorDownArrow(); }

constexpr float kTwoPi = 6.2831854820251465f;
constexpr float kBobRate = 4.0f;      // bob phase per second
// At 12 radians a second one bounce lasts 2 pi / 12, about 0.52 seconds.
constexpr float kBounceRate = 12.0f;  // three times the bob
constexpr float kBobHeight = 0.05f;
constexpr float kBounceDepth = 0.2f;
// 2 pi + 1: past the end, so no bounce runs.
constexpr float kNoBounce = 7.2831855f;

// Actor flag bits the arrow's set-up changes.
constexpr uint32_t kFlagShown = 0x1;
constexpr uint32_t kFlagCleared = 0x4;
constexpr uint32_t kFlagSet = 0x40;

// Model draw record flags: the second becomes the first.
constexpr uint32_t kDrawFlagFirst = 1;
constexpr uint32_t kDrawFlagSecond = 2;

}  // namespace

CEntityClassType& CIndicatorDownArrow::s_classType = g_entityClass_CIndicatorDownArrow;

CIndicatorDownArrow::CIndicatorDownArrow() = default;
CIndicatorDownArrow::~CIndicatorDownArrow() = default;

CEntityClassType* CIndicatorDownArrow::getClassType() const { return &s_classType; }

bool CIndicatorDownArrow::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // The flags change before the model is cached, so an arrow whose model fails to load is still
  // hidden. The shown bit is only cleared here: with defaultInvisible at 0 it keeps the value it
  // had.
  uint32_t flags = (getFlags() & ~kFlagCleared) | kFlagSet;
  if (defaultInvisible != 0) flags &= ~kFlagShown;
  setFlags(flags);
  startPosition = getPosition();
  bobPhase = 0.0f;
  bouncePhase = kNoBounce;
  model.setModelName(kModelName);
  if (!model.cache(&error, warnings, 0)) return false;
  setBounds(model.getBounds());
  return true;
}

void CIndicatorDownArrow::process(float frameTime) {
  CActor::process(frameTime);
  bobPhase += kBobRate * frameTime;
  // The phase restarts at 0 and drops the overshoot: in steps of 0.2 it goes from 6.2 to 6.4 and
  // then to 0, not to 0.117.
  if (bobPhase > kTwoPi) bobPhase = 0.0f;
  CEulerAngles angles = getOrient();
  angles.y += frameTime * spinSpeed;
  // The offsets add to the current position every frame, so the height
  // follows their running sum.
  CVector at = getPosition();
  at.y += kBobHeight * std::sin(bobPhase);
  // The sine is taken before the phase advances, so the first frame after bounce() subtracts 0. Up
  // to pi the arrow sinks, from there to 2 pi it rises, and then the test stays false until the
  // next bounce().
  if (bouncePhase < kTwoPi) {
    at.y -= kBounceDepth * std::sin(bouncePhase);
    bouncePhase += kBounceRate * frameTime;
  }
  moveToEuler(&at, &angles);
}

int32_t CIndicatorDownArrow::addToDisplayList(IDisplayList*) {
  if (!model.hasModel()) return 0;
  CDisplayList& list = g_displayList;
  // Putting the saved depth back undoes the pushed matrix, also when the model yields no entry.
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), dirMat);
  SModelRenderFlags flags;
  SDisplayListEntry* entry = model.addToDisplayList(list, flags);
  if (entry != nullptr && (entry->flags & kDrawFlagSecond) != 0) {
    entry->flags = (entry->flags & ~kDrawFlagSecond) | kDrawFlagFirst;
  }
  list.depth = depth;
  return entry != nullptr ? 1 : 0;
}

void CIndicatorDownArrow::bounce() {
  bobPhase = 0.0f;
  bouncePhase = 0.0f;
}

void CIndicatorDownArrow::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeIndicatorDownArrow);
  setStartupEntityClassSize(s_classType, sizeof(CIndicatorDownArrow));
  // The members are bound once; a repeated call, as from each test's set-up, skips this block.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CIndicatorDownArrow prototype;
    TEntityMemberBinder<CIndicatorDownArrow> b(s_classType, prototype);
    b.add<eEntityMember_Bool>("Invisible by default", "defaultInvisible", &CIndicatorDownArrow::defaultInvisible);
  }
  MirtoVirtualMachine::declareClass("CIndicatorDownArrow", "CActor", 0);
}
